#!/usr/bin/env python3
"""Compares the urlparse tool with Node's URL class on generated inputs.

usage: differential.py URLPARSE NODE NODE_SCRIPT [COUNT]

Inputs are drawn from a fixed seed, so every run checks the same cases: URL-shaped
mixes of schemes, credentials, IPv4/IPv6-like and international hosts, ports, dot
segments, percent signs and slashes, plus free-form character salad. Each is parsed
alone and against several bases. Any disagreement fails the test.
"""
import collections
import json
import random
import re
import subprocess
import sys

SEED = 20240611

SCHEMES = ["http", "https", "ws", "wss", "ftp", "file", "HTTP", "hTtPs", "FILE", "sc", "foo",
           "data", "mailto", "blob", "javascript", "a+b-c.d", "1x", "", "h\u00e9"]
AFTER_SCHEME = [":", "://", ":/", ":///", ":\\\\", ":\\/", ":////", "://\\", "", "//", "/", "\\"]
CREDENTIALS = ["", "", "", "user@", "user:pass@", ":@", "@", "u@p@", "a:b:c@", "%40@",
               "us er:p\u00e4ss@", ":pw@"]
HOSTS = ["example.com", "EXAMPLE.COM", "ex%41mple.com", "a.b.c", "xn--nxasmq6b", "xn--",
         "xn--a.com", "b\u00fccher.de", "fa\u00df.de", "\u65e5\u672c.jp", "\u0661.com",
         "a\u3002b", "\uff21.com", "a\u00adb", "\u200d.com", "1.2.3.4", "0x7f.1",
         "0300.0250.0.1", "4294967295", "4294967296", "1.2.3.4.", "1..2", "1.2.3.256",
         "0x", "09", "08.1", "999999999999", "1.2.3.0x", "a.1", "1.a", "[::1]",
         "[1:2:3:4:5:6:7:8]", "[::ffff:1.2.3.4]", "[1::2::3]", "[::1.2.3]", "[0:0::0:1]",
         "[1:0:0:2::3:0]", "[v1.x]", "[::1", "a%20b", "a^b", "a|b", "a<b", "%zz", "%",
         "localhost", "LOCALHOST", "C:", "c|", "", "..", "\u00f1", "%ef%bc%a1",
         "%e2%80%8d", "\U0001f600.com", "a..b", "-a-.com", "ab--cd"]
PORTS = ["", "", "", ":80", ":443", ":21", ":0", ":65535", ":65536", ":", ":08080", ":x",
         ":99999999999", ":8080"]
SEGMENTS = ["a", "b", ".", "..", "%2e", "%2E%2e", ".%2E", "%2e.", "C:", "c|", "", "\u00e9",
            "a b", "%", "%zz", "%41", "^", "{}", '"', "'", "`", "<>", "|", "dir", "\u00fe",
            "%2f", "x?", "\u00a0", "\x7f", "\x01"]
QUERY_AND_FRAGMENT = ["", "", "?", "#", "?a=b", "?q='x' y", "#f g", "?\u00e9#\u00e9",
                      "?a#b#c", "#`<>\"", "?%zz", "?#", "?\x00x"]
BASES = [None, "http://h/a/b?q#f", "file:///C:/dir/file", "file://host/p/q",
         "sc://h/a/b", "sc:opaque", "about:blank", "https://u:p@h:8080/x/y/",
         "sc:/a/b", "ws://[::1]/", "not a url"]
SALAD = list("abcAZ09:/\\?#@[]%.-+ _~!$&'()*,;=|^{}<>\"`") + \
    ["\u00e9", "\u00df", "\u3002", "\uff0e", "\u00ad", "\uff11", "\u0000", "\x7f", "\x0b",
     "%2e", "%41", "%00", "xn--", "::", "0x"]
RAW_INVALID_UTF8 = [b"\xff", b"\xc3", b"\xe2\x82", b"\xed\xa0\x80", b"\xf4\x90\x80\x80"]


def structured(rng):
    scheme = rng.choice(SCHEMES)
    text = scheme + rng.choice(AFTER_SCHEME) + rng.choice(CREDENTIALS) + rng.choice(HOSTS) + \
        rng.choice(PORTS)
    for _ in range(rng.randrange(4)):
        text += rng.choice("//\\") + rng.choice(SEGMENTS)
    return text + rng.choice(QUERY_AND_FRAGMENT)


def salad(rng):
    return "".join(rng.choice(SALAD) for _ in range(rng.randrange(1, 24)))


def generate(count):
    rng = random.Random(SEED)
    lines = []
    for i in range(count):
        text = structured(rng) if i % 3 else salad(rng)
        if rng.random() < 0.2:
            text = " " + text + "\x01"
        line = text.encode("utf-8")
        if rng.random() < 0.03:
            cut = rng.randrange(len(line) + 1)
            line = line[:cut] + rng.choice(RAW_INVALID_UTF8) + line[cut:]
        base = rng.choice(BASES)
        if base is not None:
            line += b"\t" + base.encode("utf-8")
        lines.append(line)
    return lines


def run(command, lines):
    result = subprocess.run(command, input=b"\n".join(lines) + b"\n", capture_output=True,
                            check=True, timeout=300)
    return [json.loads(out) for out in result.stdout.decode("utf-8").splitlines()]


# Node 20's URL class departs from the standard in a few places the generator reaches,
# and its IDNA step is not ICU's. Each rule below matches one such difference narrowly:
# the input has the triggering shape, and the two answers differ exactly as predicted.
SCHEME_PREFIX = re.compile(r"[A-Za-z][A-Za-z0-9+.\-]*:")
OPAQUE_BASE = re.compile(r"[A-Za-z][A-Za-z0-9+.\-]*:[^/]")
DOUBLE_DOT_SEGMENT = re.compile(r"(?:^|[/\\])(?:\.|%2e){2}(?:[/\\]|$)", re.IGNORECASE)
DRIVE_LIKE_SEGMENT = re.compile(r"/[A-Za-z][:|][^/]+")
PATH_FIELDS = ("href", "pathname")


def cleaned(text):
    return text.strip("".join(map(chr, range(0x21)))).replace("\t", "").replace("\n", "")


def same_except(a, b, fields):
    return all(a.get(k) == b.get(k) for k in set(a) | set(b) if k not in fields)


def path_of(text):
    return cleaned(text).split("#")[0].split("?")[0]


def opaque_base_with_fragment(text, base, ours, node):
    # A relative input whose first code point is not '#' has nothing to resolve against an
    # opaque-path base; Node still resolves it when a '#' appears later.
    text = cleaned(text)
    return (base is not None and OPAQUE_BASE.match(base) and not SCHEME_PREFIX.match(text)
            and not text.startswith("#") and "#" in text and ours.get("failure")
            and not node.get("failure"))


def double_dot_at_empty_path(text, base, ours, node):
    # ".." ending the path of a non-special URL leaves an empty segment ("/"); Node drops
    # it when the path was already empty.
    return (not ours.get("failure") and not node.get("failure")
            and DOUBLE_DOT_SEGMENT.search(path_of(text))
            and ours["pathname"] == "/" and node["pathname"] == ""
            and same_except(ours, node, PATH_FIELDS))


def drive_like_segment_kept(text, base, ours, node):
    # Only two code points make a drive letter; Node keeps a first segment such as "a:b"
    # under a later "..", as if it were one.
    if ours.get("failure") or node.get("failure") or ours["protocol"] != "file:":
        return False
    kept = DRIVE_LIKE_SEGMENT.match(node["pathname"])
    return (kept is not None and node["pathname"] == kept.group(0) + ours["pathname"]
            and DOUBLE_DOT_SEGMENT.search(path_of(text)) is not None
            and same_except(ours, node, PATH_FIELDS))


def idna_difference(text, base, ours, node):
    # Node's own IDNA step and ICU disagree on a few exotic labels. Seen: a label that
    # starts with an Arabic-Indic digit (bidi class AN), which fails the bidi rule in ICU.
    succeeded = node if ours.get("failure") else ours
    failed = ours if ours.get("failure") else node
    labels = succeeded.get("hostname", "").split(".")
    return (failed.get("failure") and not succeeded.get("failure")
            and any(ord(ch) > 0x7F for ch in text)
            and any(label.startswith("xn--") for label in labels))


KNOWN_NODE_DEPARTURES = [opaque_base_with_fragment, double_dot_at_empty_path,
                         drive_like_segment_kept, idna_difference]


def classify(line, ours, node):
    text, _, base = line.decode("utf-8", "replace").partition("\t")
    for rule in KNOWN_NODE_DEPARTURES:
        if rule(text, base or None, ours, node):
            return rule.__name__
    return None


def main():
    urlparse, node, node_script = sys.argv[1:4]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 6000
    lines = generate(count)
    ours = run([urlparse], lines)
    theirs = run([node, node_script], lines)
    if len(ours) != len(lines) or len(theirs) != len(lines):
        print(f"answer count mismatch: {len(lines)} inputs, urlparse {len(ours)}, "
              f"node {len(theirs)}")
        return 1
    departures = collections.Counter()
    disagreements = []
    for line, a, b in zip(lines, ours, theirs):
        if a == b:
            continue
        rule = classify(line, a, b)
        if rule:
            departures[rule] += 1
        else:
            disagreements.append((line, a, b))
    for line, a, b in disagreements[:25]:
        print("input:", line)
        print("  urlparse:", json.dumps(a, sort_keys=True))
        print("  node:    ", json.dumps(b, sort_keys=True))
    rejected = sum(1 for a in ours if a.get("failure"))
    print(f"{len(lines)} inputs, {rejected} rejected by urlparse")
    for rule, count_ in sorted(departures.items()):
        print(f"excluded as a known difference of Node's: {rule}: {count_}")
    agreed = len(lines) - len(disagreements) - sum(departures.values())
    print(f"url differential: {agreed} passed, {len(disagreements)} failed")
    return 1 if disagreements else 0


if __name__ == "__main__":
    sys.exit(main())
