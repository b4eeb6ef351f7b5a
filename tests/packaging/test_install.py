"""The release's .deb installed as a user installs it (apt-get, as root): the program starts
from /usr/bin under Xvfb against the loopback origin, the desktop knows the installed entry
as the scheme's handler, `xdg-open vantle://...` reaches the running window; purged, it
leaves nothing in /usr. Also the AppDir's AppRun starting the program where it lies."""
import os
import subprocess
import sys
import unittest

import packaging_env as release

sys.path.insert(0, os.path.join(release.SOURCE, "tests", "e2e"))
import harness  # noqa: E402
from harness import AppTestCase, wait_for  # noqa: E402

ENTRY = f"{release.IDENTIFIER}.desktop"
# Caches the desktop's package triggers rebuild when any package adds or removes entries or
# icons; they belong to the system, not to this package.
TRIGGER_CACHES = {"mimeinfo.cache", "icon-theme.cache"}
# Set by desktop sessions; the test names the desktop where it matters, whatever session it
# runs in.
DESKTOP_VARIABLES = ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID")


def installed_paths():
    done = subprocess.run(["dpkg-query", "-L", "vantle-desktop"], capture_output=True, text=True)
    return [p for p in done.stdout.splitlines() if p.startswith("/usr/")] if done.returncode == 0 else []


def listing(directories):
    return {d: set(os.listdir(d)) - TRIGGER_CACHES if os.path.isdir(d) else None for d in directories}


def purge():
    subprocess.run(["apt-get", "purge", "-y", "-q", "vantle-desktop"], check=True, capture_output=True,
                   env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


class InstalledPackageTest(AppTestCase):
    def env(self, **extra):
        values = super().env()
        for name in DESKTOP_VARIABLES:
            values.pop(name, None)
        values.update(extra)
        return values

    def test_appdir_runs_the_program_where_it_lies(self):
        app = self.launch(binary=os.path.join(release.packages()["appdir"], "AppRun"))
        self.wait_loaded(app)
        self.close_window()
        self.assertEqual(app.finish(), 0)

    @unittest.skipUnless(release.is_root(), "installing a package needs root")
    def test_installed_program_takes_links_and_purging_leaves_nothing(self):
        if installed_paths():
            purge()
        contents = subprocess.run(["dpkg-deb", "-c", release.packages()["deb"]], capture_output=True, text=True,
                                  check=True).stdout.split()
        files = [p.lstrip(".") for p in contents if p.startswith("./usr/") and not p.endswith("/")]
        # Every directory the package puts something in, up to /usr: what they hold before
        # the install is what they hold after the purge.
        ancestors = {a for f in files for a in self.ancestors(os.path.dirname(f))}
        before = listing(ancestors)

        subprocess.run(["apt-get", "install", "-y", "-q", "--no-install-recommends", release.packages()["deb"]],
                       check=True, capture_output=True, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        self.addCleanup(lambda: installed_paths() and purge())
        self.assertTrue(os.path.isfile(f"/usr/share/applications/{ENTRY}"))

        # Before the first start, the system's entry is the handler of the scheme.
        query = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/vantle"], env=self.env(),
                               capture_output=True, text=True)
        self.assertEqual(query.stdout.strip(), ENTRY)

        owner = self.launch()
        self.wait_loaded(owner)
        [window] = wait_for(lambda: self.window_ids(owner.pid), what="visible window")
        self.assertIn(f'"{self.entry_key("StartupWMClass")}"', subprocess.run(
            ["xprop", "-id", window, "WM_CLASS"], capture_output=True, text=True, check=True).stdout)

        # The running program has made its own handler entry the user's default; its Exec
        # quotes the path, which the generic xdg-open of xdg-utils 1.1.3 cannot run (it
        # takes the quotes for part of the name). Desktops open links through their own
        # launcher instead: GNOME's, gio, here.
        opened = subprocess.run(["xdg-open", "vantle://x/p"], env=self.env(XDG_CURRENT_DESKTOP="GNOME"),
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(opened.returncode, 0, opened.stderr)
        target = harness.ORIGIN + "/p"
        wait_for(lambda: [l for l in owner.lines() if "navigating to deep link: " in l] and
                 all(l.endswith(target) for l in owner.lines() if "navigating to deep link: " in l),
                 what="the window to navigate to the link")
        wait_for(lambda: "/p" in self.server.paths(), what="the server to see the page")
        self.close_window()
        self.assertEqual(owner.finish(), 0)

        purge()
        self.assertEqual(installed_paths(), [])
        self.assertEqual(listing(ancestors), before)

    @staticmethod
    def ancestors(directory):
        while directory not in ("/usr", "/"):
            yield directory
            directory = os.path.dirname(directory)

    def entry_key(self, key):
        with open(f"/usr/share/applications/{ENTRY}") as f:
            return next(line.split("=", 1)[1].strip() for line in f if line.startswith(key + "="))


if __name__ == "__main__":
    harness.main()
