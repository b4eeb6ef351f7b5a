"""A maximized main window across a restart under a Wayland compositor that maximizes a floating
window (headless weston's desktop shell, tests/e2e/isolated; sway, which the other Wayland flows
run under, leaves a floating window as it is): the window comes back maximized, and what is
stored again is the normal size it had before, not the maximized one, nor a position."""
import json
import os
import signal

import harness
from harness import AppTestCase, wait_for

SCREEN_WIDTH = int(os.environ.get("VANTLE_E2E_SCREEN", "1920x1080").split("x")[0])
# The page reports its size once loaded and at every resize.
PAGE = b"""<!doctype html><html><head><title>Vantle test app</title></head><body><script>
const report = () => fetch('/size?' + innerWidth + 'x' + innerHeight);
report();
addEventListener('resize', report);
</script></body></html>"""


class MaximizedTest(AppTestCase):
    routes = {"/": lambda req: (200, {}, PAGE)}

    def page_widths(self):
        return [int(p.split("?", 1)[1].split("x")[0]) for p in self.server.paths() if p.startswith("/size?")]

    def test_a_maximized_window_comes_back_maximized_and_keeps_its_normal_size(self):
        # Saved by a session that could place the window.
        normal = {"width": 1050, "height": 720, "x": 250, "y": 150, "prev_x": 250, "prev_y": 150}
        state_file = os.path.join(self.home, "config", harness.IDENTIFIER, ".window-state.json")
        os.makedirs(os.path.dirname(state_file))
        with open(state_file, "w") as f:
            json.dump({"main": {**normal, "maximized": True, "visible": True, "decorated": True,
                                "fullscreen": False}}, f)
        app = self.launch()
        wait_for(lambda: SCREEN_WIDTH in self.page_widths(),
                 what="the page as wide as the screen")
        # The compositor closes no window on a test's request; the app saves on SIGTERM as it
        # does when its window is closed.
        app.send_signal(signal.SIGTERM)
        self.assertEqual(app.finish(), 0)
        with open(state_file) as f:
            saved = json.load(f)["main"]
        self.assertEqual(saved, {**saved, **normal, "maximized": True})


if __name__ == "__main__":
    harness.main()
