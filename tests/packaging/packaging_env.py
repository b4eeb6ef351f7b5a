"""What the packaging tests share: where the release is, a signing key, the loopback HTTPS
server of tests/fixtures, and running scripts/release."""
import base64
import json
import os
import subprocess
import sys
import tempfile

SOURCE = os.environ["VANTLE_SOURCE_DIR"]
PACKAGE_BUILD_DIR = os.environ["PACKAGE_BUILD_DIR"]
RELEASE_DIR = os.environ["RELEASE_DIR"]
ORIGIN = os.environ["VANTLE_WEB_ORIGIN"]
IDENTIFIER = os.environ["VANTLE_IDENTIFIER"]
FIXTURES = os.path.join(SOURCE, "tests", "fixtures")
SET_KIND = os.path.join(SOURCE, "packaging", "set-package-kind")

VERSION = "0.1.3"
# 2026-01-02T03:04:05Z: the one date every part of the test release carries.
RELEASE_EPOCH = 1767323045
NOTES = "Faster start; links open in the running window."
APP_LIBRARY = "/usr/lib/vantle-desktop/libvantle-desktop-app.so"


def packages():
    """packages.json of the test release: kind -> path."""
    with open(os.path.join(RELEASE_DIR, "packages.json")) as f:
        made = json.load(f)
    return {kind: os.path.join(RELEASE_DIR, name) for kind, name in made.items() if kind != "version"}


def is_root():
    return os.geteuid() == 0


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY")}
    env.update(extra)
    return env


class SigningKey:
    """A minisign key pair without a password, in `directory`."""

    def __init__(self, directory, name="key"):
        self.public = os.path.join(directory, name + ".pub")
        self.secret = os.path.join(directory, name + ".sec")
        # minisign writes the key id in the comment without leading zeros; the build
        # setting wants all 16 digits, so a key whose id starts with 0 is made again.
        while True:
            subprocess.run(["minisign", "-G", "-W", "-f", "-p", self.public, "-s", self.secret],
                           check=True, capture_output=True)
            with open(self.public, "rb") as f:
                text = f.read()
            if len(text.split(b"\n")[0]) == 55:
                break
        self.text = base64.b64encode(text).decode()  # the build setting's form


class LoopbackServer:
    """tests/fixtures/https_server.py with a throw-away CA; `routes` as that script takes them."""

    def __init__(self, routes):
        self.dir = tempfile.mkdtemp(prefix="vantle-packaging-server-")
        subprocess.run([os.path.join(FIXTURES, "make-test-certs"), self.dir], check=True)
        with open(os.path.join(self.dir, "routes.json"), "w") as f:
            json.dump(routes, f)
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(FIXTURES, "https_server.py"),
             "--cert", os.path.join(self.dir, "localhost.pem"), "--key", os.path.join(self.dir, "localhost.key"),
             "--routes", os.path.join(self.dir, "routes.json")], stdout=subprocess.PIPE, text=True)
        self.base = "https://localhost:%s" % self.process.stdout.readline().split()[1]
        self.ca = os.path.join(self.dir, "ca.pem")

    def close(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()


def run_release(version, secret_key, base_url, out_dir, *settings):
    """scripts/release into out_dir, built in the package build with this test build's
    origin and identifier."""
    return subprocess.run(
        ["bash", os.path.join(SOURCE, "scripts", "release"), version, secret_key, base_url,
         "--out", out_dir, "--build-dir", PACKAGE_BUILD_DIR, "--notes", NOTES,
         f"-DVANTLE_WEB_ORIGIN={ORIGIN}", f"-DVANTLE_IDENTIFIER={IDENTIFIER}", *settings],
        env=clean_env(SOURCE_DATE_EPOCH=str(RELEASE_EPOCH)), capture_output=True, text=True)


def show_kind(path):
    return subprocess.run([sys.executable, SET_KIND, "--show", path], capture_output=True, text=True,
                          check=True).stdout.strip()
