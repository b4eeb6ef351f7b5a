"""What the release's packages hold and what the distributions' checkers say of them:
lintian, desktop-file-validate, appstreamcli, rpm's queries; the files, the dependencies, the
package-kind marker of each format, stripped programs, icons of the size their directory
names, and the AppDir an AppImage is made from."""
import io
import os
import re
import shutil
import struct
import subprocess
import tarfile
import tempfile
import unittest

import packaging_env as env

ID = env.IDENTIFIER
PROGRAMS = ["/usr/bin/vantle-desktop", env.APP_LIBRARY,
            "/usr/lib/vantle-desktop/web-extension/libwick_web_process.so"]
ICONS = {f"/usr/share/icons/hicolor/{d}/apps/{ID}.png": size
         for d, size in (("32x32", 32), ("128x128", 128), ("128x128@2", 256), ("512x512", 512))}
FILES = set(PROGRAMS) | set(ICONS) | {
    f"/usr/share/applications/{ID}.desktop",
    f"/usr/share/metainfo/{ID}.metainfo.xml",
    "/usr/share/man/man1/vantle-desktop.1.gz",
    "/usr/share/doc/vantle-desktop/copyright",
}
# Libraries the programs link, the updater's among them (its HTTP client is the engine's
# libsoup), and what they load or run.
DEB_DEPENDS = {"libgtk-3-0", "libwebkit2gtk-4.1-0", "libsoup-3.0-0", "libsodium23", "libarchive13",
               "libayatana-appindicator3-1", "glib-networking", "xdg-utils", "desktop-file-utils", "hunspell-en-us"}
RPM_REQUIRES = {"gtk3", "webkit2gtk4.1", "libayatana-appindicator-gtk3", "glib-networking", "xdg-utils",
                "desktop-file-utils", "hunspell-en-US", "libsodium.so.23()(64bit)", "libarchive.so.13()(64bit)"}
# Every lintian tag above "info" the test release's .deb may carry, with the reason it stays.
JUSTIFIED_LINTIAN = {
}
# A second HTTP and TLS stack the app once carried for its updater; nothing needs it now.
SECOND_HTTP_STACK = re.compile(r"^(libcurl|libssl|openssl)")


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, check=True, **kwargs).stdout


def png_size(path):
    with open(path, "rb") as f:
        return struct.unpack(">II", f.read(24)[16:24])


class PackageContentsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.packages = env.packages()
        cls.work = tempfile.mkdtemp(prefix="vantle-contents-test-")
        cls.deb_root = os.path.join(cls.work, "deb")
        run("dpkg-deb", "-x", cls.packages["deb"], cls.deb_root)
        cls.rpm_root = os.path.join(cls.work, "rpm")
        with open(cls.packages["rpm"], "rb") as rpm:
            archive = subprocess.run(["rpm2archive", "-"], stdin=rpm, capture_output=True, check=True).stdout
        with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
            tar.extractall(cls.rpm_root)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def deb(self, path):
        return os.path.join(self.deb_root, path.lstrip("/"))

    def test_lintian_finds_no_error_and_only_justified_warnings(self):
        done = subprocess.run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", self.packages["deb"]],
                              capture_output=True, text=True)
        tags = re.findall(r"^([EW]): vantle-desktop(?: \S+)?: (\S+)", done.stdout, re.MULTILINE)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual([t for t in tags if t[0] == "E"], [])
        self.assertLessEqual({tag for _, tag in tags}, set(JUSTIFIED_LINTIAN), done.stdout)

    def test_desktop_entry_and_metainfo_validate(self):
        entry = self.deb(f"/usr/share/applications/{ID}.desktop")
        metainfo = self.deb(f"/usr/share/metainfo/{ID}.metainfo.xml")
        run("desktop-file-validate", entry)
        run("appstreamcli", "validate", "--no-net", "--explain", metainfo)
        with open(entry) as f:
            keys = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        self.assertEqual({k: keys.get(k) for k in ("Exec", "Icon", "MimeType")},
                         {"Exec": "vantle-desktop %u", "Icon": ID, "MimeType": "x-scheme-handler/vantle;"})
        with open(metainfo) as f:
            self.assertIn(f'<release version="{env.VERSION}" date="2026-01-02"/>', f.read())

    def test_both_packages_hold_the_programs_and_desktop_files(self):
        listing = run("dpkg-deb", "-c", self.packages["deb"]).splitlines()
        deb_files = {line.split(None, 5)[5].lstrip(".") for line in listing if not line.startswith("d")}
        self.assertEqual(deb_files, FILES | {"/usr/share/doc/vantle-desktop/changelog.gz"})
        rpm_files = set(run("rpm", "-qlp", self.packages["rpm"]).split())
        # Besides the files, the rpm owns its own directories and no shared one.
        self.assertEqual(rpm_files - FILES, {"/usr/lib/vantle-desktop", "/usr/lib/vantle-desktop/web-extension",
                                             "/usr/share/doc/vantle-desktop"})
        self.assertLessEqual(FILES, rpm_files)

    def test_dependencies_are_declared(self):
        depends = run("dpkg-deb", "-f", self.packages["deb"], "Depends")
        self.assertLessEqual(DEB_DEPENDS, {d.split()[0] for d in depends.split(", ")}, depends)
        self.assertFalse([d for d in re.split(r", | \| ", depends) if SECOND_HTTP_STACK.match(d)], depends)
        info = run("rpm", "-qip", self.packages["rpm"])
        for field, value in (("Name", "vantle-desktop"), ("Version", env.VERSION), ("Release", "1"),
                             ("Architecture", "x86_64")):
            self.assertRegex(info, rf"(?m)^{field}\s*: {re.escape(value)}$")
        requires = {line.split(" ")[0] for line in run("rpm", "-qp", "--requires", self.packages["rpm"]).splitlines()}
        self.assertLessEqual(RPM_REQUIRES, requires)
        self.assertFalse([r for r in requires if SECOND_HTTP_STACK.match(r)], requires)
        # The private libraries are not offered to other packages.
        self.assertNotIn("libvantle-desktop-app.so()(64bit)", run("rpm", "-qp", "--provides", self.packages["rpm"]))

    def test_each_format_carries_its_package_kind_and_stripped_programs(self):
        roots = {"deb": self.deb_root, "rpm": self.rpm_root, "appimage": self.packages["appdir"]}
        for kind, root in roots.items():
            with self.subTest(kind):
                self.assertEqual(env.show_kind(os.path.join(root, env.APP_LIBRARY.lstrip("/"))), kind)
                for program in PROGRAMS:
                    sections = run("readelf", "-S", "-W", os.path.join(root, program.lstrip("/")))
                    self.assertNotRegex(sections, r"\.symtab|\.debug_", program)

    def test_icons_have_the_size_their_directory_names(self):
        for path, size in ICONS.items():
            self.assertEqual(png_size(self.deb(path)), (size, size), path)

    def test_appdir_is_laid_out_for_appimagetool(self):
        appdir = self.packages["appdir"]
        self.assertTrue(os.access(os.path.join(appdir, "AppRun"), os.X_OK))
        run("desktop-file-validate", os.path.join(appdir, f"{ID}.desktop"))
        with open(os.path.join(appdir, f"{ID}.desktop")) as f:
            self.assertIn(f"\nX-AppImage-Version={env.VERSION}\n", f.read())
        self.assertEqual(os.readlink(os.path.join(appdir, ".DirIcon")), f"{ID}.png")
        self.assertEqual(png_size(os.path.join(appdir, f"{ID}.png")), (512, 512))
        for path in FILES:
            self.assertTrue(os.path.isfile(os.path.join(appdir, path.lstrip("/"))), path)


if __name__ == "__main__":
    unittest.main(verbosity=2)
