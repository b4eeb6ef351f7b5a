"""End-to-end harness: runs the real vantle-desktop binary against real parts.

Each test gets its own home (HOME and XDG_* in a temp dir), its own session bus, and the
loopback web server that the test build's VANTLE_WEB_ORIGIN names. A test program runs in a
network namespace with an X display and window manager of its own (tests/e2e/isolated), so
that port, the display's windows and its focus are the program's alone; or with a Wayland
compositor instead, where what reads the screen or closes a window speaks to sway.
"""
import http.server
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

import sway

BINARY = os.environ["VANTLE_BINARY"]
ORIGIN = os.environ["VANTLE_WEB_ORIGIN"]
IDENTIFIER = os.environ["VANTLE_IDENTIFIER"]
# The Wayland compositor the program runs under (tests/e2e/isolated); unset under X11.
COMPOSITOR = os.environ.get("VANTLE_E2E_COMPOSITOR")

START_PAGE = b"""<!doctype html><html><head><title>Vantle test app</title></head>
<body><p id="state">loaded</p></body></html>"""
# The update endpoint at the origin, which the app asks by itself once its first page has
# loaded. Unless a test serves it, the server answers that there is no update.
UPDATE_MANIFEST_PATH = "/desktop/updater/latest.json"
# The log line of the first paint of the main window's page: the end of start-up.
LIVE_PAGE = "window `main` shows its live page"
# The test build logs each turn of the UI loop that held the thread over the build's limit
# with this phrase, followed by lines of the stack it had (shell/ui_turn_watchdog.h).
LONG_UI_TURN = "long UI turn"
STACK_FRAME = re.compile(r"^\s+#\d+ ")
OBJECT_OFFSET = re.compile(r"#\d+ (?P<object>[^(]+)\((?P<symbol>[^)+]*)\+(?P<offset>0x[0-9a-f]+)\)")
TURN_TIMES = re.compile(r"\((?P<on_cpu>\d+) ms on a CPU\), over the limit of (?P<limit>\d+) ms")
# Where the UI thread waits for the display server's answer, and the frames of the app's own code.
DISPLAY_ROUND_TRIP = re.compile(r"\((_XReply|xcb_wait_for_reply\w*|XIfEvent)\+")
APP_FRAME = re.compile(r"/(libvantle-desktop-app\.so|vantle-desktop)\(")


def display_servers_delay(turn):
    """Whether a long turn (its log line, then its stack) was the display server's delay: its
    time on a CPU stayed within the limit, and when its stack was taken the toolkit was waiting
    for the answer to a request of its own to the display server (a tooltip's look at the
    pointer), no frame of the app's between the loop and the wait. The virtual display shares
    the machine's cores with everything else on it, and GTK on X11 asks it in passing; the
    requests the app makes itself count."""
    times = TURN_TIMES.search(turn[0])
    if times is None or int(times["on_cpu"]) >= int(times["limit"]):
        return False
    frames = turn[1:]
    wait = next((i for i, frame in enumerate(frames) if DISPLAY_ROUND_TRIP.search(frame)), None)
    loop = next((i for i, frame in enumerate(frames) if "g_main_context_dispatch" in frame), len(frames))
    return wait is not None and not any(APP_FRAME.search(frame) for frame in frames[wait:loop])


def named_frame(frame):
    """A frame of a long turn's stack with the function, file and line where the object's line
    tables give them: the app's own functions are not exported, so the log has only their
    offsets. (Without line tables the nearest symbol addr2line finds may be another function.)"""
    found = OBJECT_OFFSET.search(frame)
    if not found or found["symbol"]:
        return frame
    # The frame's address is where the call returns to: the call is the byte before.
    where = subprocess.run(["addr2line", "-f", "-C", "-i", "-p", "-e", found["object"],
                            hex(int(found["offset"], 16) - 1)], capture_output=True, text=True).stdout.strip()
    return frame if not where or " at ??:" in where else f"{frame}\n      {where}"


def wait_for(predicate, timeout=90.0, interval=0.05, what="condition"):
    """Polls `predicate` until it holds and returns its value. The time-out is only the
    failure path, generous enough for a machine busy with other work."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError(f"timed out waiting for {what}")


def screen_colour(x, y):
    """The screen's pixel at (x, y) as (red, green, blue), or None when it cannot be read."""
    if COMPOSITOR == "sway":
        return sway.colour_at(x, y)
    out = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                         capture_output=True, text=True).stdout
    lines = out.splitlines()[1:]
    if not lines:
        return None
    return tuple(int(float(v)) for v in lines[0].split("(")[1].split(")")[0].split(",")[:3])


class WebServer:
    """The hosted web application: serves START_PAGE for every GET (no update at the update
    endpoint) and records requests.

    A route answers (status, headers, body); a body that is not bytes is an iterable of
    chunks, sent as they come with no Content-Length, the connection closed at the end.
    `address` serves another origin (port 0: any free port) instead of the app's."""

    def __init__(self, routes=None, address=None):
        self.requests = []  # (path, headers)
        self.routes = {UPDATE_MANIFEST_PATH: lambda req: (204, {}, b""), **(routes or {})}
        self.lock = threading.Lock()
        server_self = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                with server_self.lock:
                    server_self.requests.append((self.path, dict(self.headers)))
                route = server_self.routes.get(urllib.parse.urlsplit(self.path).path)
                status, headers, body = route(self) if route else (200, {}, START_PAGE)
                self.send_response(status)
                headers.setdefault("Content-Type", "text/html; charset=utf-8")
                for name, value in headers.items():
                    self.send_header(name, value)
                if isinstance(body, bytes):
                    self.send_header("Content-Length", str(len(body)))
                    body = [body]
                else:
                    self.send_header("Connection", "close")
                    self.close_connection = True
                self.end_headers()
                try:
                    for chunk in body:
                        self.wfile.write(chunk)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the client went away: a replaced navigation, a cancelled download

            def log_message(self, *args):
                pass

        class Server(http.server.ThreadingHTTPServer):
            allow_reuse_address = True
            daemon_threads = True

        parsed = urllib.parse.urlsplit(ORIGIN)
        self.httpd = Server(address or (parsed.hostname, parsed.port), Handler)
        self.origin = "http://%s:%d" % self.httpd.server_address[:2]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def paths(self):
        with self.lock:
            return [p for p, _ in self.requests]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class SessionBus:
    """A private session bus for one test."""

    def __init__(self):
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, text=True)
        self.address = self.process.stdout.readline().strip()

    def close(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()


class AppTestCase(unittest.TestCase):
    """Gives each test a temp home, a bus, a web server and helpers to run the app."""

    routes = None

    def setUp(self):
        # Each resource's clean-up is registered as soon as it exists, so a failing set-up
        # never leaves a bus or a server behind.
        self.home = tempfile.mkdtemp(prefix="vantle-e2e-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.bus = SessionBus()
        self.addCleanup(self.bus.close)
        self.server = WebServer(self.routes)
        self.addCleanup(self.server.close)
        self.processes = []
        self.addCleanup(self._stop_processes)

    def _stop_processes(self):
        # A failed test shows the end of each app's log: what it did is what a failure is about.
        result = self._outcome.result
        if any(test is self for test, _ in result.failures + result.errors):
            for p in self.processes:
                sys.stderr.write(f"--- last lines of {' '.join(p.args)}\n" + "\n".join(p.lines()[-60:]) + "\n")
            sys.stderr.write(f"--- last requests at the web origin: {self.server.paths()[-20:]}\n")
        for p in self.processes:
            if p.poll() is None:
                p.kill()
                p.wait()
            if not p.stderr.closed:
                p.stderr.close()

    def env(self, **extra):
        env = dict(os.environ)
        env.update({
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "DBUS_SESSION_BUS_ADDRESS": self.bus.address,
            "VANTLE_LOG": "debug",
            "NO_AT_BRIDGE": "1",
        })
        env.update(extra)
        return env

    def launch(self, *args, env=None, binary=BINARY):
        """Starts the app; returns the process with .lines() collecting its standard error."""
        process = subprocess.Popen([binary, *args], env=env or self.env(), stderr=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, text=True, errors="replace")
        lines = []
        lock = threading.Lock()

        def pump():
            for line in process.stderr:
                with lock:
                    lines.append(line.rstrip("\n"))

        reader = threading.Thread(target=pump, daemon=True)
        reader.start()

        def snapshot():
            with lock:
                return list(lines)

        def finish(timeout=90):
            code = process.wait(timeout)
            reader.join(5)
            process.stderr.close()
            return code

        process.lines = snapshot
        process.finish = finish
        self.processes.append(process)
        return process

    def wait_for_line(self, process, fragment, timeout=90):
        return wait_for(lambda: next((l for l in process.lines() if fragment in l), None), timeout,
                        what=f"log line containing {fragment!r}; got {process.lines()[-5:]}")

    def wait_loaded(self, process, count=1):
        wait_for(lambda: sum("window `main` finished loading" in l for l in process.lines()) >= count,
                 what="main window load")
        # Until the live page has painted, a picture of the last one covers it and takes no input.
        self.wait_for_line(process, LIVE_PAGE)

    def assert_no_long_ui_turn(self, process):
        """Fails on each turn of the UI loop that held the thread over the limit once the main
        window showed its live page: the flows that call this keep the UI thread free. The
        turns of start-up before it are not theirs, nor the display server's delays (above).
        Called after finish(), when every line of the log is read: the last turn is logged as
        the app ends."""
        self.assertTrue(process.stderr.closed, "the log is not read to its end before finish()")
        lines = process.lines()
        start = next((i for i, line in enumerate(lines) if LIVE_PAGE in line), None)
        self.assertIsNotNone(start, "the main window never showed its live page")
        turns = []
        for line in lines[start:]:
            if LONG_UI_TURN in line:
                turns.append([line])
            elif turns and STACK_FRAME.match(line):
                turns[-1].append(line)
        for turn in filter(display_servers_delay, turns):
            sys.stderr.write(f"--- not counted, the display server's delay: {turn[0]}\n")
        counted = [turn for turn in turns if not display_servers_delay(turn)]
        if counted:
            self.fail("\n\n".join("\n".join([turn[0], *map(named_frame, turn[1:])]) for turn in counted))

    def main_window(self, pid):
        """The app's main window: the first it made of those on screen (a dialog the page asks
        for, also named after the app, may have come up beside it)."""
        return min(wait_for(lambda: self.window_ids(pid), what="visible window"), key=int)

    def active_window(self):
        return subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()

    def minimize(self, window):
        """Minimizes `window` and waits until the window manager has moved the focus off it: a
        request to bring the window back that comes sooner races the manager's own focus
        change, which may then take the focus from the window just brought back."""
        subprocess.run(["xdotool", "windowminimize", "--sync", window], check=True)
        wait_for(lambda: self.active_window() != window, what="the focus to leave the minimized window")

    def window_ids(self, pid):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "^Vantle$"],
                             capture_output=True, text=True).stdout
        return out.split()

    def content_rect(self, pid):
        """(x, y, width, height) of the app's first window's content on the screen, or None while
        it shows none."""
        if COMPOSITOR == "sway":
            return sway.content_rect(pid)
        windows = self.window_ids(pid)
        if not windows:
            return None
        geometry = dict(line.split("=") for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", windows[0]], capture_output=True, text=True).stdout.split())
        return tuple(int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def close_window(self, title="Vantle"):
        # Through the window manager, as a user's click on the close button does.
        if COMPOSITOR == "sway":
            sway.close(f'title="^{title}$"')
        else:
            subprocess.run(["wmctrl", "-c", title], check=True)


def main():
    unittest.main(verbosity=2)
