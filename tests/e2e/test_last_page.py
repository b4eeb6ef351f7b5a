"""The last page at once: a start shows the picture of the page the user last saw until the
live page paints, and keeps a fresh picture for the next start."""
import json
import os
import stat
import threading

import harness
from harness import AppTestCase, wait_for

RED = (208, 32, 32)
GREEN = (32, 160, 64)
WHITE = (255, 255, 255)  # the app's background, shown when no picture fits
BAR_ON_RED = (53, 27, 27)  # the connecting bar, dark grey at 85 %, over the red picture


def page_of(colour):
    return ("<!doctype html><html style='background: rgb(%d, %d, %d)'><head><title>Vantle test app</title>"
            "</head><body></body></html>" % colour).encode()


def close_to(have, want):
    return have is not None and all(abs(a - b) <= 8 for a, b in zip(have, want))


class LastPageTest(AppTestCase):
    def setUp(self):
        self.colour = RED
        self.answer = threading.Event()  # the hosted app answers once this is set
        self.answer.set()
        self.routes = {"/": self.start_page}
        super().setUp()

    def start_page(self, request):
        self.answer.wait(120)
        return 200, {}, page_of(self.colour)

    def picture_file(self):
        return os.path.join(self.home, "cache", harness.IDENTIFIER, "last-page", "main.pixels")

    def centre_colour(self, app):
        return self.colour_at(app, lambda width, height: (width // 2, height // 2))

    def colour_at(self, app, where):
        """The colour of the window's pixel at `where(width, height)`."""
        rect = self.content_rect(app.pid)
        if rect is None:
            return None
        x, y, width, height = rect
        dx, dy = where(width, height)
        return harness.screen_colour(x + dx, y + dy)

    def wait_colour(self, app, colour, what):
        wait_for(lambda: close_to(self.centre_colour(app), colour),
                 what=f"{what}: the window's centre shows {colour}, have {self.centre_colour(app)}")

    def run_once_and_keep_the_picture(self):
        """A run on the red page that lasts until the page's picture is kept."""
        app = self.launch()
        self.wait_for_line(app, "kept the picture of window `main`")
        self.close_window()
        self.assertEqual(app.finish(), 0)

    def start_held(self):
        """A start whose hosted app holds its answer until the test releases it."""
        self.answer.clear()
        requests = len(self.server.paths())
        app = self.launch()
        wait_for(lambda: len(self.server.paths()) > requests, what="the start page's request")
        return app

    def test_the_last_page_shows_until_the_live_page_paints(self):
        self.run_once_and_keep_the_picture()
        mode = os.stat(self.picture_file()).st_mode
        self.assertEqual(stat.S_IMODE(mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(self.picture_file())).st_mode), 0o700)

        self.colour = GREEN
        app = self.start_held()
        self.wait_for_line(app, "window `main` shows the picture of its last page")
        # The hosted app has not answered: what shows is the picture.
        self.wait_colour(app, RED, "before the page answers")
        self.assertFalse(any("shows its live page" in l for l in app.lines()))
        self.answer.set()
        self.wait_for_line(app, "window `main` shows its live page")
        self.wait_colour(app, GREEN, "after the live page painted")
        self.close_window()
        self.assertEqual(app.finish(), 0)

    def test_a_server_that_never_answers_gets_a_connecting_bar(self):
        self.run_once_and_keep_the_picture()
        app = self.start_held()  # the server takes the connection and says nothing
        self.wait_for_line(app, "window `main` shows the picture of its last page")
        self.wait_for_line(app, "window `main` has not painted its page yet; the cover says \"Connecting to Vantle…\"")
        # A dark bar along the foot of the picture; the picture above it. The window's position
        # may or may not count its title bar, so the bar is looked for in its lowest rows.
        def foot():
            return [self.colour_at(app, lambda width, height: (4, height - rise)) for rise in range(4, 64, 8)]
        wait_for(lambda: any(close_to(colour, BAR_ON_RED) for colour in foot()),
                 what=f"the bar at the window's foot, have {foot()}")
        self.wait_colour(app, RED, "the picture above the bar")
        self.answer.set()
        self.wait_for_line(app, "window `main` shows its live page")
        self.close_window()
        self.assertEqual(app.finish(), 0)

    def test_a_picture_taken_at_another_size_is_not_shown(self):
        self.run_once_and_keep_the_picture()
        state_file = os.path.join(self.home, "config", harness.IDENTIFIER, ".window-state.json")
        with open(state_file) as f:
            state = json.load(f)
        state["main"]["width"] -= 200
        state["main"]["height"] -= 100
        with open(state_file, "w") as f:
            json.dump(state, f)

        app = self.start_held()
        self.wait_for_line(app, "window `main` shows its background until the page paints: the picture of its "
                                "last page was taken at another size")
        self.wait_colour(app, WHITE, "a picture of another size")
        self.answer.set()
        self.wait_for_line(app, "window `main` shows its live page")
        self.close_window()
        self.assertEqual(app.finish(), 0)

    def test_no_picture_after_the_offline_page(self):
        self.run_once_and_keep_the_picture()
        self.server.close()  # the hosted app is unreachable
        offline = self.launch()
        self.wait_for_line(offline, "showing the offline page")
        # The offline page takes the picture's place once it has painted.
        self.wait_for_line(offline, "window `main` shows a page of the app's own in place of its last page")
        wait_for(lambda: self.centre_colour(offline) is not None and not close_to(self.centre_colour(offline), RED),
                 what=f"the offline page over the picture, have {self.centre_colour(offline)}")
        self.wait_for_line(offline, "forgot the picture of window `main`")
        self.close_window()
        self.assertEqual(offline.finish(), 0)
        self.assertFalse(os.path.exists(self.picture_file()))

        self.server = harness.WebServer(self.routes)
        self.addCleanup(self.server.close)
        app = self.start_held()
        self.wait_for_line(app, "window `main` shows its background until the page paints")
        self.wait_colour(app, WHITE, "no picture after the offline page")
        self.answer.set()
        self.wait_for_line(app, "window `main` shows its live page")
        self.close_window()
        self.assertEqual(app.finish(), 0)


if __name__ == "__main__":
    harness.main()
