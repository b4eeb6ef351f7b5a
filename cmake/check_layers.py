#!/usr/bin/env python3
"""Checks that every quoted include under src/ follows the layering: a folder includes its
own headers and those of the folders it may build on, never a layer above it or a sibling
plugin. Prints each include that breaks the rule and fails; prints nothing otherwise.

Usage: check_layers.py SRC_DIR STAMP_FILE
"""
import pathlib
import re
import sys

BASE = {"support"}
SHELL = BASE | {"context", "shell"}
# What each folder under src/ may include besides itself.
ALLOWED = {
    "support": set(),
    "context": BASE,
    "shell": SHELL,
    "bridge": SHELL,
    # Plugins build on the shell, never on the bridge, browsing or each other.
    "deep_link": SHELL,
    "opener": SHELL,
    "single_instance": SHELL,
    "updater": SHELL,
    "window_state": SHELL,
    # The launcher runs before GTK is loaded: GLib-only pieces.
    "launcher": BASE | {"single_instance"},
    "browsing": SHELL | {"deep_link", "opener"},
    # The files directly in src/ compose the application.
    "": None,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.MULTILINE)


def main():
    src, stamp = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    broken = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cpp", ".in"}:
            continue
        relative = path.relative_to(src)
        folder = relative.parts[0] if len(relative.parts) > 1 else ""
        allowed = ALLOWED.get(folder, set())
        if allowed is None:
            continue
        for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if target != folder and target not in allowed:
                broken.append(f"{relative}: includes {target}/, which {folder or 'src'}/ may not build on")
    if broken:
        print("\n".join(broken), file=sys.stderr)
        return 1
    stamp.write_text("layers hold\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
