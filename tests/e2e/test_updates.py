"""Updates the app finds by itself: once the page has loaded it asks the update endpoint, at
most once a day, and tells the user of an offer by a desktop notification and a bar in the
window; "Later" puts that version off; "Install and restart" downloads, verifies and installs
the package through pkexec (a pass-through spy here) and starts the installed program in this
instance's place. Packages are signed while the test runs, with the key this test build
trusts."""
import base64
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest

import harness
from harness import AppTestCase, wait_for
from helpers.notification_service import NotificationService

MANIFEST_PATH = harness.UPDATE_MANIFEST_PATH
PACKAGE_PATH = "/desktop/9.9.9/vantle-desktop_9.9.9_amd64.deb"
NOTES = "Faster start."
SIGNING_KEY = os.environ.get("VANTLE_UPDATE_SIGNING_KEY", "")
# What the test package installs: a marker, and nothing the app itself uses.
TEST_PACKAGE = "vantle-e2e-update"
MARKER = f"/usr/share/{TEST_PACKAGE}/marker"
BUS_NAME = f"{harness.IDENTIFIER}.SingleInstance"


def build_package(directory, version="9.9.9"):
    tree = os.path.join(directory, f"tree-{version}")
    os.makedirs(os.path.join(tree, "DEBIAN"))
    os.makedirs(os.path.dirname(tree + MARKER))
    with open(os.path.join(tree, "DEBIAN", "control"), "w") as f:
        f.write(f"Package: {TEST_PACKAGE}\nVersion: {version}\nArchitecture: all\n"
                "Maintainer: Tests <tests@example.invalid>\nDescription: installed by the update test\n")
    with open(tree + MARKER, "w") as f:
        f.write(f"{version}\n")
    deb = os.path.join(directory, f"update-{version}.deb")
    subprocess.run(["dpkg-deb", "--root-owner-group", "--build", tree, deb], check=True, capture_output=True)
    with open(deb, "rb") as f:
        return f.read()


def sign(directory, data):
    """The manifest's signature text for `data`: Base64 of minisign's signature file."""
    path = os.path.join(directory, "signed")
    with open(path, "wb") as f:
        f.write(data)
    subprocess.run(["minisign", "-S", "-s", SIGNING_KEY, "-m", path], check=True, capture_output=True)
    with open(path + ".minisig", "rb") as f:
        return base64.b64encode(f.read()).decode()


def package_installed():
    done = subprocess.run(["dpkg-query", "-W", "-f=${Status} ${Version}", TEST_PACKAGE], capture_output=True,
                          text=True)
    return done.stdout if done.returncode == 0 else ""


class UpdatesTestCase(AppTestCase):
    def setUp(self):
        super().setUp()
        self.notifications = NotificationService(self.bus.address)
        self.addCleanup(self.notifications.close)
        self.manifest = None  # None: the endpoint answers 204, no update
        self.package = b""
        self.server.routes[MANIFEST_PATH] = lambda req: (
            (204, {}, b"") if self.manifest is None
            else (200, {"Content-Type": "application/json"}, json.dumps(self.manifest).encode()))
        self.server.routes[PACKAGE_PATH] = lambda req: (200, {"Content-Type": "application/octet-stream"},
                                                        self.package)

    def offer(self, signature):
        self.manifest = {"version": "9.9.9", "notes": NOTES, "platforms": {
            "linux-x86_64-deb": {"url": harness.ORIGIN + PACKAGE_PATH, "signature": signature}}}

    def checks(self):
        return self.server.paths().count(MANIFEST_PATH)

    def notified(self, count):
        """The first `count` notifications the service was asked to show."""
        wait_for(lambda: len(self.notifications.lines) > count, what=f"{count} notifications")
        return self.notifications.lines[1:count + 1]

    def quit(self, app):
        self.close_window()
        self.assertEqual(app.finish(), 0)

    def record_path(self):
        return os.path.join(self.home, "config", harness.IDENTIFIER, "updates.json")

    def day_passes(self):
        """Moves the last check a day and a bit into the past."""
        with open(self.record_path()) as f:
            record = json.load(f)
        record["last_check"] -= 25 * 3600
        with open(self.record_path(), "w") as f:
            json.dump(record, f)


class AnnouncementTest(UpdatesTestCase):
    def test_offers_are_announced_once_a_day_and_later_puts_one_off(self):
        # No update: nothing is told.
        app = self.launch()
        self.wait_for_line(app, "no update available")
        self.quit(app)
        self.assertEqual(self.checks(), 1)

        # The same day the endpoint is not asked again.
        app = self.launch()
        self.wait_for_line(app, "no update check due before")
        self.quit(app)
        self.assertEqual(self.checks(), 1)

        # A day later a newer version is offered: a notification names it with the choice, and
        # the window's bar shows it.
        self.day_passes()
        self.offer("unused")
        app = self.launch()
        self.assertEqual(self.notified(1), [
            f"notify 1 Vantle|{harness.IDENTIFIER}|Vantle 9.9.9 is available|{NOTES}|"
            "install,Install and restart,later,Later"])
        self.wait_for_line(app, 'shows the notice "Vantle 9.9.9 is available"')
        self.notifications.invoke(1, "later")
        self.wait_for_line(app, "hides its notice")
        self.quit(app)
        self.assert_no_long_ui_turn(app)

        # Another day later the endpoint is asked, and the version stays put off.
        self.day_passes()
        app = self.launch()
        self.wait_for_line(app, "update 9.9.9 is not announced: it was put off until ")
        self.quit(app)
        self.assertEqual(self.checks(), 3)
        self.assertEqual(len(self.notifications.lines), 2)  # "ready" and the one announcement
        self.assertFalse([l for l in app.lines() if "shows the notice" in l])


    def test_a_failed_check_is_not_repeated_at_the_next_start(self):
        self.server.routes[MANIFEST_PATH] = lambda req: (500, {}, b"")
        app = self.launch()
        self.wait_for_line(app, "the update check failed: Could not fetch a valid release JSON from the remote; "
                                "the next one is due at ")
        self.quit(app)
        app = self.launch()
        self.wait_for_line(app, "no update check due before")
        self.quit(app)
        self.assertEqual(self.checks(), 1)


class PolicyTest(AppTestCase):
    """The system-wide policy file (a test build reads it from VANTLE_TEST_POLICY_FILE)."""

    def test_the_policy_keeps_the_app_from_asking_and_an_unreadable_one_is_ignored(self):
        policy = os.path.join(self.home, "policy.json")
        for text, asks, line in (('{"automatic_update_checks": false}', False, "automatic update checks are off"),
                                 ('{"automatic_update_checks": "no"}', True, "ignoring the update policy in")):
            with self.subTest(policy=text):
                with open(policy, "w") as f:
                    f.write(text)
                shutil.rmtree(os.path.join(self.home, "config"), ignore_errors=True)  # no record of a check
                before = self.server.paths().count(MANIFEST_PATH)
                app = self.launch(env=self.env(VANTLE_TEST_POLICY_FILE=policy))
                self.wait_loaded(app)
                self.wait_for_line(app, line)
                if asks:
                    self.wait_for_line(app, "no update available")
                self.close_window()
                self.assertEqual(app.finish(), 0)
                # Read once the app has ended: a check it made would be counted.
                self.assertEqual(self.server.paths().count(MANIFEST_PATH) - before, 1 if asks else 0)


class InstallTest(UpdatesTestCase):
    def setUp(self):
        super().setUp()
        if not SIGNING_KEY:
            self.skipTest("this build trusts no test signing key (VANTLE_TEST_SIGNING_KEY)")
        self.work = tempfile.mkdtemp(prefix="vantle-e2e-update-", dir=self.home)
        self.package = build_package(self.work)
        self.tmp = os.path.join(self.work, "tmp")
        os.makedirs(self.tmp)
        spies = os.path.join(self.work, "spies")
        os.makedirs(spies)
        self.pkexec_calls = os.path.join(self.work, "pkexec-calls")
        with open(os.path.join(spies, "pkexec"), "w") as f:
            f.write(f'#!/bin/sh\necho "$*" >> "{self.pkexec_calls}"\nexec "$@"\n')
        os.chmod(os.path.join(spies, "pkexec"), 0o755)
        self.app_env = self.env(PATH=spies + ":" + os.environ["PATH"], TMPDIR=self.tmp)

    def start_and_install(self):
        app = self.launch(env=self.app_env)
        self.notified(1)
        self.notifications.invoke(1, "install")
        return app

    def test_a_package_whose_signature_does_not_match_is_not_installed(self):
        self.offer(sign(self.work, self.package + b"changed"))
        app = self.start_and_install()
        self.wait_for_line(app, 'shows the notice "Vantle 9.9.9 could not be installed: '
                                'The signature verification failed"')
        self.quit(app)
        self.assertFalse(os.path.exists(self.pkexec_calls))
        self.assertEqual(package_installed(), "")
        self.assertEqual(os.listdir(self.tmp), [])

    def test_an_older_signed_package_offered_as_newer_is_not_installed(self):
        # A genuine package of an older release, with its genuine signature, offered as 9.9.9.
        self.package = build_package(self.work, "0.1.0")
        self.offer(sign(self.work, self.package))
        app = self.start_and_install()
        self.wait_for_line(app, 'shows the notice "Vantle 9.9.9 could not be installed: '
                                'the package is version 0.1.0, not the offered 9.9.9"')
        self.quit(app)
        self.assertFalse(os.path.exists(self.pkexec_calls))
        self.assertEqual(package_installed(), "")
        self.assertEqual(os.listdir(self.tmp), [])

    @unittest.skipUnless(os.geteuid() == 0, "installing a package needs root")
    def test_install_and_restart_installs_the_package_and_starts_the_program_anew(self):
        self.offer(sign(self.work, self.package))
        self.addCleanup(lambda: package_installed() and subprocess.run(["dpkg", "--purge", TEST_PACKAGE],
                                                                       check=True, capture_output=True))
        app = self.start_and_install()
        self.wait_for_line(app, 'shows the notice "Downloading Vantle 9.9.9…"')
        self.wait_for_line(app, 'shows the notice "Vantle 9.9.9 is installed"')
        self.assertEqual(self.notified(2)[1],
                         f"notify 2 Vantle|{harness.IDENTIFIER}|Vantle 9.9.9 is installed|"
                         "Restart Vantle to start using it.|restart,Restart now,later,Later")
        self.assertEqual(package_installed(), "install ok installed 9.9.9")
        with open(self.pkexec_calls) as f:
            self.assertRegex(f.read(), rf"^dpkg -i {re.escape(self.tmp)}/vantle_deb_update\w{{6}}/package\.deb\n$")
        self.assertEqual(os.listdir(self.tmp), [])

        loads = self.server.paths().count("/")
        self.notifications.invoke(2, "restart")
        self.assertEqual(app.finish(), 0)
        self.assertTrue(os.path.exists(os.path.join(self.home, "config", harness.IDENTIFIER, ".window-state.json")))
        # The program this instance was launched as starts in its place, takes the bus name
        # the old one gave back, and loads the start page.
        successor = wait_for(self.bus_name_owner, what="a new instance on the bus")
        self.addCleanup(self.end_process, successor)
        self.assertNotEqual(successor, app.pid)
        self.assertEqual(os.path.realpath(f"/proc/{successor}/exe"), os.path.realpath(harness.BINARY))
        wait_for(lambda: self.server.paths().count("/") > loads, what="the new instance's start page")

    def bus_name_owner(self):
        done = subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
             "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", BUS_NAME],
            env=self.env(), capture_output=True, text=True)
        found = re.match(r"\(uint32 (\d+),\)", done.stdout)
        return int(found.group(1)) if found else None

    def end_process(self, pid):
        """Ends the instance the app started. It is not this test's child: its end shows as
        its bus name going away."""
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            return
        wait_for(lambda: self.bus_name_owner() is None, what="the new instance to end")


if __name__ == "__main__":
    harness.main()
