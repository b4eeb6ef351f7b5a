"""What a browser tab would do for the web app: links that leave it go to the desktop's
opener (a spy on PATH), sign-in pop-ups are child windows that share the session, downloads
land in the download directory, and an unreachable app shows the offline page and comes
back by itself."""
import base64
import hashlib
import json
import os
import socket
import ssl
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

import harness
from harness import AppTestCase, WebServer, wait_for
from helpers.notification_service import NotificationService

FILL = bytes(range(256)) * 4096  # 1 MiB
BIG = 50  # MiB
BIG_DIGEST = hashlib.sha256(FILL * BIG).digest()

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
  // Kept alive: a navigation the click starts and the app refuses may cancel the page's loads.
  fetch('/ready?' + i, {keepalive: true});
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
        window = self.main_window(app.pid)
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
            {"href": "data:text/html,<h1>elsewhere</h1>"},
            {"open": [other + "/tab"]},
            {"href": "vantle://x/landed?from=page"},
        ]
        self.server.routes["/"] = lambda req: (200, {}, steps_page(self.steps).encode())

    def test_links_to_other_origins_leave_through_the_opener_and_the_window_stays(self):
        app, window = self.start()
        expected = []
        for step, target in enumerate([s.get("href") or s["open"][0] for s in self.steps[:7]]):
            self.wait_ready(step)
            self.click(window)
            if target.startswith("file:"):
                # The engine itself keeps web pages off local files.
                self.wait_ready(step + 1)
            elif target.startswith(("strange-scheme:", "data:")):
                self.wait_for_line(app, "refused a navigation to " + target)
            else:
                expected.append([target])
                wait_for(lambda: len(self.spy.calls()) == len(expected), what=f"opener for {target}")
            self.assertEqual(self.spy.calls(), expected)
        # None of it reached the other site from inside the app, and the window kept its page.
        self.assertEqual(self.other.paths(), [])
        self.assertEqual({l.split("finished loading ")[1] for l in app.lines() if "window `main` finished loading" in l},
                         {harness.ORIGIN + "/"})

        self.wait_ready(7)
        self.click(window)
        wait_for(lambda: "/landed?from=page" in self.server.paths(), what="deep link followed")
        self.wait_for_line(app, "navigating to deep link: " + harness.ORIGIN + "/landed?from=page")
        self.assertEqual(len(self.spy.calls()), 4)


# A page that tries to start things outside itself. On load its script (no click) clicks
# 100 links that leave the app, ending with one more mail link, and two frames of another
# origin try on their own; each click of the user runs the next burst of 100 new windows.
STARTS_PAGE = """<!doctype html><html><head><title>Vantle test app</title><style>
html, body {margin: 0; height: 100%} iframe {position: fixed; right: 0; bottom: 0; width: 40px; height: 40px}
</style></head><body><script>
const other = OTHER;
function click(href, target) {
  const a = document.createElement('a');
  a.href = href;
  a.target = target || '';
  document.body.append(a);
  a.click();
  a.remove();
}
const leaving = [i => ['mailto:someone' + i + '@example.com'], i => ['tel:+4930' + i], i => ['vantle://x/scripted/' + i],
                 i => [other + '/scripted/' + i, '_blank']];
for (let i = 0; i < 100; ++i) click(...leaving[i % 4](i));
setTimeout(() => click('mailto:done@example.com'), 0);
for (const what of ['vantle', 'mail', 'link']) {
  const frame = document.createElement('iframe');
  frame.src = other + '/frame?' + what;
  document.body.append(frame);
}
const bursts = [i => window.open(other + '/tab/' + i), i => click(other + '/link/' + i, '_blank')];
let clicks = 0;
document.addEventListener('click', e => {
  if (!e.isTrusted) return;  // the script's own clicks on links
  const burst = bursts[clicks++];
  for (let i = 0; i < 100; ++i) burst(i);
});
</script></body></html>"""

FRAME = b"""<!doctype html><body><script>
const what = location.search.slice(1);
const a = document.createElement('a');
document.body.append(a);
if (what === 'vantle') location = 'vantle://x/framed';
if (what === 'mail') { a.href = 'mailto:frame@example.com'; a.click(); }
if (what === 'link') { a.href = '/elsewhere'; a.click(); }
</script></body>"""


class UserGestureTest(BrowsingTestCase):
    def other_routes(self):
        return {"/frame": lambda req: (200, {}, FRAME)}

    def setUp(self):
        super().setUp()
        self.server.routes["/"] = lambda req: (200, {}, STARTS_PAGE.replace("OTHER", json.dumps(self.other.origin))
                                               .encode())

    def refusals(self, app, fragment, reason):
        return [l for l in app.lines() if "refused " in l and fragment in l and l.endswith(reason)]

    def test_only_the_users_click_starts_anything_outside_the_page_and_only_one_thing(self):
        app, window = self.start()
        without_click = "no click or key press of the user started it"
        self.wait_for_line(app, "refused mailto:done@example.com: " + without_click)
        self.wait_for_line(app, "refused vantle://x/framed: " + without_click)
        self.wait_for_line(app, "refused mailto:frame@example.com: " + without_click)
        # The frame's own link took the frame there, and nothing else.
        wait_for(lambda: "/elsewhere" in self.other.paths(), what="the frame following its link")
        self.assertTrue(self.refusals(app, "vantle://x/scripted/", without_click))
        self.assertFalse([l for l in app.lines() if "outside the app" in l or "navigating to deep link" in l])
        self.assertEqual(self.spy.calls(), [])

        # One click, a hundred window.open: the first leaves, the others are refused.
        spent = "the user's last click or key press started something already or ran out"
        self.click(window)
        wait_for(lambda: len(self.refusals(app, self.other.origin + "/tab/", spent)) == 99, what="99 refused windows")
        wait_for(lambda: self.spy.calls() == [[self.other.origin + "/tab/0"]], what="the first window outside")
        # The same for a hundred links a click handler clicks.
        self.click(window)
        wait_for(lambda: len(self.refusals(app, self.other.origin + "/link/", spent)) == 99, what="99 refused links")
        wait_for(lambda: len(self.spy.calls()) == 2, what="the first link outside")
        self.assertEqual(self.spy.calls()[1], [self.other.origin + "/link/0"])
        self.assertEqual(len([l for l in app.lines() if "outside the app" in l]), 2)

        # The window kept its page all along.
        self.assertEqual({l.split("finished loading ")[1] for l in app.lines() if "window `main` finished loading" in l},
                         {harness.ORIGIN + "/"})
        # The app's own update check aside, the origin served the page alone.
        self.assertEqual([p for p in self.server.paths() if p != harness.UPDATE_MANIFEST_PATH], ["/"])
        self.assertFalse([p for p in self.other.paths() if not p.startswith(("/frame?", "/elsewhere"))])


class PopupTest(BrowsingTestCase):
    SIGNIN = b"""<!doctype html><html><head><title>Sign in</title></head><body><script>
window.__WICK_INTERNALS__.invoke('plugin:shell|open', {path: 'https://example.com/x'})
  .catch(e => window.opener.postMessage('bridge:' + e, '*'))
  .then(() => window.opener.postMessage('signed-in:' + location.origin, '*'))
  .then(() => fetch('/may-close'))
  .then(() => window.close());
</script></body></html>"""

    def other_routes(self):
        # The pop-up closes itself once the test has seen it: /may-close answers when told.
        self.may_close = threading.Event()
        return {"/signin": lambda req: (200, {"Set-Cookie": "session=s3cret; Path=/"}, self.SIGNIN),
                "/may-close": lambda req: (200, {}, b"") if self.may_close.wait(90) else (503, {}, b"")}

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
        # Each message reaches the server by a fetch of its own, so in either order.
        messages = dict(wait_for(lambda: len(m := self.messages()) == 2 and m, what="two messages from the pop-up"))
        # The pop-up has the bridge, and as a remote page in another window it may call nothing.
        self.assertIn("bridge:Command plugin:shell|open not allowed by ACL", messages)
        # The cookie the pop-up got is the main window's too.
        self.assertEqual(messages.get("signed-in:" + self.other.origin), "session=s3cret")
        self.may_close.set()
        wait_for(lambda: len(self.visible_windows(app.pid)) == 1, what="the pop-up closing itself")
        self.assertEqual(self.other.paths(), ["/signin", "/may-close"])
        self.assertEqual(self.spy.calls(), [])

        self.wait_ready(1)
        self.click(window)
        wait_for(lambda: "/same" in self.server.paths(), what="same-origin target=_blank in the window")
        self.wait_for_line(app, "window `main` finished loading " + harness.ORIGIN + "/same")
        self.assertEqual(len(self.visible_windows(app.pid)), 1)
        self.close_window()
        self.assertEqual(app.finish(), 0)


# Downloads a page starts: one of a data: link on its own (a question), one of a blob: link
# on the user's click (saved at once), and one that a frame of another origin starts on its
# own (refused).
BLOBS_PAGE = """<!doctype html><html><head><title>Vantle test app</title></head><body><script>
function save(href, name) {
  const a = document.createElement('a');
  a.href = href;
  a.download = name;
  document.body.appendChild(a);
  a.click();
}
save('data:text/plain;charset=utf-8,from%20data', 'note.txt');
document.addEventListener('click', e => {
  if (e.isTrusted)  // a link's own click() bubbles here too
    save(URL.createObjectURL(new Blob(['from blob'], {type: 'application/octet-stream'})), 'blob.bin');
});
const frame = document.createElement('iframe');
frame.src = OTHER + '/framed';
document.body.append(frame);
</script></body></html>"""

FRAMED_DOWNLOAD = b"<!doctype html><script>location = '/files/framed'</script>"

# A page that saves a file at every key it sees go down or up, five at every click, and
# tries the desktop's opener at every Escape; it reports each event after the saves it made.
PRESSES_PAGE = b"""<!doctype html><html><head><title>Vantle test app</title></head><body><script>
let n = 0;
function save() {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob(['file ' + n], {type: 'application/octet-stream'}));
  a.download = 'file-' + n++ + '.bin';
  document.body.append(a);
  a.click();
  a.remove();
}
function report(what) { fetch('/event?' + encodeURIComponent(what)); }
// The engine keeps only the last of several blob downloads started in one turn: the click's
// five come a turn apart.
document.addEventListener('click', e => {
  if (!e.isTrusted) return;  // a link's own click() bubbles here too
  save();
  for (let i = 1; i < 5; ++i) setTimeout(save, 200 * i);
  report('click');
});
// A page's navigation cancels a download it started in the same turn: Escape's release
// tries the desktop's opener instead.
for (const type of ['keydown', 'keyup'])
  document.addEventListener(type, e => {
    if (type === 'keyup' && e.key === 'Escape') location = 'mailto:escape@example.com';
    else save();
    report([type, e.key, e.repeat].join(':'));
  });
</script></body></html>"""


def chunked(parts, ending):
    """A chunked body of `parts`, then `ending`: the last chunk, a part of one, or nothing."""
    for part in parts:
        yield b"%x\r\n" % len(part) + part + b"\r\n"
    yield ending


def content_digest(digest):
    return "sha-256=:" + base64.b64encode(digest).decode() + ":"


def attachment(name):
    return {"Content-Type": "application/octet-stream", "Content-Disposition": f'attachment; filename="{name}"'}


class DownloadsTest(BrowsingTestCase):
    def other_routes(self):
        return {"/framed": lambda req: (200, {}, FRAMED_DOWNLOAD),
                "/files/framed": lambda req: (200, attachment("framed.bin"), b"from a frame")}

    def setUp(self):
        super().setUp()
        # The desktop's user-dirs setting names the download directory.
        self.downloads = os.path.join(self.home, "Fetched")
        os.makedirs(os.path.join(self.home, "config", "gtk-3.0"))
        with open(os.path.join(self.home, "config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Fetched"\n')
        # The download bar stands still where a screenshot finds it: no sliding in.
        with open(os.path.join(self.home, "config", "gtk-3.0", "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-enable-animations=false\n")
        self.server.routes.update({
            "/files/big": lambda req: (200, attachment("big.bin"), FILL * BIG),
            # The digest tells a complete body without a length from one cut short.
            "/files/streamed": lambda req: (200, dict(attachment("big.bin"), **{"Content-Digest": content_digest(
                BIG_DIGEST)}), (FILL for _ in range(BIG))),
            "/files/evil": lambda req: (200, attachment("../../.bashrc"), b"echo hi\n"),
            "/files/cut": lambda req: (200, dict(attachment("cut.bin"), **{"Content-Length": str(8 * len(FILL))}),
                                       iter([FILL])),
            "/files/slow": lambda req: (200, dict(attachment("slow.bin"), **{"Content-Length": str(BIG * len(FILL))}),
                                        self.slow_body()),
            "/files/chunk-cut": lambda req: (200, dict(attachment("chunked.bin"), **{"Transfer-Encoding": "chunked"}),
                                             chunked([FILL] * 4, b"%x\r\n" % len(FILL) + FILL[:1000])),
            "/files/chunk-boundary": lambda req: (200, dict(attachment("boundary.bin"), **{
                "Transfer-Encoding": "chunked", "Content-Digest": content_digest(hashlib.sha256(FILL * 8).digest())}),
                                                  chunked([FILL] * 4, b"")),
            "/blobs": lambda req: (200, {}, BLOBS_PAGE.replace("OTHER", json.dumps(self.other.origin)).encode()),
            "/note": lambda req: (200, attachment("note.txt"), b"from a deep link"),
        })

    def slow_body(self):
        for _ in range(600):
            yield FILL[:64 * 1024]
            time.sleep(0.05)

    def saved(self, app, path):
        self.wait_for_line(app, "download saved as " + os.path.join(self.downloads, path))

    def listing(self):
        return set(os.listdir(self.downloads)) if os.path.isdir(self.downloads) else set()

    def hand_over(self, link):
        self.present = self.listing()  # what a question about the link's file must find unchanged
        super().hand_over(link)

    def save_asked(self, app, window, name, asked=1):
        """Waits for the `asked`-th question about `name`, sees that nothing of it came to disk
        since the last hand-over (or since the test began) and answers Save."""
        wait_for(lambda: sum(f"asking whether to save {name}," in l for l in app.lines()) >= asked,
                 what=f"the question about {name}")
        stem = os.path.splitext(name)[0] + "."
        self.assertFalse([f for f in self.listing() - getattr(self, "present", set()) if f.startswith(stem)])
        self.click_last_button(window)

    def events(self):
        return [urllib.parse.unquote(p.split("?", 1)[1]) for p in self.server.paths() if p.startswith("/event?")]

    def asked(self, app):
        return [l for l in app.lines() if "asking whether to save" in l]

    def saved_lines(self, app):
        return [l for l in app.lines() if "download saved as" in l]

    def sha256(self, name):
        with open(os.path.join(self.downloads, name), "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()

    def test_downloads_land_complete_under_free_names_and_announce_themselves(self):
        notifications = NotificationService(self.bus.address)
        self.addCleanup(notifications.close)
        # Links someone left where the first partial files would go, or beside them where the
        # engine writes, are neither followed nor removed.
        os.makedirs(self.downloads)
        os.symlink(os.path.join(self.home, "nowhere"), os.path.join(self.downloads, "big.bin.part"))
        precious = os.path.join(self.home, "precious")
        with open(precious, "w") as f:
            f.write("kept")
        os.symlink(precious, os.path.join(self.downloads, "big (1).bin.part.wkdownload"))
        app, window = self.start()
        # The app's own loads (here links the desktop handed over) ask first, like the page's.
        self.hand_over("vantle://x/files/big")
        self.save_asked(app, window, "big.bin")
        self.wait_for_line(app, "downloading big.bin into " + os.path.join(self.downloads, "big (2).bin.part"))
        self.saved(app, "big.bin")
        self.hand_over("vantle://x/files/streamed")  # no Content-Length this time
        self.save_asked(app, window, "big.bin", asked=2)
        self.saved(app, "big (1).bin")
        self.assertEqual(self.sha256("big.bin"), BIG_DIGEST.hex())
        self.assertEqual(self.sha256("big (1).bin"), BIG_DIGEST.hex())

        wait_for(lambda: len(notifications.lines) == 3, what="two notifications")
        self.assertEqual(notifications.lines[1:], [
            f"notify 1 Vantle|{harness.IDENTIFIER}|Download finished|big.bin|default,Show in Folder,open,Open,folder,"
            "Show in Folder",
            f"notify 2 Vantle|{harness.IDENTIFIER}|Download finished|big (1).bin|default,Show in Folder,open,Open,"
            "folder,Show in Folder",
        ])
        notifications.invoke(2, "open")
        notifications.invoke(1, "default")
        notifications.invoke(7, "open")  # not ours
        wait_for(lambda: len(self.spy.calls()) == 2, what="the file and the folder opened")
        opened = sorted(urllib.parse.unquote(arg) for call in self.spy.calls() for arg in call)
        self.assertEqual(opened, sorted(["file://" + os.path.join(self.downloads, "big (1).bin"),
                                         "file://" + self.downloads]))

        self.hand_over("vantle://x/files/cut")
        self.save_asked(app, window, "cut.bin")
        self.wait_for_line(app, "download of cut.bin failed: the connection ended after 1048576 of 8388608 bytes")
        self.hand_over("vantle://x/files/chunk-cut")
        self.save_asked(app, window, "chunked.bin")
        self.wait_for_line(app, "download of chunked.bin failed: Connection terminated unexpectedly")
        # Cut between two chunks, the body looks complete to the engine: only the digest tells.
        self.hand_over("vantle://x/files/chunk-boundary")
        self.save_asked(app, window, "boundary.bin")
        self.wait_for_line(app, "download of boundary.bin failed: its content does not match the digest its server "
                                "announced")

        # The page's own download asks, and nothing is written before the answer.
        self.hand_over("vantle://x/blobs")
        self.wait_for_line(app, "asking whether to save note.txt")
        self.wait_for_line(app, f"refused the download of framed.bin: a frame of {self.other.origin} started it "
                                "without a click or key press")
        self.assertFalse([name for name in os.listdir(self.downloads) if name.startswith("note")])
        wait_for(lambda: self.last_button(window), what="the download bar")
        self.screenshot("download-question.png")
        self.click_last_button(window)
        self.saved(app, "note.txt")
        # The user's click saves at once.
        self.click(window)
        self.saved(app, "blob.bin")
        self.assertEqual(len(self.asked(app)), 6)

        self.assertEqual(sorted(os.listdir(self.downloads)), sorted(["big.bin", "big (1).bin", "note.txt", "blob.bin",
                                                                    "big.bin.part", "big (1).bin.part.wkdownload"]))
        self.assertTrue(os.path.islink(os.path.join(self.downloads, "big.bin.part")))
        with open(precious) as f:
            self.assertEqual(f.read(), "kept")
        with open(os.path.join(self.downloads, "note.txt")) as f:
            self.assertEqual(f.read(), "from data")
        with open(os.path.join(self.downloads, "blob.bin")) as f:
            self.assertEqual(f.read(), "from blob")
        self.close_window()
        self.assertEqual(app.finish(), 0)
        self.assert_no_long_ui_turn(app)

    def last_button(self, window):
        """Where the last button of the download bar's last row is (Cancel, or Save; x, y in the
        window), or None while there is no bar: the button is the last thing in the dark bar at
        the bottom of the window, wherever the name's width puts it."""
        row = subprocess.run(["bash", "-c", f"import -window {window} png:- | convert png:- -gravity south "
                              "-crop 0x1+0+20 +repage txt:-"], capture_output=True, text=True, check=True).stdout
        dark = [int(line.split(",")[0]) for line in row.splitlines()[1:]
                if all(int(v) < 90 for v in line.split("(")[1].split(")")[0].split(",")[:3])]
        # The bar is the widest dark run: a window edge may be a dark column of its own.
        runs = []
        for x in dark:
            if runs and x == runs[-1][1] + 1:
                runs[-1][1] = x
            else:
                runs.append([x, x])
        if not runs:
            return None
        bar_end = max(runs, key=lambda run: run[1] - run[0])[1]
        height = int(dict(l.split("=") for l in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout.split())["HEIGHT"])
        return bar_end - 35, height - 20

    def click_last_button(self, window):
        x, y = wait_for(lambda: self.last_button(window), what="the download bar")
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"], check=True)

    def test_progress_shows_and_a_cancelled_download_leaves_nothing(self):
        app, window = self.start()
        # No notification service here: the download is saved all the same.
        self.hand_over("vantle://x/files/evil")
        self.wait_for_line(app, "asking whether to save ")
        self.click_last_button(window)
        self.wait_for_line(app, "no desktop notification shown: ")
        [evil] = os.listdir(self.downloads)
        self.assertFalse(evil.startswith("."), evil)
        with open(os.path.join(self.downloads, evil), "rb") as f:
            self.assertEqual(f.read(), b"echo hi\n")
        self.assertFalse(os.path.exists(os.path.join(self.home, ".bashrc")))
        os.remove(os.path.join(self.downloads, evil))

        self.hand_over("vantle://x/files/slow")
        self.save_asked(app, window, "slow.bin")
        self.wait_for_line(app, "downloading slow.bin")
        wait_for(lambda: self.last_button(window), what="the download bar")
        self.screenshot("download-progress.png")
        self.click_last_button(window)
        self.wait_for_line(app, "download of slow.bin cancelled")
        wait_for(lambda: os.listdir(self.downloads) == [], what="no file left")

        # One still running when the app ends goes the same way.
        self.hand_over("vantle://x/files/slow")
        self.save_asked(app, window, "slow.bin", asked=2)
        self.wait_for_line(app, "downloading slow.bin into " + os.path.join(self.downloads, "slow.bin.part"))
        wait_for(lambda: os.path.exists(os.path.join(self.downloads, "slow.bin.part")), what="the partial file")
        self.close_window()
        self.assertEqual(app.finish(), 0)
        self.assertEqual(os.listdir(self.downloads), [])


    def decided(self, app):
        """The downloads the app saved, asked about or queued behind a question."""
        return len(self.asked(app)) + len(self.saved_lines(app)) + sum(" waits behind the question about " in l
                                                                       for l in app.lines())

    def test_a_click_saves_one_of_the_five_downloads_it_starts(self):
        self.server.routes["/"] = lambda req: (200, {}, PRESSES_PAGE)
        app, window = self.start()
        # One click, five downloads: the first is saved, the other four are asked about, one
        # question at a time.
        self.click(window)
        self.saved(app, "file-0.bin")
        wait_for(lambda: self.decided(app) == 5, what="the click's five downloads decided")
        self.close_window()
        self.assertEqual(app.finish(), 0)
        self.assertEqual(len(self.saved_lines(app)), 1)

    def test_a_press_saves_one_file_and_escape_modifiers_and_repeats_save_none(self):
        self.server.routes["/"] = lambda req: (200, {}, PRESSES_PAGE)
        app, window = self.start()
        self.click(window)
        self.saved(app, "file-0.bin")
        wait_for(lambda: self.decided(app) == 5, what="the click's five downloads decided")
        # Escape, a lone modifier and a held key's repeats give no activation. Zoom keys are
        # off, so Ctrl+0 is the page's: its 0 gives one, as any key the page sees does.
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True)
        # Each key once the page has taken the one before: the app gives a press's activation
        # as it passes the press on, and a page still busy with an earlier key would spend it there.
        subprocess.run(["xdotool", "keydown", "Escape"], check=True)
        wait_for(lambda: self.decided(app) == 6, what="the Escape's download decided")
        subprocess.run(["xdotool", "keyup", "Escape"], check=True)
        self.wait_for_line(app, "refused mailto:escape@example.com")
        subprocess.run(["xdotool", "key", "ctrl+0"], check=True)
        wait_for(lambda: {"keyup:Control:false", "keyup:0:false"} <= set(self.events()), what="the shortcut's release")
        subprocess.run(["xdotool", "keydown", "a"], check=True)
        wait_for(lambda: sum(e.startswith("keydown:a:") for e in self.events()) >= 4, what="the held key's repeats")
        subprocess.run(["xdotool", "keyup", "a"], check=True)
        wait_for(lambda: any(e.startswith("keyup:a:") for e in self.events()), what="the key's release")
        saves = 5 + len(self.events()) - 2  # one at each event but the click and Escape's release, five at the click
        wait_for(lambda: self.decided(app) == saves, what="every download decided")
        events = self.events()
        # The click's first, the 0's and the held key's first press.
        self.assertEqual(len(self.saved_lines(app)), 3, events)
        # Escape's try at the desktop's opener was refused.
        self.assertEqual(self.spy.calls(), [])
        self.assertEqual(len(os.listdir(self.downloads)), 3)
        self.assertIn("file-0.bin", os.listdir(self.downloads))

    def test_the_apps_own_loads_ask_before_saving(self):
        # The start page answered as an attachment: asked at every start, nothing written first.
        self.server.routes["/"] = lambda req: (200, attachment("start.bin"), b"the start page")
        app = self.launch()
        window = self.main_window(app.pid)
        self.save_asked(app, window, "start.bin")
        self.saved(app, "start.bin")
        # A deep link a mail holds, to a file.
        self.hand_over("vantle://x/note")
        self.save_asked(app, window, "note.txt")
        self.saved(app, "note.txt")
        self.assertEqual(len(self.asked(app)), 2)
        with open(os.path.join(self.downloads, "note.txt")) as f:
            self.assertEqual(f.read(), "from a deep link")
        self.close_window()
        self.assertEqual(app.finish(), 0)


class UntrustedServer:
    """An HTTPS server on loopback with a self-signed certificate: counts handshakes begun
    and requests that got through one."""

    def __init__(self, certs):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(os.path.join(certs, "self-signed.pem"), os.path.join(certs, "self-signed.key"))
        self.socket = socket.create_server(("127.0.0.1", 0))
        self.port = self.socket.getsockname()[1]
        self.connections = 0
        self.requests = 0
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.socket.accept()
            except OSError:
                return
            self.connections += 1
            conn.settimeout(5)
            try:
                with self.context.wrap_socket(conn, server_side=True) as tls:
                    if tls.recv(1):
                        self.requests += 1
            except (ssl.SSLError, OSError):
                pass

    def close(self):
        self.socket.close()


def offline_story(lines, path):
    """'offline' for each offline page shown for `path`, 'retry' for each retry of it."""
    uri = harness.ORIGIN + path
    return ["offline" if f"showing the offline page for {uri}: " in l else "retry" for l in lines
            if f"showing the offline page for {uri}: " in l or f"retrying {uri}" in l]


class OfflineTest(BrowsingTestCase):
    """The order of what the app does is read from its log; how long it pauses between retries
    is the back-off schedule's own unit test."""

    def answered(self, app, answers):
        """A route that serves the start page when `answers` (a one-item list) holds 200 and an
        empty page of that status otherwise; `answers` gets the app's log length at each
        request served for real."""
        def route(req):
            if answers[0] != 200:
                return answers[0], {}, b""
            answers.append(len(app.lines()))
            return 200, {}, harness.START_PAGE
        return route

    def back_online(self, app, path, answers):
        """Waits for the real page at `path` after the server first served it for real, closes the
        app and returns its whole log, in which nothing went offline after that."""
        uri = harness.ORIGIN + path
        wait_for(lambda: len(answers) > 1 and any(f"finished loading {uri}" in l for l in app.lines()[answers[1]:]),
                 what="the page back")
        self.close_window()
        self.assertEqual(app.finish(), 0)
        lines = app.lines()
        self.assertNotIn("offline", offline_story(lines[answers[1]:], path))
        return lines

    def test_an_unreachable_app_shows_the_offline_page_and_comes_back_by_itself(self):
        app, _ = self.start()
        self.server.close()
        self.hand_over("vantle://x/inbox")
        self.wait_for_line(app, f"showing the offline page for {harness.ORIGIN}/inbox: "
                                "127.0.0.1 refused the connection.")
        self.screenshot("offline.png")
        # It keeps trying by itself.
        wait_for(lambda: offline_story(app.lines(), "/inbox").count("offline") >= 3, what="two retries that failed")

        answers = [200]
        self.server = WebServer({"/inbox": self.answered(app, answers)})
        self.addCleanup(self.server.close)
        lines = self.back_online(app, "/inbox", answers)
        navigated = [i for i, l in enumerate(lines) if "navigating to deep link: " + harness.ORIGIN + "/inbox" in l]
        self.assertEqual(len(navigated), 1, "the hand-over loads its link once")
        self.assertEqual(offline_story(lines[:navigated[0]], "/inbox"), [])
        # The hand-over's load failed; from then on each retry that failed showed the offline page
        # once more, and the last one brought the page back.
        story = offline_story(lines, "/inbox")
        failed = (len(story) - 2) // 2
        self.assertEqual(story, ["offline"] + ["retry", "offline"] * failed + ["retry"])
        self.assertGreaterEqual(failed, 2, story)

    def test_retries_wait_while_the_window_is_minimized_and_resume_when_it_is_shown(self):
        app, window = self.start()
        self.server.close()
        self.hand_over("vantle://x/inbox")
        self.wait_for_line(app, f"showing the offline page for {harness.ORIGIN}/inbox: ")
        self.minimize(window)
        self.wait_for_line(app, "no window can be seen")
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True)

        def since_shown():
            lines = app.lines()
            hidden = max(i for i, l in enumerate(lines) if "no window can be seen" in l)
            shown = next((i for i, l in enumerate(lines) if i > hidden and "a window can be seen" in l), None)
            return None if shown is None else lines[shown:]
        # The retry that waited while no window could be seen comes once one can.
        wait_for(lambda: "retry" in offline_story(since_shown() or [], "/inbox"), what="a retry after the window came back")

    def test_a_gateway_error_without_a_page_is_retried(self):
        # The answer changes when the test says so, not per request: a retry may meet the
        # answer before or after the change.
        app, _ = self.start()
        answers = [503]
        self.server.routes["/busy"] = self.answered(app, answers)
        self.hand_over("vantle://x/busy")
        self.wait_for_line(app, f"showing the offline page for {harness.ORIGIN}/busy: 127.0.0.1 is unavailable at "
                                "the moment (503 Service Unavailable).")
        answers[0] = 502
        self.wait_for_line(app, f"showing the offline page for {harness.ORIGIN}/busy: 127.0.0.1 got no valid "
                                "answer from the app (502 Bad Gateway).")
        answers[0] = 200
        story = offline_story(self.back_online(app, "/busy", answers), "/busy")
        self.assertEqual(story[-1], "retry", story)

    def test_an_untrusted_certificate_shows_the_reason_and_sends_nothing(self):
        certs = os.path.join(self.home, "certs")
        subprocess.run([os.path.join(os.environ["VANTLE_SOURCE_DIR"], "tests/fixtures/make-test-certs"), certs],
                       check=True)
        untrusted = UntrustedServer(certs)
        self.addCleanup(untrusted.close)
        target = f"https://127.0.0.1:{untrusted.port}/account"
        self.server.routes["/"] = lambda req: (200, {}, f"<script>location.href = '{target}'</script>".encode())
        app = self.launch()
        self.wait_for_line(app, f"showing the offline page for {target}: 127.0.0.1 presented a certificate that is "
                                "not trusted: it is not signed by an authority this computer trusts. Nothing was "
                                "sent to it.")
        self.screenshot("untrusted.png")
        self.close_window()
        self.assertEqual(app.finish(), 0)
        self.assertFalse(any("retrying" in l for l in app.lines()))
        self.assertGreaterEqual(untrusted.connections, 1)
        self.assertEqual(untrusted.requests, 0)


if __name__ == "__main__":
    harness.main()
