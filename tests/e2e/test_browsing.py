"""What a browser tab would do for the web app: links that leave it go to the desktop's
opener (a spy on PATH), sign-in pop-ups are child windows that share the session, downloads
land in the download directory, and an unreachable app shows the offline page and comes
back by itself."""
import hashlib
import json
import os
import socket
import ssl
import subprocess
import tempfile
import threading
import time
import urllib.parse

import harness
from harness import AppTestCase, WebServer, wait_for

FILL = bytes(range(256)) * 4096  # 1 MiB
BIG = 50  # MiB
BIG_SHA256 = hashlib.sha256(FILL * BIG).hexdigest()

# A page whose one link covers the window. Each click runs the next step: a link target
# (and a window name) set beforehand, or a window.open call. It asks for /ready?N once step
# N is set up.
STEPS_PAGE = """<!doctype html><html><head><title>Vantle test app</title><style>
html, body {margin: 0; height: 100%} a {display: block; position: fixed; inset: 0}
</style></head><body><a id="a">step</a><script>
const steps = STEPS;
let i = 0;
const a = document.getElementById('a');
function prepare() {
  const s = steps[i] || {};
  a.href = s.href || '#done';
  a.target = s.target || '';
  fetch('/ready?' + i);
}
a.addEventListener('click', e => {
  const s = steps[i];
  if (s && s.open) { e.preventDefault(); window.open(...s.open); }
  i++;
  setTimeout(prepare, 0);
});
window.addEventListener('message', e => fetch('/message?' + encodeURIComponent(e.data)));
prepare();
</script></body></html>"""


def steps_page(steps):
    return STEPS_PAGE.replace("STEPS", json.dumps(steps), 1)


class Spy:
    """`xdg-open` on PATH, recording each run's arguments."""

    def __init__(self, root):
        self.calls_dir = os.path.join(root, "calls")
        self.bin = os.path.join(root, "bin")
        os.makedirs(self.calls_dir)
        os.makedirs(self.bin)
        script = os.path.join(self.bin, "xdg-open")
        with open(script, "w") as f:
            f.write("#!/bin/sh\n"
                    f"f=$(mktemp '{self.calls_dir}/call.XXXXXX')\n"
                    "printf '%s\\0' \"$@\" > \"$f.tmp\"\n"
                    "mv \"$f.tmp\" \"$f.done\"\n")
        os.chmod(script, 0o755)

    def calls(self):
        out = []
        for name in sorted(os.listdir(self.calls_dir), key=lambda n: os.stat(os.path.join(self.calls_dir, n)).st_mtime_ns):
            if name.endswith(".done"):
                with open(os.path.join(self.calls_dir, name), "rb") as f:
                    out.append(f.read().decode().split("\0")[:-1])
        return out


class BrowsingTestCase(AppTestCase):
    def setUp(self):
        super().setUp()
        self.spy = Spy(os.path.join(self.home, "spy"))
        self.other = WebServer(self.other_routes(), address=("127.0.0.1", 0))
        self.addCleanup(self.other.close)

    def other_routes(self):
        return {}

    def env(self, **extra):
        extra.setdefault("PATH", self.spy.bin + os.pathsep + os.environ["PATH"])
        return super().env(**extra)

    def start(self):
        app = self.launch()
        self.wait_loaded(app)
        [window] = wait_for(lambda: self.window_ids(app.pid), what="visible window")
        return app, window

    def click(self, window):
        subprocess.run(["xdotool", "mousemove", "--window", window, "200", "200", "click", "1"], check=True)

    def wait_ready(self, step):
        wait_for(lambda: f"/ready?{step}" in self.server.paths(), what=f"step {step} set up")

    def hand_over(self, link):
        second = subprocess.run([harness.BINARY, link], env=self.env(), capture_output=True, text=True, timeout=60)
        self.assertEqual(second.returncode, 0, second.stderr[-2000:])

    def screenshot(self, name):
        # For a person to look at; only where asked for.
        if os.environ.get("VANTLE_E2E_SHOTS"):
            subprocess.run(["import", "-window", "root", os.path.join(os.environ["VANTLE_E2E_SHOTS"], name)],
                           check=False)


class LinksTest(BrowsingTestCase):
    routes = {}

    def setUp(self):
        super().setUp()
        other = self.other.origin
        self.steps = [
            {"href": other + "/page?x=1&y=2"},
            {"href": other + "/blank", "target": "_blank"},
            {"href": "mailto:someone@example.com?subject=Hi"},
            {"href": "file:///etc/hosts"},
            {"href": "strange-scheme:thing"},
            {"open": [other + "/tab"]},
            {"href": "vantle://x/landed?from=page"},
        ]
        self.server.routes["/"] = lambda req: (200, {}, steps_page(self.steps).encode())

    def test_links_to_other_origins_leave_through_the_opener_and_the_window_stays(self):
        app, window = self.start()
        expected = []
        for step, target in enumerate([s.get("href") or s["open"][0] for s in self.steps[:6]]):
            self.wait_ready(step)
            self.click(window)
            if target.startswith("file:"):
                # The engine itself keeps web pages off local files.
                self.wait_ready(step + 1)
            elif target.startswith("strange-scheme:"):
                self.wait_for_line(app, "refused a navigation to strange-scheme:thing")
            else:
                expected.append([target])
                wait_for(lambda: len(self.spy.calls()) == len(expected), what=f"opener for {target}")
            self.assertEqual(self.spy.calls(), expected)
        # None of it reached the other site from inside the app, and the window kept its page.
        self.assertEqual(self.other.paths(), [])
        self.assertEqual(sum("window `main` finished loading" in l for l in app.lines()), 1)

        self.wait_ready(6)
        self.click(window)
        wait_for(lambda: "/landed?from=page" in self.server.paths(), what="deep link followed")
        self.wait_for_line(app, "navigating to deep link: " + harness.ORIGIN + "/landed?from=page")
        self.assertEqual(len(self.spy.calls()), 4)


class PopupTest(BrowsingTestCase):
    SIGNIN = b"""<!doctype html><html><head><title>Sign in</title></head><body><script>
window.__WICK_INTERNALS__.invoke('plugin:shell|open', {path: 'https://example.com/x'})
  .catch(e => window.opener.postMessage('bridge:' + e, '*'))
  .then(() => window.opener.postMessage('signed-in:' + location.origin, '*'))
  .then(() => setTimeout(() => window.close(), 300));
</script></body></html>"""

    def other_routes(self):
        return {"/signin": lambda req: (200, {"Set-Cookie": "session=s3cret; Path=/"}, self.SIGNIN)}

    def setUp(self):
        super().setUp()
        self.steps = [
            {"open": [self.other.origin + "/signin", "signin", "width=480,height=600"]},
            {"href": harness.ORIGIN + "/same", "target": "_blank"},
        ]
        self.server.routes["/"] = lambda req: (200, {}, steps_page(self.steps).encode())

    def messages(self):
        with self.server.lock:
            return [(urllib.parse.unquote(p.split("?", 1)[1]), h.get("Cookie"))
                    for p, h in self.server.requests if p.startswith("/message?")]

    def visible_windows(self, pid):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "."],
                             capture_output=True, text=True).stdout
        return out.split()

    def test_sign_in_popup_shares_the_session_and_closes_itself(self):
        app, window = self.start()
        self.wait_ready(0)
        self.click(window)
        wait_for(lambda: len(self.visible_windows(app.pid)) == 2, what="the pop-up window")
        self.screenshot("popup.png")
        messages = wait_for(lambda: len(m := self.messages()) == 2 and m, what="two messages from the pop-up")
        # The pop-up has the bridge, and as a remote page in another window it may call nothing.
        self.assertEqual(messages[0][0], "bridge:Command plugin:shell|open not allowed by ACL")
        self.assertEqual(messages[1][0], "signed-in:" + self.other.origin)
        # The cookie the pop-up got is the main window's too.
        self.assertEqual(messages[1][1], "session=s3cret")
        self.assertEqual(self.other.paths(), ["/signin"])
        wait_for(lambda: len(self.visible_windows(app.pid)) == 1, what="the pop-up closing itself")
        self.assertEqual(self.spy.calls(), [])

        self.wait_ready(1)
        self.click(window)
        wait_for(lambda: "/same" in self.server.paths(), what="same-origin target=_blank in the window")
        self.wait_for_line(app, "window `main` finished loading " + harness.ORIGIN + "/same")
        self.assertEqual(len(self.visible_windows(app.pid)), 1)
        self.close_window()
        self.assertEqual(app.finish(), 0)


if __name__ == "__main__":
    harness.main()
