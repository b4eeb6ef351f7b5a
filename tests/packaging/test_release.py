"""scripts/release end to end: release 0.1.3 against a loopback HTTPS server, then an
installed 0.1.2 (update-probe of the test build: version 0.1.2, Debian kind) finds it,
downloads and verifies it, and installs it through a pass-through pkexec. The release it
makes is what the other packaging tests look at."""
import base64
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import packaging_env as env

DEB = f"vantle-desktop_{env.VERSION}_amd64.deb"
RPM = f"vantle-desktop-{env.VERSION}-1.x86_64.rpm"
PACKAGES_PATH = f"/desktop/{env.VERSION}"
MANIFEST_PATH = "/desktop/updater/latest.json"


def dpkg_status():
    done = subprocess.run(["dpkg-query", "-W", "-f=${Status} ${Version}", "vantle-desktop"],
                          capture_output=True, text=True)
    return done.stdout if done.returncode == 0 else ""


def purge():
    subprocess.run(["dpkg", "--purge", "vantle-desktop"], check=True, capture_output=True)


class ReleaseTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="vantle-release-test-")
        cls.key = env.SigningKey(cls.work)
        cls.server = env.LoopbackServer({
            MANIFEST_PATH: {"body_file": os.path.join(env.RELEASE_DIR, "latest.json")},
            f"{PACKAGES_PATH}/{DEB}": {"body_file": os.path.join(env.RELEASE_DIR, DEB)},
            f"{PACKAGES_PATH}/{RPM}": {"body_file": os.path.join(env.RELEASE_DIR, RPM)},
        })
        cls.base_url = cls.server.base + PACKAGES_PATH
        shutil.rmtree(env.RELEASE_DIR, ignore_errors=True)
        cls.release = env.run_release(env.VERSION, cls.key.secret, cls.base_url, env.RELEASE_DIR,
                                      f"-DVANTLE_UPDATER_PUBKEY={cls.key.text}")

    @classmethod
    def tearDownClass(cls):
        cls.server.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.assertEqual(self.release.returncode, 0, self.release.stdout[-3000:] + self.release.stderr[-3000:])

    def manifest(self):
        with open(os.path.join(env.RELEASE_DIR, "latest.json")) as f:
            return json.load(f)

    def test_manifest_names_each_package_with_its_prehashed_signature(self):
        manifest = self.manifest()
        self.assertEqual({k: manifest[k] for k in ("version", "notes", "pub_date")},
                         {"version": env.VERSION, "notes": env.NOTES, "pub_date": "2026-01-02T03:04:05Z"})
        # No appimagetool here: the AppImage entry comes with the maker's own tool.
        self.assertEqual(set(manifest["platforms"]), {"linux-x86_64-deb", "linux-x86_64-rpm"})
        for key, name in (("linux-x86_64-deb", DEB), ("linux-x86_64-rpm", RPM)):
            with self.subTest(key=key):
                entry = manifest["platforms"][key]
                self.assertEqual(entry["url"], f"{self.base_url}/{name}")
                signature = base64.b64decode(entry["signature"], validate=True)
                record = base64.b64decode(signature.decode().splitlines()[1])
                self.assertEqual(record[:2], b"ED")  # prehashed
                signature_file = os.path.join(self.work, name + ".minisig")
                with open(signature_file, "wb") as f:
                    f.write(signature)
                subprocess.run(["minisign", "-V", "-H", "-q", "-p", self.key.public, "-x", signature_file,
                                "-m", os.path.join(env.RELEASE_DIR, name)], check=True)

    @unittest.skipUnless(env.is_root(), "installing a package needs root")
    def test_installed_0_1_2_updates_to_the_release_through_pkexec(self):
        if dpkg_status():
            purge()
        self.addCleanup(lambda: dpkg_status() and purge())
        spies = os.path.join(self.work, "spies")
        os.makedirs(spies)
        calls = os.path.join(self.work, "pkexec-calls")
        with open(os.path.join(spies, "pkexec"), "w") as f:
            f.write(f'#!/bin/sh\necho "$*" >> "{calls}"\nexec "$@"\n')
        os.chmod(os.path.join(spies, "pkexec"), 0o755)
        tmp = os.path.join(self.work, "tmp")
        os.makedirs(tmp)

        done = subprocess.run(
            [os.environ["UPDATE_PROBE"], "--pubkey", self.key.text, "--install", self.server.base + MANIFEST_PATH],
            env=env.clean_env(PATH=spies + ":" + os.environ["PATH"], TMPDIR=tmp, SSL_CERT_FILE=self.server.ca),
            capture_output=True, text=True, timeout=300)
        # dpkg, run through pkexec with the probe's own standard output, speaks first.
        out = json.loads(done.stdout.splitlines()[-1])
        self.assertEqual({k: out.get(k) for k in ("currentVersion", "version", "url", "download", "installed")},
                         {"currentVersion": "0.1.2", "version": env.VERSION, "url": f"{self.base_url}/{DEB}",
                          "download": {"size": os.path.getsize(os.path.join(env.RELEASE_DIR, DEB)),
                                       "verified": True},
                          "installed": True}, done.stderr[-2000:])
        with open(calls) as f:
            self.assertRegex(f.read(), rf"^dpkg -i {re.escape(tmp)}/vantle_deb_update\w{{6}}/package\.deb\n$")
        self.assertEqual(dpkg_status(), f"install ok installed {env.VERSION}")
        self.assertEqual(env.show_kind(env.APP_LIBRARY), "deb")
        self.assertEqual(os.listdir(tmp), [])

    def test_a_release_the_updater_would_refuse_gets_no_manifest(self):
        stranger = env.SigningKey(self.work, "stranger")
        cases = [
            # signed with a key the build does not trust
            ("other key", stranger.secret, self.base_url, "the secret key does not belong to the build's"),
            ("plain http", self.key.secret, "http://localhost/desktop", "BASE_URL must be an https URL"),
        ]
        for name, secret, base_url, error in cases:
            with self.subTest(name):
                out = os.path.join(self.work, "refused-" + name.replace(" ", "-"))
                done = env.run_release(env.VERSION, secret, base_url, out, f"-DVANTLE_UPDATER_PUBKEY={self.key.text}")
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(error, done.stderr)
                self.assertFalse(os.path.exists(os.path.join(out, "latest.json")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
