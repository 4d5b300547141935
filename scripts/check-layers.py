#!/usr/bin/env python3
"""Checks the build graph of a configured build folder: no cycle between the project's targets, and
no file that includes a header of a library its target does not link (directly or through what it
links). Usage: scripts/check-layers.py [configured build folder]

Without an argument it configures a build folder of its own in a temporary folder (tests included,
as CI checks them) and removes it afterwards; the checkout is left as it was. A folder given must
already be configured (scripts/build.sh test makes build/test).

The link graph comes from `cmake --graphviz`; which library owns a header comes from the folders
that cmake/Velloria.cmake makes in <build>/include/<target>/; which target compiles a source file
comes from compile_commands.json. Exits 1 and lists every fault when there is one."""

import json
import os
import re
import subprocess
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
NODE = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]*)"')
EDGE = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"')
OBJECT_DIR = re.compile(r'CMakeFiles/([^/]+)\.dir/')


def link_graph(source, build):
    """Target name -> names of the targets it links directly."""
    with tempfile.TemporaryDirectory() as folder:
        dot = os.path.join(folder, "graph.dot")
        subprocess.run(["cmake", "-S", source, "-B", build, "--graphviz=" + dot],
                       check=True, stdout=subprocess.DEVNULL)
        names, graph = {}, {}
        with open(dot, encoding="utf-8") as text:
            for line in text:
                if m := NODE.match(line):
                    names[m.group(1)] = m.group(2)
                elif m := EDGE.match(line):
                    graph.setdefault(names[m.group(1)], set()).add(names[m.group(2)])
        for name in names.values():
            graph.setdefault(name, set())
        return graph


def cycles(graph):
    """Strongly connected components of more than one target, and targets that link themselves."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for next_node in graph[node]:
            if next_node not in index:
                visit(next_node)
                low[node] = min(low[node], low[next_node])
            elif next_node in on_stack:
                low[node] = min(low[node], index[next_node])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1 or node in graph[node]:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def closure(graph, target):
    seen, todo = set(), [target]
    while todo:
        for next_node in graph.get(todo.pop(), ()):
            if next_node not in seen:
                seen.add(next_node)
                todo.append(next_node)
    return seen


def header_owners(build):
    """Real path of every exposed file -> the target that exposes it. A link to a single file wins
    over a link to its folder, and a deeper folder over the one above it."""
    stage = os.path.join(build, "include")
    owners = {}  # path -> (depth, target)
    if not os.path.isdir(stage):
        return {}
    for target in sorted(os.listdir(stage)):
        for folder, dirs, files in os.walk(os.path.join(stage, target)):
            for entry in dirs + files:
                link = os.path.join(folder, entry)
                if not os.path.islink(link):
                    continue
                real = os.path.realpath(link)
                if os.path.isdir(real):
                    depth = real.count(os.sep)
                    for sub, _, names in os.walk(real):
                        for name in names:
                            path = os.path.join(sub, name)
                            if owners.get(path, (-1,))[0] < depth:
                                owners[path] = (depth, target)
                else:
                    owners[real] = (1 << 30, target)
    return {path: target for path, (_, target) in owners.items()}


def source_targets(build):
    """Real path of every compiled source -> the targets that compile it."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as text:
        commands = json.load(text)
    sources = {}
    for command in commands:
        m = OBJECT_DIR.search(command.get("output", "") or command.get("command", ""))
        if m:
            path = os.path.realpath(os.path.join(command["directory"], command["file"]))
            sources.setdefault(path, set()).add(m.group(1))
    return sources


def include_faults(source, build, graph):
    owners = header_owners(build)
    stage = os.path.join(build, "include")
    files = {path: {target} for path, target in owners.items()}
    for path, targets in source_targets(build).items():
        files.setdefault(path, set()).update(targets)
    faults = []
    reach = {}
    for path in sorted(files):
        if not path.startswith(os.path.realpath(source) + os.sep) or not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as text:
            includes = INCLUDE.findall(text.read())
        for include in includes:
            header = next((os.path.realpath(os.path.join(stage, target, include))
                           for target in sorted(os.listdir(stage))
                           if os.path.exists(os.path.join(stage, target, include))), None)
            library = owners.get(header)
            if not library:
                continue
            for target in sorted(files[path]):
                if target == library:
                    continue
                if target not in reach:
                    reach[target] = closure(graph, target)
                if library not in reach[target]:
                    faults.append(f"{os.path.relpath(path, source)}: includes \"{include}\" of "
                                  f"{library}, which {target} does not link")
    return faults


def check(source, build):
    graph = link_graph(source, build)
    faults = ["cycle between targets: " + " <-> ".join(c) for c in cycles(graph)]
    faults += include_faults(source, build, graph)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} layer fault(s); see cmake/README.md", file=sys.stderr)
        return 1
    print("layers: no cycle, every include is linked")
    return 0


def main():
    source = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    if len(sys.argv) > 1:
        build = os.path.realpath(sys.argv[1])
        if not os.path.isfile(os.path.join(build, "CMakeCache.txt")):
            print(f"{sys.argv[1]}: not a configured build folder; configure it first (scripts/build.sh test "
                  "makes build/test) or run without an argument to check in a temporary one", file=sys.stderr)
            return 2
        return check(source, build)
    with tempfile.TemporaryDirectory(prefix="check-layers-") as build:
        subprocess.run(["cmake", "-S", source, "-B", build, "-DVELLORIA_TESTS=ON"], check=True,
                       stdout=subprocess.DEVNULL)
        return check(source, build)


if __name__ == "__main__":
    sys.exit(main())
