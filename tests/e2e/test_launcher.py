"""The launcher in front of the application: a later launch hands over without loading GTK or
WebKit, the application library is found beside the real executable, and two first launches
at once end with one window that follows the other launch's link."""
import os
import shutil
import subprocess

import harness
from harness import AppTestCase, wait_for

ENGINE_LIBRARIES = ("libgtk-3", "libgdk-3", "libwebkit2gtk", "libjavascriptcoregtk")


class LauncherTest(AppTestCase):
    def navigations(self, owner):
        return [l.split("navigating to deep link: ", 1)[1] for l in owner.lines() if "navigating to deep link: " in l]

    def start_owner(self):
        owner = self.launch()
        self.wait_loaded(owner)
        return owner

    def visible_windows(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vantle$"],
                             capture_output=True, text=True).stdout
        return out.split()

    def test_a_later_launch_loads_no_gtk_or_webkit_library(self):
        owner = self.start_owner()
        second = subprocess.run([harness.BINARY, "vantle://x/light"], env=self.env(LD_DEBUG="files"),
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(second.returncode, 0, second.stderr[-2000:])
        loaded = [l for l in second.stderr.splitlines() if "file=" in l]
        self.assertTrue(any("libgio-2.0" in l for l in loaded), loaded)  # the trace saw the launch's libraries
        self.assertEqual([l for l in loaded if any(name in l for name in ENGINE_LIBRARIES)], [])
        wait_for(lambda: harness.ORIGIN + "/light" in self.navigations(owner), what="the link to be followed")

    def test_the_launcher_alone_hands_over_and_without_its_library_fails_at_start(self):
        lone = os.path.join(self.home, "bin", "vantle-desktop")
        os.makedirs(os.path.dirname(lone))
        shutil.copy2(harness.BINARY, lone)
        owner = self.start_owner()
        handed = subprocess.run([lone, "vantle://x/lone"], env=self.env(), capture_output=True, text=True, timeout=60)
        self.assertEqual(handed.returncode, 0, handed.stderr[-2000:])
        wait_for(lambda: harness.ORIGIN + "/lone" in self.navigations(owner), what="the link to be followed")

        self.close_window()
        self.assertEqual(owner.finish(), 0)
        started = subprocess.run([lone], env=self.env(), capture_output=True, text=True, timeout=60)
        self.assertEqual(started.returncode, 101)
        self.assertRegex(started.stderr, r"thread '[^']+' panicked: cannot load the application: ")

    def test_a_launch_through_a_symlink_finds_the_library_beside_the_real_executable(self):
        link = os.path.join(self.home, "vantle-desktop")
        os.symlink(harness.BINARY, link)
        app = self.launch(binary=link)
        self.wait_loaded(app)
        self.close_window()
        self.assertEqual(app.finish(), 0)

    def test_two_first_launches_at_once_end_with_one_window_following_the_other_link(self):
        for i in range(3):
            with self.subTest(round=i):
                launches = {f"/race/{i}/a": self.launch(f"vantle://x/race/{i}/a"),
                            f"/race/{i}/b": self.launch(f"vantle://x/race/{i}/b")}
                [(handed_path, handed)] = wait_for(
                    lambda: [(p, l) for p, l in launches.items() if l.poll() is not None], what="one launch to end")
                self.assertEqual(handed.finish(), 0, handed.lines()[-10:])
                [(own_path, owner)] = [(p, l) for p, l in launches.items() if l is not handed]
                self.wait_loaded(owner)
                # The owner's own link is its first page; the handed-over one is followed after it.
                wait_for(lambda: harness.ORIGIN + handed_path in self.navigations(owner),
                         what="the other launch's link to be followed")
                self.assertEqual(self.navigations(owner)[0], harness.ORIGIN + own_path)
                self.assertEqual(self.navigations(owner).count(harness.ORIGIN + own_path), 1)
                self.assertEqual(len(wait_for(self.visible_windows, what="a visible window")), 1)
                self.close_window()
                self.assertEqual(owner.finish(), 0)


class OptionsTest(AppTestCase):
    """--help and --version are answered by the launcher alone: no window, no hand-over."""

    def ask(self, option):
        return subprocess.run([harness.BINARY, option], env=self.env(), capture_output=True, text=True, timeout=60)

    def answers(self):
        version = f"vantle-desktop {os.environ['VANTLE_VERSION']}\n"
        for option, expected in (("--version", lambda out: out == version), ("-V", lambda out: out == version),
                                 ("--help", lambda out: out.startswith("Usage: vantle-desktop [LINK]\n")),
                                 ("-h", lambda out: "-V, --version" in out)):
            with self.subTest(option=option):
                answer = self.ask(option)
                self.assertEqual(answer.returncode, 0, answer.stderr)
                self.assertTrue(expected(answer.stdout), answer.stdout)
                self.assertEqual(answer.stderr, "")  # not even a log line: the application never started

    def test_options_are_answered_without_a_running_instance(self):
        self.answers()
        self.assertEqual(self.server.paths(), [])

    def test_options_are_answered_beside_a_running_instance_that_sees_no_hand_over(self):
        owner = self.launch()
        self.wait_loaded(owner)
        self.answers()
        # A real hand-over after the questions: its line is the first and only one.
        subprocess.run([harness.BINARY, "vantle://x/after"], env=self.env(), check=True, timeout=60)
        self.wait_for_line(owner, "navigating to deep link: " + harness.ORIGIN + "/after")
        handed = [l for l in owner.lines() if "second instance launched" in l]
        self.assertEqual(len(handed), 1, handed)
        self.assertIn('"vantle://x/after"', handed[0])
        self.close_window()
        self.assertEqual(owner.finish(), 0)


if __name__ == "__main__":
    harness.main()
