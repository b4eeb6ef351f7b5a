"""The version setting: strict SemVer, refused at configure time otherwise; and the package
versions made from it, which dpkg and rpm must order as the updater orders the SemVer
versions."""
import os
import subprocess
import sys
import tempfile
import unittest

import packaging_env as env

sys.path.insert(0, os.path.join(env.SOURCE, "packaging"))
from vantle_packaging.build_info import PackagingError, package_version  # noqa: E402

# Ascending in the updater's order. (RPM sorts an all-digit identifier after a word in the
# same place, unlike SemVer: 0.1.3-alpha.1 against 0.1.3-alpha.beta; docs/packaging.md.)
ASCENDING = ["0.1.2", "0.1.2+1", "0.1.3-alpha", "0.1.3-alpha.2", "0.1.3-alpha.10", "0.1.3-beta",
             "0.1.3-rc.1", "0.1.3", "0.1.3+build.5", "1.0.0"]


def dpkg_less(a, b):
    return subprocess.run(["dpkg", "--compare-versions", a, "lt", b]).returncode == 0


def rpm_less(a, b):
    out = subprocess.run(["rpm", "--eval", f"%{{lua: print(rpm.vercmp('{a}', '{b}'))}}"],
                         capture_output=True, text=True, check=True).stdout.strip()
    return out == "-1"


class VersionTest(unittest.TestCase):
    def test_package_versions(self):
        for semver, expected in (("0.1.3", "0.1.3"), ("1.0.0-rc.1", "1.0.0~rc.1"), ("0.1.2+1", "0.1.2+1"),
                                 ("2.0.0-beta.2+exp.7", "2.0.0~beta.2+exp.7")):
            self.assertEqual(package_version(semver), expected)
        with self.assertRaisesRegex(PackagingError, "hyphen"):
            package_version("1.0.0-alpha-1")

    def test_dpkg_and_rpm_order_package_versions_as_the_updater_orders_releases(self):
        for a, b in zip(ASCENDING, ASCENDING[1:]):
            with self.subTest(f"{a} < {b}"):
                self.assertTrue(dpkg_less(package_version(a), package_version(b)))
                self.assertTrue(rpm_less(package_version(a), package_version(b)))

    def test_configure_refuses_a_version_that_is_not_strict_semver(self):
        checker = os.path.join(env.SOURCE, "cmake", "check_settings.py")
        with open(os.path.join(env.SOURCE, "packaging", "updater.pub.b64")) as f:
            others = ["https://app.example", "io.example.app", f.read().strip(), "Maker", "Description",
                      "desk@example.com"]
        for version, valid in (("0.1.3", True), ("1.0.0-rc.1+b.2", True), ("0.1", False), ("v0.1.3", False),
                               ("0.01.3", False), ("0.1.3-01", False), ("0.1.3 ", False), ("0.1.3+", False)):
            with self.subTest(version):
                done = subprocess.run([sys.executable, checker, version, *others], capture_output=True, text=True)
                self.assertEqual(done.returncode == 0, valid, done.stderr)
        # The check is wired into the configure step: a configure with a bad version stops there.
        with tempfile.TemporaryDirectory() as build:
            done = subprocess.run(["cmake", "-S", env.SOURCE, "-B", build, "-DVANTLE_TESTS=OFF",
                                   "-DVANTLE_VERSION=0.1"], capture_output=True, text=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("VANTLE_VERSION must be a strict semantic version", done.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
