"""A launch that meets an instance which cannot answer yet or is on its way out: one that is
still starting keeps the launch's link and follows it once it can, and the launch ends with
status 0; one that is ending has written its window state before the next launch can start
and read it."""
import json
import os
import re
import signal
import subprocess
import threading

import harness
from harness import AppTestCase, wait_for
from test_window_state import geometry


class OwnerWatch:
    """Reports the single-instance name's changes of owner, as the bus announces them."""

    def __init__(self, address):
        self.released = threading.Event()
        self.process = subprocess.Popen(
            ["dbus-monitor", "--address", address,
             f"type='signal',member='NameOwnerChanged',arg0='{harness.IDENTIFIER}.SingleInstance'"],
            stdout=subprocess.PIPE, text=True)
        self.owners = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        strings = []
        for line in self.process.stdout:
            if "member=NameOwnerChanged" in line:
                strings = []
            elif (found := re.match(r'\s*string "(.*)"', line)) is not None:
                strings.append(found.group(1))
                if len(strings) == 3:
                    self.owners.append(strings[2])
                    if strings[2] == "":
                        self.released.set()

    def close(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()


class InstanceHandOverTest(AppTestCase):
    def navigations(self, app):
        return [l.split("navigating to deep link: ", 1)[1] for l in app.lines() if "navigating to deep link: " in l]

    def test_a_launch_that_a_stopped_instance_cannot_answer_ends_with_status_0_and_its_link_is_followed(self):
        owner = self.launch()
        self.wait_loaded(owner)
        # A stopped instance answers nothing, as one that is still starting answers nothing yet.
        owner.send_signal(signal.SIGSTOP)
        try:
            late = self.launch("vantle://x/late")
            self.assertEqual(late.finish(), 0, late.lines()[-10:])
        finally:
            owner.send_signal(signal.SIGCONT)
        wait_for(lambda: harness.ORIGIN + "/late" in self.navigations(owner), what="the waiting link to be followed")
        self.assertFalse([l for l in late.lines() if "window `main`" in l], "the launch started an app of its own")
        self.close_window()
        self.assertEqual(owner.finish(), 0)

    def test_a_launch_during_the_exit_reads_the_window_state_the_ending_instance_wrote(self):
        watch = OwnerWatch(self.bus.address)
        self.addCleanup(watch.close)
        first = self.launch()
        [window] = wait_for(lambda: self.window_ids(first.pid), what="visible window")
        self.wait_loaded(first)
        subprocess.run(["wmctrl", "-i", "-r", window, "-e", "0,260,180,1100,760"], check=True)
        wait_for(lambda: geometry(window) == (260, 180, 1100, 760), what=f"the moved window, at {geometry(window)}")
        self.close_window()
        # The moment the name is free the next launch may start: the ending instance is held
        # there, before it has finished, and the launch must find the state already written.
        self.assertTrue(watch.released.wait(90), "the name was never given up")
        if first.poll() is None:
            first.send_signal(signal.SIGSTOP)
        try:
            state = json.loads(open(os.path.join(self.home, "config", harness.IDENTIFIER,
                                                 ".window-state.json")).read())["main"]
            self.assertEqual((state["x"], state["y"], state["width"], state["height"]), (260, 180, 1100, 760))
            second = self.launch()
            [reopened] = wait_for(lambda: self.window_ids(second.pid), what="the next instance's window")
            wait_for(lambda: geometry(reopened) == (260, 180, 1100, 760),
                     what=f"the written place, have {geometry(reopened)}")
        finally:
            if first.poll() is None:
                first.send_signal(signal.SIGCONT)
        self.assertEqual(first.finish(), 0)
        self.close_window()
        self.assertEqual(second.finish(), 0)


if __name__ == "__main__":
    harness.main()
