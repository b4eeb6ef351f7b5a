"""The main window reopens where and how the user left it: the real program under a window
manager, its state file, restarts, a maximized window, bad files, a lost monitor and SIGTERM."""
import json
import os
import re
import signal
import subprocess

import harness
from harness import AppTestCase, wait_for

SCREEN = (1920, 1080)  # the virtual screen of scripts/test


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


def frame_extents(window):
    found = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", run("xprop", "-id", window, "_NET_FRAME_EXTENTS"))
    return tuple(int(v) for v in found.groups()) if found else None  # left, right, top, bottom


def geometry(window):
    """(x, y, width, height): the frame's top-left corner and the client's size."""
    info = dict(re.findall(r"^\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s*(-?\d+)",
                           run("xwininfo", "-id", window), re.M))
    left, _, top, _ = frame_extents(window) or (0, 0, 0, 0)
    return (int(info["Absolute upper-left X"]) - left, int(info["Absolute upper-left Y"]) - top,
            int(info["Width"]), int(info["Height"]))


def maximized(window):
    return "_NET_WM_STATE_MAXIMIZED_HORZ" in run("xprop", "-id", window, "_NET_WM_STATE")


def record_text(record):
    """The exact layout the program writes for one window labelled "main"."""
    members = ",\n".join(f'    "{k}": {json.dumps(record[k])}' for k in
                         ("width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated",
                          "fullscreen"))
    return '{\n  "main": {\n' + members + "\n  }\n}"


class WindowStateTest(AppTestCase):
    def state_file(self):
        return os.path.join(self.home, "config", harness.IDENTIFIER, ".window-state.json")

    def read_state(self):
        with open(self.state_file()) as f:
            return f.read()

    def write_state(self, text):
        os.makedirs(os.path.dirname(self.state_file()), exist_ok=True)
        with open(self.state_file(), "w") as f:
            f.write(text)

    def start(self):
        app = self.launch()
        [window] = wait_for(lambda: self.window_ids(app.pid), what="visible window")
        wait_for(lambda: frame_extents(window), what="window frame")
        # The window maps before the engine starts, and the engine's start holds the UI thread
        # a moment: window events queued meanwhile are read against the window's state after it.
        self.wait_loaded(app)
        return app, window

    def settle(self, window, expected):
        wait_for(lambda: geometry(window) == expected, what=f"geometry {expected}, have {geometry(window)}")

    def close(self, app, ui_turns_checked=True):
        self.close_window()
        self.assertEqual(app.finish(), 0)
        if ui_turns_checked:
            self.assert_no_long_ui_turn(app)

    def test_moved_and_resized_window_is_saved_in_the_exact_layout_and_comes_back_without_drift(self):
        app, window = self.start()
        run("wmctrl", "-i", "-r", window, "-e", "0,300,200,1100,760")
        self.settle(window, (300, 200, 1100, 760))
        self.close(app)
        saved = self.read_state()
        record = json.loads(saved)["main"]
        self.assertEqual(saved, record_text({**record, "width": 1100, "height": 760, "x": 300, "y": 200,
                                             "maximized": False, "visible": True, "decorated": True,
                                             "fullscreen": False}))
        # Frame extents must never creep into what is saved or restored.
        for restart in range(5):
            with self.subTest(restart=restart):
                app, window = self.start()
                self.settle(window, (300, 200, 1100, 760))
                self.close(app)
                self.assertEqual(self.read_state(), saved)

    def test_maximized_window_reopens_maximized_over_its_normal_place(self):
        # The UI turns are not checked here: the engine repaints the view maximized over the
        # whole virtual screen on the UI thread, which without a GPU took 37 to 59 ms a turn.
        app, window = self.start()
        run("wmctrl", "-i", "-r", window, "-e", "0,250,150,1050,720")
        self.settle(window, (250, 150, 1050, 720))
        run("wmctrl", "-i", "-r", window, "-b", "add,maximized_vert,maximized_horz")
        wait_for(lambda: maximized(window), what="maximized window")
        self.close(app, ui_turns_checked=False)
        record = json.loads(self.read_state())["main"]
        self.assertEqual((record["maximized"], record["width"], record["height"], record["prev_x"], record["prev_y"]),
                         (True, 1050, 720, 250, 150))

        app, window = self.start()
        wait_for(lambda: maximized(window), what="maximized window after the restart")
        run("wmctrl", "-i", "-r", window, "-b", "remove,maximized_vert,maximized_horz")
        self.settle(window, (250, 150, 1050, 720))
        self.close(app, ui_turns_checked=False)

    def test_unreadable_record_is_ignored_and_overwritten_on_exit(self):
        good = {"width": 1100, "height": 800, "x": 40, "y": 50, "prev_x": 0, "prev_y": 0, "maximized": False,
                "visible": True, "decorated": True, "fullscreen": False}
        without_fullscreen = {k: v for k, v in good.items() if k != "fullscreen"}
        for bad in (without_fullscreen, {**good, "width": -1}):
            with self.subTest(bad=bad):
                self.write_state(json.dumps({"main": bad}))
                app, window = self.start()
                # The configured size, not the file's.
                wait_for(lambda: geometry(window)[2:] == (1400, 900), what=f"default size, have {geometry(window)}")
                self.close(app)
                self.assertEqual(json.loads(self.read_state())["main"]["width"], 1400)

    def test_position_on_no_monitor_is_left_to_the_window_manager(self):
        # Saved on a 3840-wide screen, right of what this screen has.
        self.write_state(record_text({"width": 1200, "height": 800, "x": 2500, "y": 100, "prev_x": 0, "prev_y": 0,
                                      "maximized": False, "visible": True, "decorated": True, "fullscreen": False}))
        app, window = self.start()
        wait_for(lambda: geometry(window)[2:] == (1200, 800), what=f"restored size, have {geometry(window)}")
        x, y, width, height = geometry(window)
        left, right, top, bottom = frame_extents(window)
        self.assertTrue(0 <= x and x + left + width + right <= SCREEN[0], geometry(window))
        self.assertTrue(0 <= y and y + top + height + bottom <= SCREEN[1], geometry(window))
        self.close(app)

    def test_sigterm_saves_like_closing_the_window(self):
        app, window = self.start()
        run("wmctrl", "-i", "-r", window, "-e", "0,320,240,1030,710")
        self.settle(window, (320, 240, 1030, 710))
        app.send_signal(signal.SIGTERM)
        self.assertEqual(app.finish(), 0)
        self.assert_no_long_ui_turn(app)
        record = json.loads(self.read_state())["main"]
        self.assertEqual((record["x"], record["y"], record["width"], record["height"]), (320, 240, 1030, 710))


if __name__ == "__main__":
    harness.main()
