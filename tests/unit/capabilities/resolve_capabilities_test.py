"""Checks the build-time capability resolver on small manifests.

usage: resolve_capabilities_test.py <path of resolve_capabilities.py>
"""
import importlib.util
import json
import os
import subprocess
import sys
import tempfile
import unittest

RESOLVER = sys.argv.pop(1)
spec = importlib.util.spec_from_file_location("resolve_capabilities", RESOLVER)
resolver = importlib.util.module_from_spec(spec)
spec.loader.exec_module(resolver)

MANIFESTS = {
    "core": {"commands": [], "default": ["core:window:default"]},
    "core:window": {"commands": ["set_focus", "close"], "default": ["allow-set-focus"]},
    "updater": {"commands": ["check"], "default": ["allow-check"]},
}


def write_manifests(directory, manifests):
    paths = []
    for group, data in manifests.items():
        path = os.path.join(directory, group.replace(":", "_") + ".json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump({"group": group, **data}, f)
        paths.append(path)
    return paths


class Resolve(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.manifests = resolver.load_manifests(write_manifests(self.dir.name, MANIFESTS))

    def tearDown(self):
        self.dir.cleanup()

    def test_sets_expand_and_repeated_grants_are_kept(self):
        grants, denials = resolver.resolve(self.manifests, {
            "windows": ["main"],
            "permissions": ["core:default", "core:window:allow-set-focus", "core:window:deny-close"],
        })
        local_main = ("local", "", ("main",), ())
        self.assertEqual(grants, {"plugin:window|set_focus": [local_main, local_main]})
        self.assertEqual(denials, {"plugin:window|close": [local_main]})

    def test_remote_capability_grants_per_url(self):
        grants, _ = resolver.resolve(self.manifests, {
            "remote": {"urls": ["https://a.test/*", "https://b.test/*"]},
            "webviews": ["panel"],
            "permissions": ["updater:default"],
        })
        self.assertEqual(grants, {"plugin:updater|check": [
            ("remote", "https://a.test/*", (), ("panel",)),
            ("remote", "https://b.test/*", (), ("panel",)),
        ]})

    def test_bad_references_fail(self):
        cases = [
            ({"permissions": ["core:window:allow-maximize"]}, "unknown permission `core:window:allow-maximize`"),
            ({"permissions": ["tray:default"]}, "unknown command group `tray`"),
            ({"permissions": ["allow-check"]}, "permission `allow-check` names no group"),
        ]
        for capability, message in cases:
            with self.subTest(message), self.assertRaisesRegex(resolver.ResolveError, message):
                resolver.resolve(self.manifests, capability)

    def test_broken_manifests_fail_even_when_not_granted(self):
        cases = [
            ({"updater": {"commands": ["check"], "default": ["allow-install"]}}, "unknown permission `updater:allow-install`"),
            ({"updater": {"commands": ["check"], "default": ["default"]}}, "default set of `updater` includes itself"),
        ]
        for manifests, message in cases:
            loaded = resolver.load_manifests(write_manifests(self.dir.name, {**MANIFESTS, **manifests}))
            with self.subTest(message), self.assertRaisesRegex(resolver.ResolveError, message):
                resolver.resolve(loaded, {"permissions": ["core:default"]})

    def test_failure_stops_the_build_with_a_message(self):
        capability = os.path.join(self.dir.name, "capability.json")
        with open(capability, "w", encoding="utf-8") as f:
            json.dump({"permissions": ["shell:allow-open"]}, f)
        output = os.path.join(self.dir.name, "out.cpp")
        manifests = write_manifests(self.dir.name, MANIFESTS)
        run = subprocess.run([sys.executable, RESOLVER, output, capability, *manifests],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 1)
        self.assertIn("unknown command group `shell`", run.stderr)
        self.assertFalse(os.path.exists(output))


if __name__ == "__main__":
    unittest.main()
