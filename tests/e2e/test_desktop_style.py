"""The desktop's dark style reaches the pages: with the settings portal saying the desktop
prefers dark, the page's prefers-color-scheme is dark, and it follows the portal's change while
the app runs."""
import os
import subprocess
import threading

import harness
from harness import AppTestCase, wait_for

# Reports the colour scheme the page sees when it loads and whenever it changes.
PAGE = b"""<!doctype html><html><head><title>Vantle test app</title></head><body><script>
const dark = matchMedia('(prefers-color-scheme: dark)');
let reported = 0;
const report = () => fetch('/report?' + (++reported) + '-' + (dark.matches ? 'dark' : 'light'));
dark.addEventListener('change', report);
report();
</script></body></html>"""


class SettingsPortal:
    def __init__(self, bus_address, color_scheme):
        self.process = subprocess.Popen([os.environ["VANTLE_SETTINGS_PORTAL"], str(color_scheme)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus_address))
        self.lines = []
        threading.Thread(target=self._read, daemon=True).start()
        wait_for(lambda: "ready" in self.lines, what="the settings portal")

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))

    def set(self, color_scheme):
        self.process.stdin.write(f"set {color_scheme}\n")
        self.process.stdin.flush()
        wait_for(lambda: f"set {color_scheme}" in self.lines, what="the portal's change")

    def close(self):
        self.process.stdin.close()
        self.process.wait(10)
        self.process.stdout.close()


class DesktopStyleTest(AppTestCase):
    routes = {"/": lambda req: (200, {}, PAGE)}

    def reports(self):
        return [p[len("/report?"):] for p in self.server.paths() if p.startswith("/report?")]

    def test_the_page_follows_the_portals_colour_scheme_live(self):
        portal = SettingsPortal(self.bus.address, 1)
        self.addCleanup(portal.close)
        app = self.launch()
        self.wait_loaded(app)
        self.wait_for_line(app, "the desktop prefers the dark style (the settings portal)")
        # The page may have loaded before the portal's answer: its last report is what counts.
        wait_for(lambda: self.reports() and self.reports()[-1].endswith("-dark"), what=f"a dark page: {self.reports()}")
        seen = len(self.reports())
        portal.set(2)
        wait_for(lambda: len(self.reports()) > seen and self.reports()[-1].endswith("-light"),
                 what=f"the page to turn light: {self.reports()}")
        portal.set(1)
        wait_for(lambda: self.reports()[-1].endswith("-dark"), what=f"the page to turn dark again: {self.reports()}")
        self.close_window()
        self.assertEqual(app.finish(), 0)

    def test_without_a_portal_or_a_preference_the_page_is_light(self):
        app = self.launch()
        self.wait_loaded(app)
        wait_for(self.reports, what="the page's report")
        self.assertEqual(self.reports(), ["1-light"])
        self.close_window()
        self.assertEqual(app.finish(), 0)


if __name__ == "__main__":
    harness.main()
