"""The headline path: scheme registration with the real desktop tools, and `vantle://` links
handed from a second launch to the running window over the session bus."""
import os
import stat
import subprocess
import threading

import harness
from harness import AppTestCase, wait_for

ENTRY = "vantle-desktop-handler.desktop"


class RegistrationTest(AppTestCase):
    def entry_path(self):
        return os.path.join(self.home, "data", "applications", ENTRY)

    def start_and_close(self, **env):
        app = self.launch(env=self.env(**env))
        self.wait_loaded(app)
        self.close_window()
        self.assertEqual(app.finish(), 0)
        return app

    def test_start_registers_the_scheme_and_rewrites_nothing_when_unchanged(self):
        self.start_and_close()
        with open(self.entry_path()) as f:
            self.assertEqual(f.read(), "[Desktop Entry]\nType=Application\nName=Vantle\n"
                             f'Exec="{harness.BINARY}" %u\nTerminal=false\n'
                             "MimeType=x-scheme-handler/vantle\nNoDisplay=true\n")
        query = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/vantle"],
                               env=self.env(), capture_output=True, text=True)
        self.assertEqual(query.stdout.strip(), ENTRY)
        before = os.stat(self.entry_path()).st_mtime_ns
        self.start_and_close()
        self.assertEqual(os.stat(self.entry_path()).st_mtime_ns, before)

    def test_entry_without_mime_type_gets_the_scheme_with_a_semicolon(self):
        os.makedirs(os.path.dirname(self.entry_path()))
        with open(self.entry_path(), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Vantle\n")
        self.start_and_close()
        with open(self.entry_path()) as f:
            text = f.read()
        self.assertIn("MimeType=x-scheme-handler/vantle;\n", text)
        self.assertTrue(text.rstrip("\n").endswith(f'Exec="{harness.BINARY}" %u'))

    def test_unwritable_applications_dir_warns_and_the_window_still_opens(self):
        if os.geteuid() == 0:
            # root ignores permission bits: make "applications" a file instead.
            os.makedirs(os.path.join(self.home, "data"))
            open(os.path.join(self.home, "data", "applications"), "w").close()
        else:
            os.makedirs(os.path.join(self.home, "data", "applications"))
            os.chmod(os.path.join(self.home, "data", "applications"), stat.S_IRUSR | stat.S_IXUSR)
        app = self.start_and_close()
        self.assertTrue(any("deep-link register_all failed: " in l for l in app.lines()), app.lines()[-10:])


class HandOverTest(AppTestCase):
    def start_owner(self, *args):
        owner = self.launch(*args)
        self.wait_loaded(owner)
        window = self.main_window(owner.pid)
        return owner, window

    def hand_over(self, *args, env=None):
        second = subprocess.run([harness.BINARY, *args], env=env or self.env(), capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(second.returncode, 0, second.stderr[-2000:])
        self.assertNotIn("finished loading", second.stderr)  # no window of its own
        return second

    def navigations(self, owner):
        return [l.split("navigating to deep link: ", 1)[1] for l in owner.lines() if "navigating to deep link: " in l]

    def test_first_launch_link_is_the_first_page_in_place_of_the_start_page(self):
        owner, _ = self.start_owner("vantle://x/p")
        self.close_window()
        self.assertEqual(owner.finish(), 0)
        # Read once the app has ended: nothing can come after.
        self.assertEqual(self.navigations(owner), [harness.ORIGIN + "/p"])
        pages = [p for p in self.server.paths() if p != harness.UPDATE_MANIFEST_PATH]
        self.assertEqual(pages, ["/p"])

    def test_link_from_second_launch_lands_in_the_running_window(self):
        owner, window = self.start_owner()
        self.minimize(window)
        self.hand_over("vantle://chat/c/42?ref=mail#top")
        target = harness.ORIGIN + "/c/42?ref=mail"
        # The link event and the hand-over's own step both take it; it loads once.
        wait_for(lambda: self.navigations(owner) == [target], what="the navigation")
        wait_for(lambda: "/c/42?ref=mail" in self.server.paths(), what="the server to see the page")
        wait_for(lambda: self.active_window() == window, what="the window to be focused")
        self.assertTrue(any('second instance launched with args=["' in l and 'vantle://chat/c/42?ref=mail#top"]' in l
                            for l in owner.lines()))
        self.assertIsNone(owner.poll())

    def test_argument_forms(self):
        owner, _ = self.start_owner()
        forms = [
            ["--flag", "vantle://x/flag"],  # no event, direct step only
            ["VANTLE://x/upper"],           # event only
            [],                             # show and focus only
        ]
        for args in forms:
            self.hand_over(*args)
        # A plain link last, which takes both roads and loads once: the owner serves hand-overs in
        # order, so once its navigation is logged, whatever the forms before it did is logged too.
        self.hand_over("vantle://x/end")
        end = harness.ORIGIN + "/end"
        wait_for(lambda: self.navigations(owner)[-1:] == [end], what="the last hand-over's navigation")
        self.assertEqual(self.navigations(owner), [harness.ORIGIN + "/flag", harness.ORIGIN + "/upper", end])

    def test_many_second_launches_in_a_row_and_at_once(self):
        owner, _ = self.start_owner()
        for i in range(50):
            self.hand_over(f"vantle://x/row/{i}")
        errors = []

        def launch(i):
            try:
                self.hand_over(f"vantle://x/burst/{i}")
            except AssertionError as error:
                errors.append(error)

        threads = [threading.Thread(target=launch, args=(i,)) for i in range(10)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])
        expected = {f"/row/{i}" for i in range(50)} | {f"/burst/{i}" for i in range(10)}
        wait_for(lambda: {harness.ORIGIN + p for p in expected} <= set(self.navigations(owner)),
                 what="every link to be navigated")
        self.assertIsNone(owner.poll())
        self.close_window()
        self.assertEqual(owner.finish(), 0)
        self.assert_no_long_ui_turn(owner)

    def test_without_a_session_bus_both_launches_run(self):
        env = self.env(DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/bus")
        first = self.launch(env=env)
        self.wait_loaded(first)
        second = self.launch(env=env)
        self.wait_loaded(second)
        self.assertIsNone(first.poll())
        self.assertIsNone(second.poll())

    def test_malformed_calls_get_dbus_errors(self):
        owner, _ = self.start_owner()
        name = harness.IDENTIFIER + ".SingleInstance"
        path = "/" + name.replace(".", "/").replace("-", "_")
        # dbus-send checks nothing against the introspection data, so the owner sees the call as sent.
        for method, args in (("org.SingleInstance.DBus.ExecuteCallback", ["string:just a string"]),
                             ("org.SingleInstance.DBus.Other", ["array:string:a", "string:/"])):
            with self.subTest(method=method):
                call = subprocess.run(["dbus-send", "--session", "--print-reply", f"--dest={name}", path, method,
                                       *args], env=self.env(), capture_output=True, text=True)
                self.assertNotEqual(call.returncode, 0)
                self.assertIn("org.freedesktop.DBus.Error", call.stderr)
        self.assertFalse(any("second instance launched" in l for l in owner.lines()))


if __name__ == "__main__":
    harness.main()
