#!/usr/bin/env python3
"""Fails on an #include that crosses the layer table below, or on a cycle between rooms.

A room is a folder of the code (src/engine, app/manager, service/store, ...); back ends (src/*/backend,
src/platform/desktop, src/platform/web, src/engine/backend) are rooms of their own. Every quoted include
is resolved the way the build resolves it, to the room of the file it names; system includes are checked
only for the platform libraries that belong to back ends.

    scripts/check-layers.py            # the check (exit 1 on a violation)
    scripts/check-layers.py --graph    # the room graph, one edge a line, with counts
"""

import collections
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

SRC = ["src/core", "src/text", "src/platform", "src/engine", "src/toolkit"]

# room -> the rooms its files may include (besides its own). Lower rooms first.
ALLOWED = {
    "src/core": [],
    "src/text": ["src/core"],
    "src/platform": ["src/core"],
    "src/platform/backend": ["src/platform", "src/core"],
    "src/engine": ["src/platform", "src/text", "src/core"],
    # An engine back end may build on the platform's back end of the same device (the browser's file
    # fetches and picture decoder).
    "src/engine/backend": ["src/engine", "src/platform", "src/platform/backend", "src/text", "src/core"],
    "src/toolkit": ["src/engine", "src/platform", "src/text", "src/core"],
    # The app's rooms, lowest first: the stage and event headers, the generated settings and the built-in
    # texts stand under everything.
    "app/stage": [],
    "app/settings": [],
    "app/content": [],
    "app/enum": ["src/platform", "src/core"],
    "app/util": ["src/text", "src/platform", "src/core"],
    "app/imei": ["app/settings", "src/platform", "src/core"],
    "app/manager": ["app/stage", "app/settings", "app/enum", "app/imei", "app/util", "src/engine", "src/platform",
                    "src/text", "src/core"],
    "app/player": ["app/manager", "src/engine", "src/platform", "src/core"],
    "app/api": ["app/stage", "app/settings", "app/enum", "app/manager", "app/util", "src/platform", "src/core"],
    "app/theme": ["app/stage", "src/toolkit", "src/engine", "src/text", "src/core"],
    "app/component": ["app/stage", "app/settings", "app/content", "app/enum", "app/util", "app/manager",
                      "app/theme", "src/toolkit", "src/engine", "src/platform", "src/text", "src/core"],
    "app/mainscreen": ["app/stage", "app/settings", "app/content", "app/enum", "app/util", "app/imei",
                       "app/manager", "app/api", "app/theme", "app/component", "src/toolkit",
                       "src/engine", "src/platform", "src/text", "src/core"],
    # The entry object, the root and the executables: they compose everything, back ends included.
    "app": ["app/stage", "app/settings", "app/content", "app/enum", "app/util", "app/imei", "app/manager",
            "app/player", "app/api", "app/theme", "app/component", "app/mainscreen", "src/toolkit", "src/engine",
            "src/engine/backend", "src/platform", "src/platform/backend", "src/text", "src/core"],
    "service/common": [],
    "service/readings": ["service/common"],
    "service/store": ["service/common"],
    "service/http": ["service/store", "service/readings", "service/common"],
    "service": ["service/http", "service/store", "service/readings", "service/common"],
}
# Tests, tools and benchmarks may use the whole product; a benchmark never leans on a test's helpers.
BENCH = "bench"

# System headers that only back ends may include.
BACKEND_ONLY = re.compile(r"^(SDL[^/]*\.h|SDL2/|curl/|libnotify/|libav[a-z]*/|libsw[a-z]*/|emscripten[./])")
BACKEND_ROOMS = {"src/platform/backend", "src/engine/backend", "app"}

INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^>"]+)[>"]', re.M)


def room_of(path):
    parts = path.split("/")
    top = parts[0]
    if top == "src" and len(parts) > 2:
        if parts[1] == "platform" and ("desktop" in parts[2:-1] or "web" in parts[2:-1]):
            return "src/platform/backend"
        if parts[1] == "engine" and "backend" in parts[2:-1]:
            return "src/engine/backend"
        return "src/" + parts[1]
    if top == "app":
        if path in ("app/SoravaHoroStage.h", "app/SoravaHoroEvents.h"):
            return "app/stage"
        if len(parts) > 2 and parts[1] == "web":
            return "app"  # the browser's entry, beside the desktop's main.cpp
        return "app/" + parts[1] if len(parts) > 2 else "app"
    if top == "service":
        return "service/" + parts[2] if len(parts) > 3 and parts[1] == "src" else "service"
    return top


def include_roots(path):
    top = path.split("/")[0]
    if top == "service":
        return ["service/src"]
    if top == "app":
        return ["app"] + SRC
    if top == "src":
        return SRC
    return ["app", "service/src"] + SRC + ["."]


# Generated headers, by the include name the build gives them.
GENERATED = {"manager/BuildSettings.h": "app/settings", "settings/BuildSettings.h": "app/settings",
             "content/Content.h": "app/content"}


def resolve(path, name, files):
    for base in [os.path.dirname(path)] + include_roots(path):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(ROOT, candidate)):
            return room_of(candidate)
    if name in GENERATED:
        return GENERATED[name]
    # An include folder a target adds by hand: the one tracked file of that name.
    found = [f for f in files if f.endswith("/" + name)]
    return room_of(found[0]) if len(found) == 1 else None


def main():
    files = subprocess.run(["git", "ls-files", "*.cpp", "*.h", "*.cc", "*.hpp", "*.in"], cwd=ROOT,
                           capture_output=True, text=True, check=True).stdout.split()
    edges = collections.Counter()
    problems = []
    for path in files:
        src_room = room_of(path)
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for match in INCLUDE.finditer(text):
            kind, name = match.groups()
            line = text.count("\n", 0, match.start()) + 1
            if kind == "<":
                if BACKEND_ONLY.match(name) and src_room in ALLOWED and src_room not in BACKEND_ROOMS:
                    problems.append(f"{path}:{line}: {src_room} includes <{name}>, a back end's library")
                continue
            target = resolve(path, name, files)
            if target is None or target == src_room:
                continue
            edges[(src_room, target)] += 1
            if src_room in ALLOWED:
                if target not in ALLOWED[src_room]:
                    problems.append(f'{path}:{line}: {src_room} -> {target} ("{name}") is not in the layer table')
            elif src_room == BENCH and target == "tests":
                problems.append(f'{path}:{line}: a benchmark includes {target} ("{name}")')

    if "--graph" in sys.argv:
        for (a, b), n in sorted(edges.items()):
            print(f"{a} -> {b} ({n})")
        return 0

    # A cycle between rooms would show as a violation above unless the table itself has one.
    graph = collections.defaultdict(set)
    for (a, b) in edges:
        if a in ALLOWED and b in ALLOWED:
            graph[a].add(b)
    state = {}

    def visit(node, trail):
        state[node] = 1
        for nxt in sorted(graph[node]):
            if state.get(nxt) == 1:
                problems.append("cycle: " + " -> ".join(trail[trail.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node, [node])

    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
