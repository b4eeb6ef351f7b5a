"""The update manifest of a release (latest.json), in the platform form the updater reads:
one entry per package kind with the package's URL and the Base64 of its minisign
signature file."""
import base64
import os
import time
import urllib.parse

from .build_info import PackagingError

PLATFORM_KEYS = {"deb": "linux-x86_64-deb", "rpm": "linux-x86_64-rpm", "appimage": "linux-x86_64-appimage"}


def checked_base_url(text):
    """The base URL the packages are published under: https, with a host, no query or
    fragment. Returned without a trailing slash."""
    parts = urllib.parse.urlsplit(text)
    if parts.scheme != "https" or not parts.hostname or parts.query or parts.fragment:
        raise PackagingError(f"base URL {text!r} must be an https URL with a host and no query or fragment")
    return text.rstrip("/")


def package_url(base_url, file_name):
    return f"{base_url}/{urllib.parse.quote(file_name)}"


def signature_text(package_path):
    try:
        with open(package_path + ".minisig", "rb") as f:
            return base64.b64encode(f.read()).decode("ascii")
    except FileNotFoundError:
        raise PackagingError(f"{package_path} has no signature ({package_path}.minisig)") from None


def make_manifest(version, notes, timestamp, base_url, out_dir, packages):
    """packages: package kind -> file name in out_dir, each signed beside it."""
    return {
        "version": version,
        "notes": notes,
        "pub_date": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(timestamp)),
        "platforms": {
            PLATFORM_KEYS[kind]: {
                "url": package_url(base_url, name),
                "signature": signature_text(os.path.join(out_dir, name)),
            }
            for kind, name in packages.items()
        },
    }
