#!/usr/bin/env python3
"""Checks that every include of the project's code follows the layering: a folder of src/
includes its own headers and those of the folders it may build on, never a layer above it or
a sibling plugin; a unit test of a folder builds on what that folder may build on (and the
bridge); nothing under src/ includes test, tool or benchmark code. Every include form counts: quoted, angled
and relative to the including file. Prints each include that breaks the rule and fails;
prints nothing otherwise.

Usage: check_layers.py SRC_DIR STAMP_FILE
"""
import pathlib
import re
import sys

BASE = {"support"}
SHELL = BASE | {"context", "shell"}
# What each folder under src/ may include besides itself.
ALLOWED = {
    "support": set(),
    "context": BASE,
    "shell": SHELL,
    "bridge": SHELL,
    # Plugins build on the shell, never on the bridge, browsing or each other.
    "deep_link": SHELL,
    "opener": SHELL,
    "single_instance": SHELL,
    "updater": SHELL,
    "window_state": SHELL,
    # The launcher runs before GTK is loaded: GLib-only pieces.
    "launcher": BASE | {"single_instance"},
    "browsing": SHELL | {"deep_link", "opener"},
    # The files directly in src/ compose the application.
    "": None,
}
# Unit-test folders named for something other than the src/ folder they test.
TESTED = {"capabilities": "context", "content": "shell", "url": "support", "updater_commands": "updater",
          "updater_install": "updater", "webkit": "shell", "app": ""}
CODE = {".h", ".cpp", ".in", ".c"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.MULTILINE)


def included_folder(path, target, src):
    """The src/ folder an include names ("" for src/ itself), or None when it names none."""
    candidates = [path.parent / target, src / target]
    for candidate in candidates:
        resolved = candidate.resolve()
        if resolved.is_file() and src.resolve() in resolved.parents:
            relative = resolved.relative_to(src.resolve())
            return relative.parts[0] if len(relative.parts) > 1 else ""
    return None


def main():
    src, stamp = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    root = src.parent
    broken = []

    for path in sorted(src.rglob("*")):
        if path.suffix not in CODE:
            continue
        relative = path.relative_to(src)
        folder = relative.parts[0] if len(relative.parts) > 1 else ""
        allowed = ALLOWED.get(folder, set())
        for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            for outside in ("tests", "tools", "bench"):
                if (path.parent / target).resolve().is_relative_to((root / outside).resolve()):
                    broken.append(f"src/{relative}: includes {target}, which is {outside}/ code")
            if allowed is None:
                continue
            included = included_folder(path, target, src)
            if included is not None and included != folder and included not in allowed:
                broken.append(f"src/{relative}: includes {included or 'src'}/, which {folder or 'src'}/ may not build on")

    # A folder's unit tests build on that folder and what it may build on, and on the bridge,
    # through which pages reach every plugin's commands, beside the tests' own helpers. The
    # application's tests, the end-to-end helpers, tools and benchmarks may build on all of src/.
    unit = root / "tests" / "unit"
    for path in sorted(unit.rglob("*")):
        if path.suffix not in CODE:
            continue
        relative = path.relative_to(unit)
        area = relative.parts[0] if len(relative.parts) > 1 else None
        tested = TESTED.get(area, area)
        allowed = ALLOWED.get(tested, None) if tested is not None else None
        if allowed is None:
            continue
        allowed = allowed | {"bridge"}
        for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            included = included_folder(path, target, src)
            if included is not None and included != tested and included not in allowed:
                broken.append(f"tests/unit/{relative}: includes {included or 'src'}/, "
                              f"which {tested}/ and its tests may not build on")
    if broken:
        print("\n".join(broken), file=sys.stderr)
        return 1
    stamp.write_text("layers hold\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
