#!/usr/bin/env python3
"""Resolves the capability set at build time and writes it out as C++ constant tables.

usage: resolve_capabilities.py <output.cpp> <capability.json> <manifest.json>...

A manifest lists one command group's commands and its default permission set. Every
command c gets two permissions, "allow-" + c and "deny-" + c (underscores as hyphens).
The capability names the permissions granted to pages in some windows: "<group>:<name>",
where <name> is a permission or the group's "default" set. Sets expand recursively; a set
member without a group prefix belongs to the set's group. Every allowed command becomes
one grant under "plugin:<group without core:>|<command>", every denied one a denial.
Grants are not merged: a command reached through two permissions gets two grants.
"""
import json
import sys


class ResolveError(Exception):
    pass


def permission_name(kind, command):
    return f"{kind}-{command.replace('_', '-')}"


def command_key(group, command):
    return f"plugin:{group.removeprefix('core:')}|{command}"


def split_permission(reference, default_group=None):
    group, sep, name = reference.rpartition(":")
    if not sep:
        if default_group is None:
            raise ResolveError(f"permission `{reference}` names no group")
        return default_group, reference
    return group, name


def load_manifests(paths):
    manifests = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        group = data["group"]
        if group in manifests:
            raise ResolveError(f"{path}: group `{group}` is defined twice")
        permissions = {}
        for command in data["commands"]:
            for kind in ("allow", "deny"):
                name = permission_name(kind, command)
                if name in permissions:
                    raise ResolveError(f"{path}: permission `{name}` is defined twice")
                permissions[name] = (kind, command)
        manifests[group] = {"default": data["default"], "permissions": permissions}
    return manifests


def resolve_permission(manifests, group, name, seen=()):
    """Yields (kind, group, command) for one permission or set, in listed order."""
    if group not in manifests:
        raise ResolveError(f"unknown command group `{group}`")
    if name == "default":
        if group in seen:
            raise ResolveError(f"default set of `{group}` includes itself")
        for member in manifests[group]["default"]:
            member_group, member_name = split_permission(member, group)
            yield from resolve_permission(manifests, member_group, member_name, seen + (group,))
        return
    try:
        kind, command = manifests[group]["permissions"][name]
    except KeyError:
        raise ResolveError(f"unknown permission `{group}:{name}`") from None
    yield kind, group, command


def resolve(manifests, capability):
    contexts = [("remote", url) for url in capability.get("remote", {}).get("urls", [])]
    if not contexts:
        contexts = [("local", "")]
    windows = tuple(capability.get("windows", []))
    webviews = tuple(capability.get("webviews", []))
    tables = {"allow": {}, "deny": {}}
    for reference in capability["permissions"]:
        group, name = split_permission(reference)
        for kind, command_group, command in resolve_permission(manifests, group, name):
            grants = tables[kind].setdefault(command_key(command_group, command), [])
            grants.extend((origin, url, windows, webviews) for origin, url in contexts)
    # Every set member must name a real permission, granted or not.
    for group in manifests:
        list(resolve_permission(manifests, group, "default"))
    return tables["allow"], tables["deny"]


def literal(text):
    out = []
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if ch in '"\\':
            out.append("\\" + ch)
        elif 0x20 <= byte < 0x7F:
            out.append(ch)
        else:
            out.append(f"\\{byte:03o}")
    return '"' + "".join(out) + '"'


class Writer:
    """Collects constant arrays, writing each distinct one once."""

    def __init__(self):
        self.lines = []
        self.arrays = {}

    def array(self, element_type, items, prefix=None):
        """Name of a constant array of `element_type` holding `items`, or "{}" when empty."""
        items = tuple(items)
        if not items:
            return "{}"
        key = (element_type, items)
        if key not in self.arrays:
            name = f"k{prefix or element_type}{len(self.arrays)}"
            self.arrays[key] = name
            self.lines.append(f"constexpr {element_type} {name}[] = {{")
            self.lines.extend(f"  {item}," for item in items)
            self.lines.append("};")
        return self.arrays[key]

    def strings(self, items):
        return self.array("std::string_view", map(literal, items), "Strings")

    def command_table(self, table):
        entries = []
        for command in sorted(table):
            grants = [f"{{Origin::{origin}, {literal(url)}, {self.strings(windows)}, {self.strings(webviews)}}}"
                      for origin, url, windows, webviews in table[command]]
            entries.append(f"{{{literal(command)}, {self.array('Grant', grants)}}}")
        return self.array("CommandGrants", entries)

    def manifests(self, manifests):
        entries = []
        for group in sorted(manifests):
            permissions = []
            for name, (kind, command) in sorted(manifests[group]["permissions"].items()):
                commands = self.strings([command])
                allow, deny = (commands, "{}") if kind == "allow" else ("{}", commands)
                permissions.append(f"{{{literal(name)}, {allow}, {deny}}}")
            default_set = self.strings(manifests[group]["default"])
            entries.append(f'{{{literal(group)}, {{"default", "", {default_set}}}, '
                           f'{self.array("Permission", permissions)}}}')
        return self.array("Manifest", entries)


def generate(manifests, grants, denials):
    w = Writer()
    grant_table = w.command_table(grants)
    denial_table = w.command_table(denials)
    manifest_table = w.manifests(manifests)
    return "\n".join([
        "// Generated by resolve_capabilities.py from the capability file and the permission",
        "// manifests. Do not edit.",
        '#include "context/capabilities/capabilities.h"',
        "",
        "namespace context::capabilities {",
        "namespace {",
        "",
        *w.lines,
        "",
        "}  // namespace",
        "",
        f"std::span<const CommandGrants> grant_table() {{ return {grant_table}; }}",
        f"std::span<const CommandGrants> denial_table() {{ return {denial_table}; }}",
        f"std::span<const Manifest> manifests() {{ return {manifest_table}; }}",
        "",
        "}  // namespace context::capabilities",
        "",
    ])


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    output, capability_path, manifest_paths = argv[1], argv[2], argv[3:]
    try:
        manifests = load_manifests(manifest_paths)
        with open(capability_path, encoding="utf-8") as f:
            capability = json.load(f)
        grants, denials = resolve(manifests, capability)
    except KeyError as error:
        print(f"resolve_capabilities: missing member {error}", file=sys.stderr)
        return 1
    except (OSError, ValueError, ResolveError) as error:
        print(f"resolve_capabilities: {error}", file=sys.stderr)
        return 1
    with open(output, "w", encoding="utf-8") as f:
        f.write(generate(manifests, grants, denials))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
