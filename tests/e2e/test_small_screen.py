"""On a screen smaller than the window's configured minimum size (960 x 540, as 1920 x 1080 at
scale 2 gives), the window fits the work area, frame and all, and can be reached whole."""
import re
import subprocess

import harness
from harness import AppTestCase, wait_for


def xprop(*args):
    return subprocess.run(["xprop", *args], capture_output=True, text=True, check=True).stdout


def frame_rect(window):
    """The window with the window manager's frame: (x, y, width, height) on the screen."""
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, check=True).stdout
    x, y, width, height = (int(re.search(rf"{name}:\s*(-?\d+)", info).group(1))
                           for name in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
    extents = re.search(r"= (\d+), (\d+), (\d+), (\d+)", xprop("-id", window, "_NET_FRAME_EXTENTS"))
    left, right, top, bottom = (int(v) for v in extents.groups()) if extents else (0, 0, 0, 0)
    return x - left, y - top, width + left + right, height + top + bottom


def work_area():
    return tuple(int(v) for v in re.findall(r"\d+", xprop("-root", "_NET_WORKAREA").split("=", 1)[1])[:4])


def inside(rect, area):
    x, y, width, height = rect
    ax, ay, aw, ah = area
    return x >= ax and y >= ay and x + width <= ax + aw and y + height <= ay + ah


class SmallScreenTest(AppTestCase):
    def test_the_window_fits_the_work_area_and_keeps_it_as_its_minimum(self):
        app = self.launch()
        self.wait_loaded(app)
        window = self.main_window(app.pid)
        area = work_area()
        self.assertLess(area[3], 700)  # the screen is smaller than the configured minimum
        wait_for(lambda: inside(frame_rect(window), area),
                 what=f"the window to fit the work area {area}: {frame_rect(window)}")
        minimum = re.search(r"program specified minimum size: (\d+) by (\d+)", xprop("-id", window, "WM_NORMAL_HINTS"))
        min_width, min_height = (int(v) for v in minimum.groups())
        self.assertLessEqual(min_width, area[2])
        self.assertLessEqual(min_height, area[3])
        self.assertGreater(min_height, area[3] - 100)  # the room left by the frame, not less
        self.close_window()
        self.assertEqual(app.finish(), 0)


if __name__ == "__main__":
    harness.main()
