"""Checks the build-time settings before anything is compiled from them.

Each failure names the setting and says what a valid value looks like, so a packager who
mistypes one learns it at configure time rather than from a panic at start-up.
"""
import base64
import re
import sys

LOOPBACK_HOSTS = re.compile(r"^(localhost|127(\.\d{1,3}){3}|\[::1\])$")

# SemVer 2.0.0, strict: no leading zeros in numeric parts, no blanks, no "v" prefix.
_NUMBER = r"(?:0|[1-9][0-9]*)"
_PRE_ID = r"(?:0|[1-9][0-9]*|[0-9]*[A-Za-z-][0-9A-Za-z-]*)"
_BUILD_ID = r"[0-9A-Za-z-]+"
SEMVER = re.compile(rf"{_NUMBER}\.{_NUMBER}\.{_NUMBER}(?:-{_PRE_ID}(?:\.{_PRE_ID})*)?(?:\+{_BUILD_ID}(?:\.{_BUILD_ID})*)?")


def check_version(version):
    if not SEMVER.fullmatch(version):
        return "must be a strict semantic version MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD], e.g. 0.1.3 or 1.0.0-rc.1"
    return None


def check_origin(origin):
    m = re.fullmatch(r"(https?)://([^/:?#@\s]+|\[[0-9A-Fa-f:.]+\])(?::(\d{1,5}))?", origin)
    if not m:
        return "must be scheme://host[:port] with no path, query or trailing slash"
    scheme, host, port = m.groups()
    if scheme == "http" and not LOOPBACK_HOSTS.match(host):
        return "must use https (plain http is accepted only for a loopback host)"
    if port is not None and not 0 < int(port) < 65536:
        return "has a port outside 1..65535"
    return None


def check_identifier(identifier):
    bus_name = identifier + ".SingleInstance"
    elements = identifier.split(".")
    if len(elements) < 2:
        return "needs at least two dot-separated elements (reverse-domain form)"
    for element in elements:
        if not re.fullmatch(r"[A-Za-z_-][A-Za-z0-9_-]*", element):
            return (f"element {element!r} must be letters, digits, '_' or '-' "
                    "and must not start with a digit")
    if len(bus_name) > 255:
        return "is too long for a D-Bus name"
    return None


def check_pubkey(pubkey):
    if len(pubkey) != 152:
        return f"must be 152 Base64 characters, not {len(pubkey)}"
    try:
        text = base64.b64decode(pubkey, validate=True).decode("ascii")
    except ValueError:
        return "is not standard Base64 of an ASCII minisign public key file"
    lines = text.split("\n")
    if len(lines) != 3 or lines[2] != "" or len(lines[0]) != 55 or len(lines[1]) != 56:
        return "must decode to a comment line and a key line, each ending in a line feed"
    comment, key_line = lines[:2]
    if not re.fullmatch(r"untrusted comment: minisign public key [0-9A-F]{16}", comment):
        return "first line must be the untrusted comment naming the key id"
    try:
        key = base64.b64decode(key_line, validate=True)
    except ValueError:
        return "key line is not Base64"
    if len(key) != 42 or key[:2] != b"Ed":
        return "key line must hold the Ed25519 tag, the key id and the 32-byte key"
    if key[2:10][::-1].hex().upper() != comment[-16:]:
        return "key id in the comment does not match the key line"
    return None


def check_line(text):
    # Written into desktop entries, package control files and the metainfo as one line.
    if not text.strip():
        return "must not be empty"
    if any(ord(c) < 0x20 or ord(c) == 0x7F for c in text):
        return "must be one line without control characters"
    return None


def check_contact(contact):
    if not re.fullmatch(r"[^@\s<>,]+@[^@\s<>,]+\.[^@\s<>,]+", contact):
        return "must be one e-mail address, e.g. desktop@example.com"
    return None


def main():
    version, origin, identifier, pubkey, maker, description, contact = sys.argv[1:8]
    problems = []
    for name, problem in (
        ("VANTLE_VERSION", check_version(version)),
        ("VANTLE_WEB_ORIGIN", check_origin(origin)),
        ("VANTLE_IDENTIFIER", check_identifier(identifier)),
        ("VANTLE_UPDATER_PUBKEY", check_pubkey(pubkey)),
        ("VANTLE_MAKER", check_line(maker)),
        ("VANTLE_DESCRIPTION", check_line(description)),
        ("VANTLE_CONTACT", check_contact(contact)),
    ):
        if problem:
            problems.append(f"{name} {problem}")
    if problems:
        sys.stderr.write("Invalid build setting:\n  " + "\n  ".join(problems) + "\n")
        return 1
    return 0


sys.exit(main())
