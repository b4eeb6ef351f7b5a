"""What the benchmarks that run the app beside the bare GTK + WebKitGTK program share: the
test build's settings for the e2e harness, a started program whose standard error is read as
it comes, and the processes a program started."""
import os
import signal
import subprocess
import sys
import threading
import time

TIMEOUT = 90


def use_build(build):
    """Points the e2e harness at the program and settings of `build` (a tree configured with
    the `test` preset) and returns the harness module."""
    settings = {}
    for line in open(os.path.join(build, "CMakeCache.txt")):
        if "=" in line and not line.startswith(("#", "//")):
            key, value = line.rstrip("\n").split("=", 1)
            settings[key.split(":")[0]] = value
    os.environ.setdefault("VANTLE_BINARY", os.path.join(build, "src", "vantle-desktop"))
    os.environ.setdefault("VANTLE_WEB_ORIGIN", settings["VANTLE_WEB_ORIGIN"])
    os.environ.setdefault("VANTLE_IDENTIFIER", settings["VANTLE_IDENTIFIER"])
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
    import harness

    return harness


def bench_env(home, bus):
    """The environment of a measured program: its own home under `home`, the benchmark's bus."""
    return dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_CONFIG_HOME=f"{home}/config",
                XDG_CACHE_HOME=f"{home}/cache", DBUS_SESSION_BUS_ADDRESS=bus.address, VANTLE_LOG="debug",
                NO_AT_BRIDGE="1")


def with_app_renderer(env):
    """`env` with the renderer the app chooses on this machine (shell/runtime.cpp), for the bare
    program too: the engine's shared-memory path where no GPU render node can be opened, unless
    the environment chose already."""
    nodes = os.listdir("/dev/dri") if os.path.isdir("/dev/dri") else []
    if "WEBKIT_DISABLE_DMABUF_RENDERER" in env or any(
            node.startswith("renderD") and os.access(f"/dev/dri/{node}", os.R_OK | os.W_OK) for node in nodes):
        return env
    return dict(env, WEBKIT_DISABLE_DMABUF_RENDERER="1")


class Run:
    """One start of a program: its standard error read as it comes."""

    def __init__(self, command, env):
        self.start = time.monotonic()
        self.process = subprocess.Popen(command, env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
        self.lines = []  # (time since exec, line)
        self.changed = threading.Condition()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stderr:
            with self.changed:
                self.lines.append((time.monotonic() - self.start, line))
                self.changed.notify_all()

    def seen(self, fragment):
        """Waits for a line with `fragment`; the time since exec it came at."""
        with self.changed:
            found = self.changed.wait_for(
                lambda: next((t for t, line in self.lines if fragment in line), None), TIMEOUT)
        if found is None:
            raise SystemExit(f"{self.process.args[0]} never said {fragment!r}")
        return found

    def stop(self, gently=False):
        self.process.send_signal(signal.SIGTERM if gently else signal.SIGKILL)
        self.process.wait()


class Request(threading.Event):
    """A route of the benchmark's web server that records when the page asked for it."""

    at = 0.0

    def __call__(self, request):
        self.at = time.monotonic()
        self.set()
        return 204, {}, b""

    def waited(self, program):
        """Waits for the request; the time it came at."""
        if not self.wait(TIMEOUT):
            raise SystemExit(f"the page of {program} never asked for its report")
        return self.at


def tree(pid):
    """`pid` and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        found.append(todo.pop())
        todo += children.get(found[-1], [])
    return found
