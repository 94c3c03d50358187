#!/usr/bin/env python3
"""Fails when an include points up a floor.

The floors, from the ground: core; the target profiles and XDG files (platform), the runner link
and the updater; the application; the GTK desktop; main.cpp. A folder includes its own headers
and those of the floors below it, never a sibling's. Each floor's unit tests include what that
floor may, through the support headers in tests/unit/ too, and every unit test file belongs to
a floor. Usage: floors.py <source folder>
"""
import os
import re
import sys

# What each folder may include besides itself.
BELOW = {
    "core": set(),
    "platform": {"core"},
    "runner": {"core"},
    "update": {"core"},
    "app": {"runner", "update", "core"},
    "platform/gtk": {"app", "runner", "update", "platform", "core"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(header):
    """The floor folder of an include written as src/ spells it, or None for a local header."""
    parts = header.split("/")
    if len(parts) >= 3 and parts[0] == "platform" and parts[1] == "gtk":
        return "platform/gtk"
    if len(parts) >= 2 and parts[0] in BELOW:
        return parts[0]
    return None


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


def reached(path, support_dir, seen):
    """The floor folders a file includes, following the local support headers of the tests."""
    floors = {}
    for header in includes(path):
        floor = folder_of(header)
        if floor:
            floors.setdefault(floor, header)
            continue
        local = os.path.join(support_dir, header) if support_dir else None
        if local and os.path.isfile(local) and local not in seen:
            seen.add(local)
            for f, h in reached(local, support_dir, seen).items():
                floors.setdefault(f, "%s (through %s)" % (h, header))
    return floors


def main(root):
    faults = []
    src = os.path.join(root, "src")
    for dirpath, _, names in os.walk(src):
        folder = os.path.relpath(dirpath, src).replace(os.sep, "/")
        if folder not in BELOW:
            continue
        allowed = BELOW[folder] | {folder}
        for name in sorted(names):
            path = os.path.join(dirpath, name)
            for floor, header in reached(path, None, set()).items():
                if floor not in allowed:
                    faults.append("src/%s/%s includes %s" % (folder, name, header))

    unit = os.path.join(root, "tests", "unit")
    for name in sorted(os.listdir(unit)):
        if name.endswith(".cpp"):
            faults.append("tests/unit/%s belongs to no floor: move it into the folder of what it tests" % name)
    for folder in sorted(os.listdir(unit)):
        floor_dir = os.path.join(unit, folder)
        if not os.path.isdir(floor_dir):
            continue
        if folder not in BELOW:
            faults.append("tests/unit/%s is no floor" % folder)
            continue
        allowed = BELOW[folder] | {folder}
        if folder != "core":
            allowed |= {"platform"}  # the target profiles serve every floor's tests as the port
        for name in sorted(os.listdir(floor_dir)):
            path = os.path.join(floor_dir, name)
            for floor, header in reached(path, unit, set()).items():
                if floor not in allowed:
                    faults.append("tests/unit/%s/%s includes %s" % (folder, name, header))

    for fault in faults:
        print("floors: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
