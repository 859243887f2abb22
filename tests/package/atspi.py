#!/usr/bin/python3
"""Drives the running program through its accessibility tree (AT-SPI), the
way assistive technology does: no pixel positions, no test hooks.

    atspi.py press NAME [ROLE]   press the first control called NAME
    atspi.py wait NAME [ROLE]    wait until a control called NAME exists
    atspi.py dump                print the tree (role and name), for a failure report

Waits up to 60 s for the program and the control; exit status 1 when the
deadline passes."""
import sys
import time

import pyatspi

APPLICATION = "molviProgram"
DEADLINE = 60.0


def find(node, name, role, depth=0):
    if node is None or depth > 64:
        return None
    try:
        if node.name == name and (role is None or node.getRoleName() == role):
            return node
        children = list(node)
    except Exception:  # a node that went away while we walked
        return None
    for child in children:
        found = find(child, name, role, depth + 1)
        if found is not None:
            return found
    return None


def control(name, role):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.name == APPLICATION:
                found = find(app, name, role)
                if found is not None:
                    return found
        except Exception:
            continue
    return None


def dump(node, depth=0):
    if node is None or depth > 64:
        return
    try:
        print(f"{'  ' * depth}{node.getRoleName()} {node.name!r}")
        children = list(node)
    except Exception:
        return
    for child in children:
        dump(child, depth + 1)


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "dump":
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == APPLICATION:
                dump(app)
        return 0
    if len(sys.argv) < 3 or sys.argv[1] not in ("press", "wait"):
        print(__doc__, file=sys.stderr)
        return 2
    command, name = sys.argv[1], sys.argv[2]
    role = sys.argv[3] if len(sys.argv) > 3 else None
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        node = control(name, role)
        if node is not None:
            if command == "wait":
                return 0
            # "Press" clicks; "Toggle" only flips a check state without a click.
            action = node.queryAction()
            names = [action.getName(index).lower() for index in range(action.nActions)]
            for wanted in ("press", "click"):
                if wanted in names and action.doAction(names.index(wanted)):
                    return 0
        time.sleep(0.2)
    print(f"atspi: no control {name!r} ({role or 'any role'}) within {DEADLINE:.0f} s", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
