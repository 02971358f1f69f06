#!/usr/bin/env python3
"""Checks that the includes among the files under src/ form no circle.

  tools/check_includes.py [--help] [--modules] [SRC_DIR]

Exits 0 when there is none, 1 with the circle named when there is one, 2 when
SRC_DIR is not a folder of sources.
--modules prints which module includes which (a module is a folder of src/).
"""
import os
import re
import sys

USAGE = "usage: tools/check_includes.py [--help] [--modules] [SRC_DIR]"


def includes(src, path):
    found = []
    with open(os.path.join(src, path)) as f:
        for line in f:
            m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
            if not m:
                continue
            name = m.group(1)
            local = os.path.normpath(os.path.join(os.path.dirname(path), name))
            for candidate in (local, os.path.normpath(name)):
                if os.path.isfile(os.path.join(src, candidate)):
                    found.append(candidate)
                    break
    return found


def main(argv):
    modules = False
    src = None
    for arg in argv:
        if arg in ("-h", "--help"):
            print(__doc__.strip())
            return 0
        if arg == "--modules":
            modules = True
        elif arg.startswith("-"):
            print(USAGE, file=sys.stderr)
            return 2
        elif src is None:
            src = arg
        else:
            print(USAGE, file=sys.stderr)
            return 2
    if src is None:
        src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    if not os.path.isdir(src):
        print("SRC_DIR: \"%s\" is not a folder" % src, file=sys.stderr)
        return 2
    files = []
    for root, _, names in os.walk(src):
        for n in names:
            if n.endswith((".h", ".cpp")):
                files.append(os.path.relpath(os.path.join(root, n), src))
    # A check of nothing would pass whatever the tree is.
    if not files:
        print("SRC_DIR: \"%s\" holds no .h or .cpp files" % src, file=sys.stderr)
        return 2
    graph = {f: includes(src, f) for f in sorted(files)}

    # Depth-first search; a file met again while still on the path closes a
    # circle.
    state = {}
    path = []

    def visit(f):
        state[f] = 1
        path.append(f)
        for g in graph.get(f, []):
            if state.get(g) == 1:
                return path[path.index(g):] + [g]
            if g not in state:
                circle = visit(g)
                if circle:
                    return circle
        path.pop()
        state[f] = 2
        return None

    for f in graph:
        if f not in state:
            circle = visit(f)
            if circle:
                print("include circle: " + " -> ".join(circle), file=sys.stderr)
                return 1

    if modules:
        edges = {}
        for f, targets in graph.items():
            a = os.path.dirname(f) or f
            for g in targets:
                b = os.path.dirname(g) or g
                if a != b:
                    edges.setdefault(a, set()).add(b)
        for a in sorted(edges):
            print(a + ": " + " ".join(sorted(edges[a])))
    print("no include circle among %d files" % len(graph))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
