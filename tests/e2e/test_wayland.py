"""The flows a user touches, under a Wayland compositor (headless sway, tests/e2e/isolated): the
window is known by its desktop entry's id, a link launched from a focused window and a click on
a notification bring the running window forward with the activation token the compositor gave
for the user's action (and without one they do not), and the window's size and fullscreen
state come back after a restart while its position, which the compositor keeps to itself, is
neither set nor stored. A maximized window's restart is test_wayland_maximized's."""
import json
import os
import subprocess
import threading

import harness
from harness import AppTestCase, wait_for
from helpers.notification_service import NotificationService
import sway
from sway import focused_pid, view_of

LAUNCHER = os.environ["VANTLE_LAUNCH_FROM_WINDOW"]


class WaylandTest(AppTestCase):
    def start(self):
        app = self.launch()
        self.wait_loaded(app)
        wait_for(lambda: view_of(app.pid), what="the app's window in the compositor's tree")
        return app

    def close(self, app):
        sway.close(f"pid={app.pid}")
        self.assertEqual(app.finish(), 0)

    def state_file(self):
        return os.path.join(self.home, "config", harness.IDENTIFIER, ".window-state.json")

    def saved(self):
        with open(self.state_file()) as f:
            return json.load(f)["main"]

    def navigations(self, app):
        return [l.split("navigating to deep link: ", 1)[1] for l in app.lines() if "navigating to deep link: " in l]

    def start_launcher(self, *args):
        """A window of its own that, at a key press, starts `args` as a desktop launches a link:
        the launch gets an activation token for that key press."""
        launcher = subprocess.Popen([LAUNCHER, *args], env=self.env(), stdout=subprocess.PIPE, text=True)
        self.addCleanup(launcher.wait)
        self.addCleanup(launcher.kill)
        launcher.said = []
        threading.Thread(target=lambda: launcher.said.extend(line.strip() for line in launcher.stdout),
                         daemon=True).start()
        wait_for(lambda: focused_pid() == launcher.pid, what="the launcher to have the focus")
        return launcher

    def press_a_key(self, launcher):
        subprocess.run(["wtype", "-k", "l"], env=self.env(), check=True)
        wait_for(lambda: "launched" in launcher.said or any(s.startswith("failed") for s in launcher.said),
                 what="the launch")
        self.assertIn("launched", launcher.said)

    def test_the_window_is_known_by_the_desktop_entrys_id(self):
        app = self.start()
        self.assertEqual(view_of(app.pid)["app_id"], harness.IDENTIFIER)
        self.close(app)

    def test_a_link_launched_from_a_focused_window_brings_the_running_window_forward(self):
        owner = self.start()
        launcher = self.start_launcher(harness.BINARY, "vantle://chat/c/4242")

        # A launch with no token hands over, and the compositor leaves the focus where it is.
        env = {k: v for k, v in self.env().items() if k not in ("XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID")}
        second = subprocess.run([harness.BINARY, "--flag", "vantle://chat/c/1"], env=env, capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(second.returncode, 0, second.stderr[-2000:])
        # With an argument before it, the link is followed only once the window was asked to come
        # forward: once its page has loaded, the compositor has had that request long since.
        self.wait_for_line(owner, f"window `main` finished loading {harness.ORIGIN}/c/1")
        self.assertEqual(focused_pid(), launcher.pid)

        self.press_a_key(launcher)
        wait_for(lambda: focused_pid() == owner.pid, what="the running window to come forward")
        wait_for(lambda: self.navigations(owner)[-1:] == [harness.ORIGIN + "/c/4242"], what="the link to be followed")
        self.assertIsNone(owner.poll())

    def test_a_notifications_click_brings_the_window_forward_only_with_the_services_activation_token(self):
        # The engine's service-worker notifications reach the window through the same click
        # handling (the app's notification service claims them), so the page's own stand for both.
        self.server.routes["/"] = lambda req: (200, {}, b"""<!doctype html><title>Vantle test app</title>
<script>new Notification('t', {body: 'b'});</script>""")
        notifications = NotificationService(self.bus.address)
        self.addCleanup(notifications.close)
        owner = self.start()
        wait_for(lambda: len(notifications.lines) == 2, what="the page's notification")
        clicks = lambda: sum("the page's notification was clicked" in l for l in owner.lines())
        # A notification service asks the compositor for a token the way a launch does: for its
        # own focused surface and the key press (or click) on it. The launcher's command only
        # prints the token its launch was given.
        launcher = self.start_launcher("sh", "-c", 'echo "token:${XDG_ACTIVATION_TOKEN:-$DESKTOP_STARTUP_ID}"')

        notifications.invoke(1, "default")
        wait_for(lambda: clicks() == 1, what="the click without a token")
        self.assertEqual(focused_pid(), launcher.pid)

        self.press_a_key(launcher)
        [token] = wait_for(lambda: [s.removeprefix("token:") for s in launcher.said if s.startswith("token:")],
                           what="the activation token")
        self.assertTrue(token)
        notifications.invoke(1, "default", token)
        wait_for(lambda: clicks() == 2, what="the click with a token")
        wait_for(lambda: focused_pid() == owner.pid, what="the window to come forward")

    def test_size_and_fullscreen_come_back_after_a_restart_and_the_position_is_left_as_it_was(self):
        # Saved by a session that could place the window.
        os.makedirs(os.path.dirname(self.state_file()))
        with open(self.state_file(), "w") as f:
            json.dump({"main": {"width": 1000, "height": 700, "x": 300, "y": 200, "prev_x": 310, "prev_y": 210,
                                "maximized": False, "visible": True, "decorated": True, "fullscreen": False}}, f)
        app = self.start()
        subprocess.run(["swaymsg", f"[pid={app.pid}]", "resize", "set", "1100", "760"], capture_output=True,
                       check=True)
        wait_for(lambda: view_of(app.pid)["window_rect"]["width"] != 1000, what="the resize")
        size = lambda: (view_of(app.pid)["window_rect"]["width"], view_of(app.pid)["window_rect"]["height"])
        resized = size()
        self.close(app)
        first = self.saved()
        self.assertEqual((first["width"], first["height"]), resized)
        self.assertEqual((first["x"], first["y"], first["prev_x"], first["prev_y"]), (300, 200, 310, 210))

        app = self.start()
        wait_for(lambda: size() == resized, what=f"the size after the restart, {resized}")
        subprocess.run(["swaymsg", f"[pid={app.pid}]", "fullscreen", "enable"], capture_output=True, check=True)
        wait_for(lambda: view_of(app.pid)["fullscreen_mode"] == 1, what="fullscreen")
        self.close(app)
        second = self.saved()
        self.assertTrue(second["fullscreen"])
        self.assertEqual((second["x"], second["y"], second["prev_x"], second["prev_y"]), (300, 200, 310, 210))

        app = self.start()
        wait_for(lambda: view_of(app.pid)["fullscreen_mode"] == 1, what="fullscreen after the restart")
        self.close(app)


if __name__ == "__main__":
    harness.main()
