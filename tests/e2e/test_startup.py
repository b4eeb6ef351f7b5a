"""Start-up, the main window, persistence of web data, and the exit paths."""
import os
import re
import shutil
import subprocess
import tempfile

import harness
from harness import AppTestCase, wait_for


def xwininfo(window_id):
    out = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True, check=True).stdout
    return {k: int(v) for k, v in re.findall(r"^\s*(Width|Height):\s*(\d+)", out, re.M)}


class StartupTest(AppTestCase):
    routes = {
        "/": lambda req: (200, {} if "vantle_session=" in req.headers.get("Cookie", "")
                          else {"Set-Cookie": "vantle_session=abc; Max-Age=86400; Path=/"}, harness.START_PAGE),
    }

    def test_window_maps_loads_start_page_and_closes_with_status_0(self):
        app = self.launch()
        self.wait_loaded(app)
        self.assertIn("/", self.server.paths())
        [window] = wait_for(lambda: self.window_ids(app.pid), what="visible window")
        self.assertEqual(xwininfo(window), {"Width": 1400, "Height": 900})
        # The configured minimum holds where the screen has room for it.
        hints = subprocess.run(["xprop", "-id", window, "WM_NORMAL_HINTS"], capture_output=True, text=True).stdout
        self.assertIn("program specified minimum size: 1024 by 700", hints)
        # Named after the desktop entry, so that docks tie the window to it.
        wm_class = subprocess.run(["xprop", "-id", window, "WM_CLASS"], capture_output=True, text=True).stdout
        self.assertEqual(wm_class.split("=", 1)[1].strip(), f'"{harness.IDENTIFIER}", "{harness.IDENTIFIER}"')
        self.close_window()
        # The tray icon must not keep the process alive.
        self.assertEqual(app.finish(), 0)

    def test_cookies_survive_a_restart(self):
        first = self.launch()
        self.wait_loaded(first)
        self.close_window()
        self.assertEqual(first.finish(), 0)
        second = self.launch()
        self.wait_loaded(second)
        cookies = [h.get("Cookie", "") for p, h in self.server.requests if p == "/"]
        self.assertNotIn("vantle_session=abc", cookies[0])
        self.assertIn("vantle_session=abc", cookies[-1])
        # In the folder named after the program file, where it has always been.
        self.assertTrue(os.path.exists(os.path.join(self.home, "data", "vantle-desktop", "cookies.sqlite")))
        self.close_window()
        self.assertEqual(second.finish(), 0)


class NoIndicatorLibraryTest(AppTestCase):
    def test_exits_101_before_any_window(self):
        if os.geteuid() != 0 or not harness.shutil.which("unshare"):
            self.skipTest("hiding the system library needs root and unshare")
        libraries = subprocess.run(["sh", "-c", "ls /usr/lib/*/lib*appindicator3.so*"],
                                   capture_output=True, text=True).stdout.split()
        # A private mount namespace in which every indicator library reads as an empty file.
        hide = "; ".join(f"mount --bind /dev/null {lib}" for lib in libraries)
        script = f'{hide}; exec "$0"'
        result = subprocess.run(["unshare", "-m", "sh", "-c", script, harness.BINARY], env=self.env(),
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 101, result.stderr)
        self.assertIn("Failed to load ayatana-appindicator3 or appindicator3 dynamic library", result.stderr)
        self.assertNotIn("finished loading", result.stderr)
        self.assertNotIn("/", self.server.paths())


class NoDisplayTest(AppTestCase):
    def test_a_display_that_cannot_be_opened_is_named_in_one_line(self):
        environment = {k: v for k, v in self.env().items() if k not in ("VANTLE_LOG", "WAYLAND_DISPLAY")}
        for display, report in ((":7357", "cannot open display :7357"),
                                (None, "cannot open a display: neither WAYLAND_DISPLAY nor DISPLAY is set")):
            with self.subTest(display=display):
                env = dict(environment, DISPLAY=display) if display else {k: v for k, v in environment.items()
                                                                          if k != "DISPLAY"}
                result = subprocess.run([harness.BINARY], env=env, capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, 101, result.stderr)
                # One line: the thread and what a person can act on, nothing of the build tree.
                self.assertRegex(result.stderr, rf"^thread '[^'/]+' panicked: {re.escape(report)}\n\Z")


class BuildSettingsTest(AppTestCase):
    def test_bad_settings_fail_at_configure_time_naming_the_setting(self):
        source = os.environ["VANTLE_SOURCE_DIR"]
        for setting, value in (("VANTLE_WEB_ORIGIN", "http://example.com"),
                               ("VANTLE_WEB_ORIGIN", "https://app.example.com/"),
                               ("VANTLE_IDENTIFIER", "desktop"),
                               ("VANTLE_UPDATER_PUBKEY", "RWQ=")):
            with self.subTest(setting=setting, value=value), tempfile.TemporaryDirectory() as build:
                result = subprocess.run(["cmake", "-S", source, "-B", build, f"-D{setting}={value}"],
                                        capture_output=True, text=True)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(setting, result.stderr)


class UnusableFilesTest(AppTestCase):
    """Whatever sits where the app keeps its files, it starts with its defaults, and what was
    there is kept under another name rather than replaced."""

    def test_starts_past_a_fifo_a_device_link_a_huge_file_and_a_directory(self):
        def nesting(path):
            with open(path, "wb") as f:
                f.write(b"[" * (50 * 1024 * 1024))

        config = os.path.join(self.home, "config", harness.IDENTIFIER)
        files = {"preferences": os.path.join(config, "preferences.json"),
                 "window state": os.path.join(config, ".window-state.json")}
        for what, make, reason in (("FIFO", os.mkfifo, "not a regular file"),
                                   ("link to /dev/zero", lambda path: os.symlink("/dev/zero", path),
                                    "not a regular file"),
                                   ("50 MiB of [", nesting, "larger than 1 MiB"),
                                   ("directory", os.mkdir, "not a regular file")):
            with self.subTest(what):
                shutil.rmtree(config, ignore_errors=True)
                os.makedirs(config)
                for path in files.values():
                    make(path)
                app = self.launch()
                self.wait_loaded(app)
                for name, path in files.items():
                    refusal = f"ignoring the {name} in {path}: {reason}; kept as {path}.rejected"
                    self.assertEqual(sum(refusal in line for line in app.lines()), 1, app.lines())
                self.close_window()
                self.assertEqual(app.finish(), 0)
                # The window state written at exit took the old one's place, not its contents.
                with open(files["window state"]) as f:
                    self.assertIn('"main"', f.read())
                for path in files.values():
                    self.assertTrue(os.path.lexists(path + ".rejected"), path)
                if what == "50 MiB of [":
                    self.assertEqual(os.path.getsize(files["preferences"] + ".rejected"), 50 * 1024 * 1024)


if __name__ == "__main__":
    harness.main()
