"""What the end-to-end tests' sway (tests/e2e/isolated) tells and does: its windows, their
focus and places, the screen's pixels, and closing a window as its close button does."""
import json
import subprocess


def views(node=None):
    """Every application window the compositor shows, as its tree describes them."""
    if node is None:
        node = json.loads(subprocess.run(["swaymsg", "-t", "get_tree"], capture_output=True, text=True,
                                         check=True).stdout)
    found = [node] if node.get("type") in ("con", "floating_con") and node.get("pid") else []
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        found += views(child)
    return found


def view_of(pid):
    return next((v for v in views() if v["pid"] == pid), None)


def focused_pid():
    return next((v["pid"] for v in views() if v["focused"]), None)


def content_rect(pid):
    """(x, y, width, height) of the window's content on the screen, or None while it has none."""
    view = view_of(pid)
    if view is None:
        return None
    outer, inner = view["rect"], view["window_rect"]
    return outer["x"] + inner["x"], outer["y"] + inner["y"], inner["width"], inner["height"]


def colour_at(x, y):
    """The screen's pixel at (x, y) as (red, green, blue)."""
    picture = subprocess.run(["grim", "-g", f"{x},{y} 1x1", "-t", "ppm", "-"], capture_output=True).stdout
    return tuple(picture[-3:]) if picture.startswith(b"P6") else None


def close(criteria):
    """Asks the windows that match `criteria` (e.g. "pid=42") to close, as their close button does."""
    subprocess.run(["swaymsg", f"[{criteria}]", "kill"], capture_output=True, check=True)
