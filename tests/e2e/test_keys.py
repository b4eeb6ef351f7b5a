"""The keys and buttons people reach for, sent as real key and button events: find in the page,
back and forward, full screen, print, and zoom keys that follow the configuration. The page
sees every key first: what it takes stays its own."""
import subprocess

import harness
from harness import wait_for
from test_page_features import PageTestCase, page

# Every key the page sees is reported; Ctrl+F is taken by the page when it says so.
KEYS = """
document.addEventListener('keydown', e => {
  if (e.key === 'Control' || e.key === 'Shift' || e.key === 'Alt') return;
  if (e.ctrlKey && e.key === 'f' && location.search === '?takes-find') { e.preventDefault(); report('took ctrl+f'); return; }
  report('key:' + (e.ctrlKey ? 'ctrl+' : '') + e.key);
});
report('shown:' + location.pathname);
"""
FRUIT = "<p>apple pie</p><p>Apple juice</p><p>an apple a day</p><p>banana</p><a id=next href='/two'>next</a>"


class KeysTest(PageTestCase):
    def setUp(self):
        super().setUp()
        self.server.routes["/"] = lambda req: (200, {}, page(KEYS, FRUIT))
        self.server.routes["/two"] = lambda req: (200, {}, page(KEYS, "<p>the second page</p>"))

    def keys(self, window, *keys):
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "100", *keys], check=True)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "100", text], check=True)

    def count(self, app, fragment):
        return sum(fragment in line for line in app.lines())

    def wait_count(self, app, fragment, count):
        wait_for(lambda: self.count(app, fragment) >= count, what=f"{count} lines with {fragment!r}")

    def test_find_bar_counts_matches_and_gives_the_focus_back(self):
        app, window = self.start()
        self.wait_report("shown:/")
        self.keys(window, "ctrl+f")
        self.wait_for_line(app, "the find bar opens")
        self.type("apple")
        self.wait_for_line(app, "the find bar shows 3 matches")
        self.keys(window, "Return", "shift+Return", "F3")
        self.type("z")
        self.wait_for_line(app, "the find bar shows No matches")
        self.keys(window, "Escape")
        self.wait_for_line(app, "the find bar closes")
        self.wait_for_line(app, "the keyboard focus is back on the page")
        # Typing reaches the page again; none of what went into the bar did.
        self.keys(window, "q")
        self.wait_report("key:q")
        self.assertFalse([r for r in self.reports() if r in ("key:a", "key:z", "key:Escape", "key:Return")])
        # F6 moves to the bar when it is open, and back.
        self.keys(window, "F3")
        self.wait_count(app, "the find bar opens", 2)
        self.keys(window, "F6")
        self.wait_count(app, "the keyboard focus is back on the page", 2)
        self.quit(app)

    def test_a_key_the_page_takes_stays_the_pages_and_zoom_keys_follow_the_configuration(self):
        self.server.routes["/"] = lambda req: (200, {}, page(KEYS + "history.replaceState(null, '', '/?takes-find');"))
        app, window = self.start()
        self.wait_report("shown:/")
        self.keys(window, "ctrl+f", "ctrl+equal", "ctrl+minus", "ctrl+0")
        self.wait_report("took ctrl+f")
        # The zoom keys are off in this configuration: the page has them.
        self.wait_report("key:ctrl+0")
        self.assertIn("key:ctrl+=", self.reports())
        # Ctrl + wheel does not zoom either.
        subprocess.run(["xdotool", "mousemove", "--window", window, "200", "200", "keydown", "ctrl", "click", "4",
                        "keyup", "ctrl"], check=True)
        # A key the app takes after those: each key is handled in turn, so the ones before were seen.
        self.keys(window, "F3")
        self.wait_for_line(app, "the find bar opens")
        self.assertEqual(self.count(app, "the find bar opens"), 1)
        self.assertEqual(self.count(app, "page zoom"), 0)
        self.quit(app)

    def test_back_forward_full_screen_and_print(self):
        app, window = self.start()
        self.wait_report("shown:/")
        self.keys(window, "Tab", "Return")  # follows the link
        self.wait_report("shown:/two")
        self.keys(window, "alt+Left")
        self.wait_for_line(app, f"window `main` goes back to {harness.ORIGIN}/")
        self.wait_loaded(app, 3)
        self.keys(window, "alt+Right")
        self.wait_for_line(app, f"window `main` goes forward to {harness.ORIGIN}/two")
        self.wait_loaded(app, 4)
        # The mouse's back button.
        subprocess.run(["xdotool", "mousemove", "--window", window, "200", "200", "click", "8"], check=True)
        self.wait_count(app, "window `main` goes back to", 2)
        self.wait_loaded(app, 5)

        self.keys(window, "F11")
        self.wait_for_line(app, "window `main` goes full screen")
        wait_for(lambda: "_NET_WM_STATE_FULLSCREEN" in self.state(window), what="full screen")
        self.keys(window, "F11")
        self.wait_for_line(app, "window `main` leaves full screen")
        wait_for(lambda: "_NET_WM_STATE_FULLSCREEN" not in self.state(window), what="full screen to end")

        self.keys(window, "ctrl+p")
        self.wait_for_line(app, "window `main` opens the print dialog")
        dialog = wait_for(lambda: self.other_window(app.pid, window), what="the print dialog")
        self.keys(dialog, "Escape")
        self.wait_for_line(app, "the print dialog closed, nothing printed")
        self.quit(app)

    def state(self, window):
        return subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True, text=True).stdout

    def other_window(self, pid, main):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--class", "."],
                             capture_output=True, text=True).stdout.split()
        return next((w for w in out if w != main), None)


if __name__ == "__main__":
    harness.main()
