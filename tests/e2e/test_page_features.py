"""What users of a desktop chat app expect beyond a browser tab: web notifications through
the desktop's service, camera and microphone answers that stick, spell checking in the
locale's language, the unread count on the launcher and reload keys."""
import json
import os
import re
import subprocess
import threading
import urllib.parse

import harness
from harness import wait_for
from helpers.notification_service import NotificationService
from test_browsing import BrowsingTestCase

# The page reports what it sees by asking for /report?<text>.
REPORT = "function report(text) { fetch('/report?' + encodeURIComponent(text)); }"


def page(script, body=""):
    return (f"<!doctype html><html><head><title>Vantle test app</title></head><body>{body}<script>{REPORT}\n"
            f"{script}</script></body></html>").encode()


class PageTestCase(BrowsingTestCase):
    def reports(self, server=None):
        return [urllib.parse.unquote(p.split("?", 1)[1]) for p in (server or self.server).paths()
                if p.startswith("/report?")]

    def wait_report(self, text, server=None):
        wait_for(lambda: text in self.reports(server), what=f"the page's report {text!r}; got {self.reports(server)}")

    def click_brings_the_window_back(self, notifications, window, report):
        """Minimizes `window`, clicks the first notification the service shows and waits for
        the page's `report` of the click and for the window to have the focus again."""
        self.minimize(window)
        notifications.invoke(1, "default")
        self.wait_report(report)
        wait_for(lambda: self.active_window() == window, what="the window to be focused")

    def preferences(self):
        with open(os.path.join(self.home, "config", harness.IDENTIFIER, "preferences.json")) as f:
            return json.load(f)

    def quit(self, app):
        self.close_window()
        self.assertEqual(app.finish(), 0)


class NotificationsTest(PageTestCase):
    def setUp(self):
        super().setUp()
        self.server.routes["/"] = lambda req: (200, {}, page("""
report('permission:' + Notification.permission);
const n = new Notification('t', {body: 'b'});
n.onclick = () => {
  report('clicked');
  for (let i = 0; i < 100; ++i) new Notification('loop ' + i);
};
"""))

    def test_the_app_notifies_from_the_first_load_and_a_click_brings_it_back(self):
        notifications = NotificationService(self.bus.address)
        self.addCleanup(notifications.close)
        app, window = self.start()
        self.wait_report("permission:granted")
        wait_for(lambda: len(notifications.lines) == 2, what="the page's notification")
        self.assertEqual(notifications.lines[1], f"notify 1 Vantle|{harness.IDENTIFIER}|t|b|default,Open")

        self.click_brings_the_window_back(notifications, window, "clicked")

        # A hundred in a loop: what is left of the origin's three turns in five seconds (all
        # three once the first notification is older), then the latest in place of the one before.
        wait_for(lambda: any("|loop 99|" in l for l in notifications.lines),
                 what=f"the coalesced notification; got {notifications.lines[-3:]}")
        loop = [l for l in notifications.lines if "|loop " in l]
        self.assertIn(len(loop), (3, 4))
        self.assertEqual([l.split("|")[2] for l in loop], [f"loop {i}" for i in range(len(loop) - 1)] + ["loop 99"])
        self.assertEqual(loop[-1].split()[1], loop[-2].split()[1])
        self.assertEqual(sum("notifies more than 3 times in 5 s" in l for l in app.lines()), 1)
        self.quit(app)
        self.assert_no_long_ui_turn(app)


class OtherOriginTest(PageTestCase):
    """A page of another origin, in a pop-up the app opened or in a frame the app's page did
    not delegate the microphone to, may neither notify nor capture."""

    def other_routes(self):
        return {"/elsewhere": lambda req: (200, {}, page("""
Notification.requestPermission().then(p => report('notifications:' + p));
navigator.mediaDevices.getUserMedia({audio: true}).then(() => report('microphone:allowed'),
                                                        e => report('microphone:' + e.name));
""")), "/frame": lambda req: (200, {}, page("""
navigator.mediaDevices.getUserMedia({audio: true}).then(() => report('framed microphone:allowed'),
                                                        e => report('framed microphone:' + e.name));
"""))}

    def setUp(self):
        super().setUp()
        target = self.other.origin + "/elsewhere"
        self.server.routes["/"] = lambda req: (200, {}, page(
            f"document.getElementById('a').onclick = () => window.open('{target}', 'x', 'width=400,height=300');",
            "<style>a {display: block; position: fixed; inset: 0}</style><a id='a'>open</a>"
            f"<iframe src='{self.other.origin}/frame'></iframe>"))

    def test_other_origins_are_refused_without_a_question(self):
        app, window = self.start()
        # The engine refuses a frame the page did not delegate the microphone to before the app
        # is asked (its question never says which frame asks).
        self.wait_report("framed microphone:NotAllowedError", self.other)
        self.click(window)
        self.wait_report("notifications:denied", self.other)
        self.wait_report("microphone:NotAllowedError", self.other)
        self.wait_for_line(app, "your microphone refused to " + self.other.origin)
        self.assertFalse([l for l in app.lines() if "asking whether" in l])
        self.quit(app)


class MediaTest(PageTestCase):
    """WebKit's stand-in capture devices (on in test builds) answer for real hardware."""

    def setUp(self):
        super().setUp()
        self.kinds = []
        self.server.routes["/"] = lambda req: (200, {}, page("""
(async () => {
  for (const kind of KINDS) {
    try {
      await navigator.mediaDevices.getUserMedia({[kind]: true});
      report(kind + ':allowed');
    } catch (e) {
      report(kind + ':' + e.name);
    }
  }
})();""".replace("KINDS", json.dumps(self.kinds))))

    def answer(self, app, main, question, key):
        self.wait_for_line(app, "asking whether the app may use " + question)
        [dialog] = wait_for(lambda: [w for w in self.window_ids(app.pid) if w != main], what="the question")
        self.screenshot("media-question.png")
        subprocess.run(["xdotool", "windowactivate", "--sync", dialog], check=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)

    def run_app(self, kinds):
        self.kinds[:] = kinds
        self.server.requests.clear()
        return self.start()

    def test_answers_are_asked_once_and_remembered_across_restarts(self):
        app, main = self.run_app(["audio"])
        self.answer(app, main, "your microphone", "alt+a")
        self.wait_report("audio:allowed")
        self.quit(app)
        self.assertEqual(self.preferences()["media"], {"microphone": True})

        app, main = self.run_app(["audio", "video"])
        self.wait_report("audio:allowed")
        self.answer(app, main, "your camera", "alt+d")
        self.wait_report("video:NotAllowedError")
        self.quit(app)
        self.assertEqual(self.preferences()["media"], {"microphone": True, "camera": False})

        app, _ = self.run_app(["video", "audio"])
        self.wait_report("audio:allowed")
        self.assertIn("video:NotAllowedError", self.reports())
        self.assertFalse([l for l in app.lines() if "asking whether" in l])
        self.quit(app)


class SpellingTest(PageTestCase):
    def setUp(self):
        super().setUp()
        self.server.routes["/"] = lambda req: (200, {}, page(
            "const t = document.getElementById('t'); t.focus();"
            "t.addEventListener('input', () => report('text:' + t.value)); report('ready');",
            "<textarea id='t' spellcheck='true' style='font: 32px sans-serif; width: 600px; height: 200px; "
            "position: fixed; left: 0; top: 0'></textarea>"))

    def top_level_windows(self):
        """The mapped windows right below the root: the window manager's frames and, while it is
        open, a menu."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name", ""],
                               capture_output=True, text=True).stdout
        return set(found.split())

    def launch_in(self, lang):
        """Starts the app in that locale and gives its text field the keyboard; the dictionaries
        load at the first key typed."""
        app = self.launch(env=self.env(LANG=lang, LANGUAGE="", LC_ALL="", LC_MESSAGES=""))
        self.wait_loaded(app)
        [window] = wait_for(lambda: self.window_ids(app.pid), what="visible window")
        self.wait_report("ready")
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True)
        return app, window

    def test_the_menu_of_a_misspelled_word_offers_corrections(self):
        app, window = self.launch_in("en_GB.UTF-8")
        subprocess.run(["xdotool", "type", "--delay", "50", "recieve "], check=True)
        self.wait_report("text:recieve ")
        self.wait_for_line(app, "spell checking in en_GB")
        # The first entries of a misspelled word's menu are the dictionary's guesses.
        before = self.top_level_windows()
        subprocess.run(["xdotool", "mousemove", "--window", window, "40", "20", "click", "3"], check=True)
        wait_for(lambda: self.top_level_windows() - before, what="the spelling menu")
        self.screenshot("spelling-menu.png")
        subprocess.run(["xdotool", "key", "--delay", "200", "Down", "Return"], check=True)
        self.wait_report("text:receive ")
        self.quit(app)

    def test_languages_follow_the_locale_with_english_when_none_is_installed(self):
        for lang, languages in [("en_US.UTF-8", "en_US"), ("de_DE.UTF-8", "en_US"), ("C", "en_US")]:
            with self.subTest(lang=lang):
                app, _ = self.launch_in(lang)
                try:
                    self.assertNotIn("spell checking in ", "\n".join(app.lines()))
                    subprocess.run(["xdotool", "type", "x"], check=True)
                    self.wait_for_line(app, "spell checking in ")
                    self.assertIn("spell checking in " + languages, "\n".join(app.lines()))
                finally:
                    self.quit(app)


class UnreadCountTest(PageTestCase):
    def setUp(self):
        super().setUp()
        self.cleared = False
        self.server.routes["/clear"] = lambda req: (200, {"Cache-Control": "no-store"}, b"yes" if self.cleared else b"no")
        self.server.routes["/"] = lambda req: (200, {}, page("""
document.title = '(3) Vantle';
(async () => {
  while (await (await fetch('/clear', {cache: 'no-store'})).text() !== 'yes')
    await new Promise(r => setTimeout(r, 100));
  document.title = 'Vantle';
})();"""))

    def updates(self, lines):
        """(count, visible) of each LauncherEntry Update the monitor saw."""
        text = "\n".join(lines)
        found = []
        for signal in text.split("\nsignal ")[1:]:
            if "member=Update" in signal and "interface=com.canonical.Unity.LauncherEntry" in signal:
                self.assertIn(f'string "application://{harness.IDENTIFIER}.desktop"', signal)
                found.append((int(re.search(r"int64 (\d+)", signal)[1]),
                              re.search(r"boolean (true|false)", signal)[1] == "true"))
        return found

    def test_the_count_in_the_title_reaches_the_launcher_and_goes_with_it(self):
        monitor = subprocess.Popen(["dbus-monitor", "--address", self.bus.address,
                                    "type='signal',interface='com.canonical.Unity.LauncherEntry'"],
                                   stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (monitor.terminate(), monitor.wait(), monitor.stdout.close()))
        lines = []
        threading.Thread(target=lambda: [lines.append(l.rstrip("\n")) for l in monitor.stdout], daemon=True).start()
        wait_for(lambda: lines, what="the bus monitor")
        app, window = self.start()
        wait_for(lambda: self.updates(list(lines)) == [(3, True)], what=f"the count; saw {lines[-12:]}")
        # The window keeps the app's title.
        self.assertEqual(subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                                        text=True).stdout.strip(), "Vantle")
        self.cleared = True
        wait_for(lambda: self.updates(list(lines)) == [(3, True), (0, False)], what=f"the clear; saw {lines[-12:]}")
        self.quit(app)


class ZoomAndReloadTest(PageTestCase):
    def setUp(self):
        super().setUp()
        self.server.routes["/"] = lambda req: (200, {}, page("report('width:' + innerWidth);"))

    def widths(self):
        return [int(r.split(":")[1]) for r in self.reports() if r.startswith("width:")]

    def key(self, window, *keys):
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "100", *keys], check=True)

    def test_the_reload_keys_reload_and_a_kept_zoom_waits_for_the_zoom_keys(self):
        # A zoom kept by a build that had the zoom keys on. This configuration has them off: the
        # page shows at its plain size, since no key could change it back.
        os.makedirs(os.path.join(self.home, "config", harness.IDENTIFIER))
        with open(os.path.join(self.home, "config", harness.IDENTIFIER, "preferences.json"), "w") as f:
            json.dump({"zoom": 1.25}, f)
        app, window = self.start()
        [plain] = wait_for(self.widths, what="the page's width")
        width = int(dict(l.split("=") for l in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout.split())["WIDTH"])
        self.assertAlmostEqual(plain, width, delta=2)
        self.key(window, "ctrl+r")
        wait_for(lambda: len(self.widths()) == 2, what="the reload")
        self.key(window, "F5")
        wait_for(lambda: len(self.widths()) == 3, what="the second reload")
        self.assertEqual(self.server.paths().count("/"), 3)
        self.quit(app)


if __name__ == "__main__":
    harness.main()
