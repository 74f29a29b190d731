#!/usr/bin/env python3
"""Checks that the folder libraries depend one way.

The layer table is the list of zev_add_folder() calls in the top CMakeLists.txt: each folder names the
folders whose headers it includes, and may only name folders declared before it. This script fails when
- a folder names one declared after it, or itself (a cycle);
- a source of a folder includes a header of a folder it does not reach through its names;
- a folder names a folder it never includes, or includes one it does not name directly (the names are
  exactly what the sources use);
- a test under tests/<folder>/ includes a header of a folder that <folder> cannot reach, itself or through
  the headers outside the folder libraries it includes (tools/, tests/support/), followed to the end;
- a source of a folder below the user interface reaches a JUCE graphics or widget module, itself or through
  the project headers it includes (only tables' picture headers, the ui/ folders and the host may).
"""
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
include_re = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
system_include_re = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)
gui_modules = ("juce_graphics/", "juce_gui_basics/", "juce_gui_extra/", "juce_opengl/")
gui_folders = ("tables", "ui/", "host")


def layer_table():
    text = open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8").read()
    table = []
    for m in re.finditer(r"^\s*zev_add_folder\(([^)]*)\)", text, re.M):
        words = m.group(1).split()
        table.append((words[0], words[1:]))
    return table


def folder_of(include, folders):
    best = None
    for f in folders:
        if include.startswith(f + "/") and "/" not in include[len(f) + 1:]:
            best = f
    return best


def sources(folder):
    d = os.path.join(root, folder)
    if not os.path.isdir(d):
        return []
    return sorted(os.path.join(d, n) for n in os.listdir(d) if n.endswith((".h", ".cpp")))


def text_of(path):
    return open(path, encoding="utf-8", errors="replace").read()


def includes(path):
    return include_re.findall(text_of(path))


def reached(path, seen=None):
    """Every project header `path` reaches through its includes, as repository paths."""
    seen = set() if seen is None else seen
    for inc in includes(path):
        full = os.path.join(root, inc)
        if inc not in seen and os.path.isfile(full):
            seen.add(inc)
            reached(full, seen)
    return seen


def gui_includes(path):
    """The JUCE graphics or widget modules `path` includes, itself or through project headers."""
    found = [(os.path.relpath(path, root), m) for m in system_include_re.findall(text_of(path)) if m.startswith(gui_modules)]
    for inc in sorted(reached(path)):
        found += [(inc, m) for m in system_include_re.findall(text_of(os.path.join(root, inc))) if m.startswith(gui_modules)]
    return found


def main():
    table = layer_table()
    order = [f for f, _ in table]
    folders = set(order)
    errors = []
    reach = {}
    for position, (folder, names) in enumerate(table):
        closure = {folder}
        for n in names:
            if n not in folders or order.index(n) >= position:
                errors.append(f"{folder} names {n}, which is not declared before it")
                continue
            closure |= reach[n]
        reach[folder] = closure

    for folder, names in table:
        used = set()
        for path in sources(folder):
            for inc in includes(path):
                target = folder_of(inc, folders)
                if target is None:
                    continue
                rel = os.path.relpath(path, root)
                if target not in reach[folder]:
                    errors.append(f"{rel} includes {inc}: {folder} is below {target}")
                if target != folder:
                    used.add(target)
        for n in names:
            if n not in used:
                errors.append(f"{folder} names {n} but none of its sources includes a header of it")
        for u in sorted(used - set(names)):
            if u in reach[folder]:
                errors.append(f"{folder} includes headers of {u} without naming it")

    tests = os.path.join(root, "tests")
    for dirpath, _, files in os.walk(tests):
        folder = os.path.relpath(dirpath, tests).replace(os.sep, "/")
        if folder not in folders:
            continue
        for n in sorted(files):
            if not n.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, n)
            direct = includes(path)
            # Headers outside the folder libraries (tools/, tests/support/) count with what they include.
            followed = set(direct)
            for inc in direct:
                full = os.path.join(root, inc)
                if folder_of(inc, folders) is None and os.path.isfile(full):
                    followed |= {f"{r} (through {inc})" for r in reached(full)}
            for entry in sorted(followed):
                inc = entry.split(" ")[0]
                target = folder_of(inc, folders)
                if target is not None and target not in reach[folder]:
                    errors.append(f"{os.path.relpath(path, root)} includes {entry}: tests of {folder} reach only "
                                  f"what {folder} reaches")

    for folder, _ in table:
        if folder.startswith(gui_folders):
            continue
        for path in sources(folder):
            for via, module in gui_includes(path):
                errors.append(f"{os.path.relpath(path, root)} reaches <{module}> through {via}: {folder} is below "
                              f"the user interface")

    for e in errors:
        print("layers:", e)
    if errors:
        return 1
    print(f"layers: {len(table)} folder libraries depend one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
