"""Prints, as one JSON line, what assistive technology reads of the alerts in the windows of
the process PID: each alert's name and the roles and names of what it holds. Run with the
system's Python, where the GObject bindings of AT-SPI are installed.

    atspi_probe.py PID
"""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# The page's own tree is the engine's, and large: nothing of the app's is inside it.
SKIPPED = {Atspi.Role.DOCUMENT_WEB, Atspi.Role.DOCUMENT_FRAME}


def children(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child


def parts(node):
    for child in children(node):
        yield {"role": child.get_role_name(), "name": child.get_name()}
        yield from parts(child)


def alerts(node):
    if node.get_role() in SKIPPED:
        return
    if node.get_role() == Atspi.Role.ALERT:
        yield {"name": node.get_name(), "parts": list(parts(node))}
        return
    for child in children(node):
        yield from alerts(child)


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    found = []
    for app in children(desktop):
        if app.get_process_id() == pid:
            found.extend(alerts(app))
    print(json.dumps(found))


if __name__ == "__main__":
    main()
