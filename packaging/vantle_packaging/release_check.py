"""A release checked the way an installed copy will meet it: the manifest and the packages
served from a loopback HTTPS server (the test fixtures' server and throw-away CA), and for
each package kind one update check plus download and signature verification by
update-probe, the application's own updater code with the public key the build trusts."""
import json
import os
import subprocess
import sys
import tempfile

from .build_info import PackagingError
from .commands import run
from .manifest import PLATFORM_KEYS, package_url

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "tests", "fixtures")
PROXY_VARIABLES = ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY")


def check_release(manifest, out_dir, probe):
    """Raises PackagingError naming the first package kind the updater would not take."""
    with tempfile.TemporaryDirectory(prefix="vantle-release-check-") as work:
        run([os.path.join(FIXTURES, "make-test-certs"), work])
        served = os.path.join(work, "latest.json")
        files = [os.path.basename(entry["url"]) for entry in manifest["platforms"].values()]
        routes = {"/latest.json": {"body_file": served,
                                   "headers": {"Content-Type": "application/json"}}}
        routes.update({"/" + name: {"body_file": os.path.join(out_dir, name)} for name in files})
        with open(os.path.join(work, "routes.json"), "w") as f:
            json.dump(routes, f)
        server = subprocess.Popen(
            [sys.executable, os.path.join(FIXTURES, "https_server.py"), "--cert", os.path.join(work, "localhost.pem"),
             "--key", os.path.join(work, "localhost.key"), "--routes", os.path.join(work, "routes.json")],
            stdout=subprocess.PIPE, text=True)
        try:
            loopback = f"https://localhost:{server.stdout.readline().split()[1]}"
            # The published manifest with its base URL moved to the loopback server; the
            # server reads the file when asked, so it can be written after it started.
            with open(served, "w") as f:
                json.dump(rebased(manifest, loopback), f)
            env = {k: v for k, v in os.environ.items() if k not in PROXY_VARIABLES}
            env.update(SSL_CERT_FILE=os.path.join(work, "ca.pem"), SSL_CERT_DIR=work)
            for kind, key in PLATFORM_KEYS.items():
                if key in manifest["platforms"]:
                    check_kind(probe, kind, manifest["version"], loopback, env,
                               os.path.basename(manifest["platforms"][key]["url"]))
        finally:
            server.terminate()
            server.wait()
            server.stdout.close()


def rebased(manifest, loopback):
    copy = json.loads(json.dumps(manifest))
    for entry in copy["platforms"].values():
        entry["url"] = package_url(loopback, os.path.basename(entry["url"]))
    return copy


def check_kind(probe, kind, version, loopback, env, file_name):
    # Any other current version is offered with --allow-downgrades.
    current = "0.0.1" if version == "0.0.0" else "0.0.0"
    done = subprocess.run([probe, "--bundle-type", kind, "--current-version", current, "--allow-downgrades",
                           "--download", loopback + "/latest.json"], env=env, capture_output=True, text=True,
                          timeout=300)
    try:
        line = json.loads(done.stdout)
    except ValueError:
        raise PackagingError(f"update-probe gave no result for the {kind} package:\n{done.stderr}") from None
    if "error" in line:
        hint = ""
        if "different key" in line["error"]:
            hint = " (the secret key does not belong to the build's VANTLE_UPDATER_PUBKEY)"
        raise PackagingError(f"the updater refuses the {kind} package: {line['error']}{hint}")
    expected = {"version": version, "url": package_url(loopback, file_name), "verified": True}
    seen = {"version": line.get("version"), "url": line.get("url"),
            "verified": line.get("download", {}).get("verified")}
    if seen != expected:
        raise PackagingError(f"the updater's view of the {kind} package is {seen}, expected {expected}")
