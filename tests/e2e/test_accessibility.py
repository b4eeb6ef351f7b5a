"""What a screen reader reads of the bars over the page, through a real accessibility bus: a
download question the page raised is an alert with its text and named buttons, it takes no
focus from typing, and the keyboard alone answers it."""
import json
import os
import subprocess

import harness
from harness import wait_for
from test_page_features import PageTestCase, page

PROBE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "helpers", "atspi_probe.py")
# The system's Python, which has the AT-SPI bindings (python3-gi, gir1.2-atspi-2.0).
SYSTEM_PYTHON = "/usr/bin/python3"

# Downloads the page starts on its own, without a click: the app asks, one at a time.
DOWNLOAD_ON_LOAD = """
document.addEventListener('keydown', e => report('key:' + e.key));
// One after another: the engine keeps only the last of downloads started in one turn.
['note.txt', 'two.txt', 'three.txt'].forEach((name, i) => setTimeout(() => {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob(['from blob']));
  a.download = name;
  document.body.append(a);
  a.click();
}, 200 * i));
"""


class AccessibilityTest(PageTestCase):
    def setUp(self):
        super().setUp()
        self.downloads = os.path.join(self.home, "Fetched")
        os.makedirs(os.path.join(self.home, "config"), exist_ok=True)
        with open(os.path.join(self.home, "config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Fetched"\n')
        self.server.routes["/"] = lambda req: (200, {}, page(DOWNLOAD_ON_LOAD))
        launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (launcher.terminate(), launcher.wait()))
        wait_for(lambda: subprocess.run(
            ["gdbus", "call", "--address", self.bus.address, "--dest", "org.a11y.Bus", "--object-path",
             "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"], capture_output=True).returncode == 0,
                 what="the accessibility bus")

    def env(self, **extra):
        env = super().env(**extra)
        env.pop("NO_AT_BRIDGE", None)  # this test reads what the bridge says
        return env

    def alerts(self, pid):
        out = subprocess.run([SYSTEM_PYTHON, PROBE, str(pid)], env=self.env(), capture_output=True, text=True,
                             timeout=60)
        return json.loads(out.stdout) if out.returncode == 0 and out.stdout.strip() else []

    def keys(self, window, *keys):
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "100", *keys], check=True)

    def test_a_download_question_reads_as_an_alert_and_the_keyboard_answers_it(self):
        app, window = self.start()
        self.wait_for_line(app, "asking whether to save note.txt")
        question = "This page wants to download note.txt"
        [alert] = wait_for(lambda: [a for a in self.alerts(app.pid) if a["name"] == question],
                           what="the question's alert")
        buttons = [p["name"] for p in alert["parts"] if p["role"] == "push button"]
        self.assertEqual(buttons, ["Discard", "Save"])
        self.assertIn({"role": "label", "name": "note.txt"}, alert["parts"])
        # The others wait behind it, counted in it: one question, never a column of them.
        self.wait_for_line(app, "three.txt waits behind the question about note.txt")
        [alert] = wait_for(lambda: [a for a in self.alerts(app.pid) if {"role": "label", "name": "…and 2 more"} in
                                    a["parts"]], what="the count of waiting downloads")
        self.assertEqual(alert["name"], question)

        # The question took no focus: typing still reaches the page.
        self.keys(window, "k")
        self.wait_report("key:k")
        self.assertFalse(os.path.exists(os.path.join(self.downloads, "note.txt")))
        # F6 to the bar (its first button, Discard), Tab to Save, Enter.
        self.keys(window, "F6")
        self.wait_for_line(app, "the keyboard focus moves to the download-bar")
        self.keys(window, "Tab", "Return")
        self.wait_for_line(app, "the user saves note.txt")
        self.wait_for_line(app, "download saved as " + os.path.join(self.downloads, "note.txt"))
        self.wait_for_line(app, "the keyboard focus is back on the page")
        # The next waiting download is asked about in its place.
        self.wait_for_line(app, "asking whether to save two.txt")
        wait_for(lambda: [a["name"] for a in self.alerts(app.pid)] == ["This page wants to download two.txt"],
                 what="the next question")
        self.quit(app)


if __name__ == "__main__":
    harness.main()
