"""update-probe end to end: one check against the loopback HTTPS server, one JSON line out.
Also the package-kind marker as the packaging step patches it (packaging/set-package-kind).
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

PROBE = os.environ["UPDATE_PROBE"]
SOURCE = os.environ["VANTLE_SOURCE_DIR"]
FIXTURES = os.path.join(SOURCE, "tests", "fixtures")
SET_KIND = os.path.join(SOURCE, "packaging", "set-package-kind")

MANIFEST = {
    "version": "v0.2.0",
    "notes": "Fixes",
    "pub_date": "2024-05-01T12:00:00.5+02:00",
    "platforms": {
        "linux-x86_64-deb": {"url": "https://dl.example/v.deb", "signature": "ZGVi"},
        "linux-x86_64-rpm": {"url": "https://dl.example/v.rpm", "signature": "cnBt"},
    },
}


class ProbeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="update-probe-test-")
        subprocess.run([os.path.join(FIXTURES, "make-test-certs"), cls.dir], check=True)
        routes = {
            "/latest.json": {"json": MANIFEST},
            "/none": {"status": 204},
            "/broken": {"status": 500},
            "/k/rpm": {"json": MANIFEST},
        }
        with open(os.path.join(cls.dir, "routes.json"), "w") as f:
            json.dump(routes, f)
        cls.log = os.path.join(cls.dir, "requests.jsonl")
        cls.server = subprocess.Popen(
            [sys.executable, os.path.join(FIXTURES, "https_server.py"),
             "--cert", os.path.join(cls.dir, "localhost.pem"), "--key", os.path.join(cls.dir, "localhost.key"),
             "--routes", os.path.join(cls.dir, "routes.json"), "--log", cls.log],
            stdout=subprocess.PIPE, text=True)
        cls.base = "https://localhost:%s" % cls.server.stdout.readline().split()[1]
        cls.env = dict(os.environ, SSL_CERT_FILE=os.path.join(cls.dir, "ca.pem"), SSL_CERT_DIR=cls.dir)
        for name in ("http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            cls.env.pop(name, None)

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def probe(self, *args, program=PROBE):
        done = subprocess.run([program, *args], env=self.env, capture_output=True, text=True, timeout=60)
        lines = done.stdout.splitlines()
        self.assertEqual(len(lines), 1, done.stdout + done.stderr)
        return done.returncode, json.loads(lines[0])

    def requests(self):
        with open(self.log) as f:
            return [json.loads(line) for line in f if line.strip()]

    def test_offered_update(self):
        code, out = self.probe(self.base + "/latest.json", "--header", "X-Channel: beta", "--timeout", "20000")
        self.assertEqual(code, 0)
        self.assertEqual(out["available"], True)
        self.assertEqual(out["currentVersion"], os.environ["VANTLE_VERSION"])
        self.assertEqual(out["version"], "0.2.0")
        self.assertEqual(out["date"], "2024-05-01T12:00:00.5+02:00")
        self.assertEqual(out["body"], "Fixes")
        self.assertEqual(out["url"], "https://dl.example/v.deb")
        self.assertEqual(out["signature"], "ZGVi")
        self.assertEqual(out["target"], "linux")
        self.assertEqual(out["rawJson"], MANIFEST)
        seen = [r for r in self.requests() if r["path"] == "/latest.json"][-1]
        headers = dict(seen["headers"])
        self.assertEqual(headers["Accept"], "application/json")
        self.assertEqual(headers["X-Channel"], "beta")
        self.assertTrue(headers["User-Agent"].startswith("vantle-updater/"))

    def test_no_update(self):
        self.assertEqual(self.probe(self.base + "/latest.json", "--current-version", "0.2.0"), (0, {"available": False}))
        self.assertEqual(self.probe(self.base + "/none"), (0, {"available": False}))

    def test_errors(self):
        self.assertEqual(self.probe(self.base + "/broken"),
                         (1, {"error": "Could not fetch a valid release JSON from the remote"}))
        self.assertEqual(self.probe("http://localhost:1/latest.json"),
                         (1, {"error": "The configured updater endpoint must use a secure protocol like `https`."}))
        self.assertEqual(self.probe(self.base + "/latest.json", "--header", "bad name: x"),
                         (1, {"error": "invalid HTTP header name"}))
        self.assertEqual(self.probe(self.base + "/latest.json", "--target", "custom"),
                         (1, {"error": "the platform `custom` was not found in the response `platforms` object"}))

    def test_bundle_type_option(self):
        code, out = self.probe(self.base + "/latest.json", "--bundle-type", "rpm")
        self.assertEqual((code, out["url"]), (0, "https://dl.example/v.rpm"))

    def test_patched_marker(self):
        # The builds carry the Debian value in exactly one place (for the app, in the
        # application library the launcher loads); the packaging step rewrites it, and the
        # patched program reads its new kind.
        for program in (PROBE, os.environ["VANTLE_APP_LIBRARY"]):
            out = subprocess.run([SET_KIND, "--show", program], capture_output=True, text=True, check=True)
            self.assertEqual(out.stdout.strip(), "deb", program)
        patched = os.path.join(self.dir, "update-probe-rpm")
        shutil.copy2(PROBE, patched)
        subprocess.run([SET_KIND, patched, "rpm"], check=True)
        out = subprocess.run([SET_KIND, "--show", patched], capture_output=True, text=True, check=True)
        self.assertEqual(out.stdout.strip(), "rpm")
        code, out = self.probe(self.base + "/k/{{bundle_type}}", program=patched)
        self.assertEqual((code, out["url"]), (0, "https://dl.example/v.rpm"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
