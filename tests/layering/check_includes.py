#!/usr/bin/env python3
"""Checks the include graph of the sources against the layering rule.

The rule is the "may include" column of the layout table in
docs/architecture.md: that table is its only home, and this check reads it.
A folder always includes its own files. Every folder that holds sources has
a row of its own, or lies under a row whose cell is "anything" (tests/,
bench/): a folder without a row is a fault, not a folder left unchecked. On
top of the table:

- the host interface's folders and the plug-in's (given by the build with
  --interface-folders and --plugin-folders) include, in angle brackets,
  only standard headers;
- a file under tests/e2e/ reaches no plug-in header through any chain of
  includes: the end-to-end tests see the module only as the host does;
- no file includes itself through any chain;
- a folder whose "may include" cell begins with "standard headers" (the
  image module's) includes, in angle brackets, only standard headers and
  the libraries that the cell names;
- a library named in the table of libraries kept in one place (the one with
  an "included only in" column) has its headers included only there.

Prints the folder-level graph of the plug-in's folders, then every fault,
and exits 1 when there is one.
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
SKIPPED_DIRS = {"build", ".git", "examples", "node_modules"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
TOKEN = re.compile(r"`([^`]+)`")

# The C++17 standard library and the C headers that the C-compatible host
# declarations may use.
STANDARD_HEADERS = set(
    """algorithm any array atomic bitset cassert cctype cerrno cfenv cfloat charconv chrono
    cinttypes climits clocale cmath codecvt complex condition_variable csetjmp csignal cstdarg
    cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution
    filesystem forward_list fstream functional future initializer_list iomanip ios iosfwd
    iostream istream iterator limits list locale map memory memory_resource mutex new numeric
    optional ostream queue random ratio regex scoped_allocator set shared_mutex sstream stack
    stdexcept streambuf string string_view system_error thread tuple type_traits typeindex
    typeinfo unordered_map unordered_set utility valarray variant vector
    assert.h ctype.h errno.h float.h inttypes.h limits.h math.h stdarg.h stdbool.h stddef.h
    stdint.h stdio.h stdlib.h string.h time.h""".split()
)


class Rule:
    def __init__(self, folder, cell):
        self.folder = folder  # "paramlib/", "tests/e2e/"
        self.anything = cell.strip().lower().startswith("anything")
        self.allowed = [t for t in TOKEN.findall(cell) if t.endswith("/") or t.endswith(".h")]
        self.standard_only = cell.strip().lower().startswith("standard headers")

    def permits_system(self, header):
        """Whether an angle-bracket include is allowed: always, unless the
        cell keeps the folder to standard headers and the libraries it names."""
        if not self.standard_only or header in STANDARD_HEADERS:
            return True
        return any(header.startswith(a) for a in self.allowed if a.endswith("/"))

    def permits(self, header):
        if self.anything or header.startswith(self.folder):
            return True
        return any(header == a or (a.endswith("/") and header.startswith(a)) for a in self.allowed)


def table_rows(doc_path, column_name):
    """The data rows of the first table in the document whose header row has
    a column named `column_name`: each row's cells, with that column's index."""
    with open(doc_path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    rows, column = [], None
    for line in lines:
        if not line.startswith("|"):
            if column is not None and rows:
                break  # the table has ended
            column = None
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if column is None:
            lowered = [c.lower() for c in cells]
            if column_name in lowered:
                column = lowered.index(column_name)
            continue
        if set(line.replace("|", "").strip()) <= set("-: "):
            continue  # the separator row
        rows.append((cells, column))
    return rows


def read_rules(doc_path):
    """The rows of the table whose header has a "may include" column."""
    rules = []
    for cells, column in table_rows(doc_path, "may include"):
        for folder in TOKEN.findall(cells[0]):
            if folder.endswith("/") and column < len(cells):
                rules.append(Rule(folder, cells[column]))
    if not rules:
        sys.exit(f"{doc_path}: no layout table with a 'may include' column")
    # The most specific folder first: tests/e2e/ before tests/.
    return sorted(rules, key=lambda r: -len(r.folder))


def read_confinements(doc_path):
    """(header prefix, [folders and files]) for each row of the table whose
    header has an "included only in" column; none when there is no such table."""
    confinements = []
    for cells, column in table_rows(doc_path, "included only in"):
        places = TOKEN.findall(cells[column]) if column < len(cells) else []
        for prefix in TOKEN.findall(cells[0]):
            confinements.append((prefix, places))
    return confinements


def source_files(root):
    for top, dirs, files in os.walk(root):
        rel_top = os.path.relpath(top, root)
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("."))
        if rel_top == ".":
            dirs[:] = [d for d in dirs if not d.startswith("build")]
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.normpath(os.path.join(rel_top, name)).replace(os.sep, "/")


def includes_of(root, path):
    """(kind, header as written, resolved repository path or None)."""
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        text = f.read()
    for kind, header in INCLUDE.findall(text):
        resolved = None
        if kind == '"':
            for candidate in (os.path.join(os.path.dirname(path), header), header):
                candidate = os.path.normpath(candidate).replace(os.sep, "/")
                if os.path.isfile(os.path.join(root, candidate)):
                    resolved = candidate
                    break
        yield kind, header, resolved


def top_folder(path):
    return path.split("/", 1)[0] + "/" if "/" in path else ""


def host_folder(path):
    """The stand-in host's folder of a file under hostsim/: "hostsim/io/"."""
    return path.rsplit("/", 1)[0] + "/"


def find_cycle(graph):
    """One chain of includes that comes back to its start, or None."""
    state, stack = {}, []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in graph.get(node, ()):
            if state.get(nxt) == "open":
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = "done"
        return None

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--doc", default="docs/architecture.md")
    parser.add_argument("--interface-folders", nargs="+", required=True)
    parser.add_argument("--plugin-folders", nargs="+", required=True)
    args = parser.parse_args()

    root = os.path.abspath(args.root)
    rules = read_rules(os.path.join(root, args.doc))
    confinements = read_confinements(os.path.join(root, args.doc))
    interface = [f.rstrip("/") + "/" for f in args.interface_folders]
    plugin = [f.rstrip("/") + "/" for f in args.plugin_folders]
    layered = interface + plugin  # lowest first
    faults, graph, folder_edges, host_edges = [], {}, {}, {}

    unruled = set()
    for path in source_files(root):
        rule = next((r for r in rules if path.startswith(r.folder)), None)
        folder = path.rsplit("/", 1)[0] + "/" if "/" in path else "./"
        if not (rule and (rule.folder == folder or rule.anything)) and folder not in unruled:
            unruled.add(folder)
            faults.append(f"{folder}: holds sources but has no row in the layout table"
                          + (f" (the row of {rule.folder} covers no folder below it)" if rule else ""))
        in_plugin = top_folder(path) in layered
        graph[path] = []
        for kind, header, resolved in includes_of(root, path):
            where = f"{path}: #include {'<' + header + '>' if kind == '<' else chr(34) + header + chr(34)}"
            if kind == "<":
                for prefix, places in confinements:
                    if header.startswith(prefix) and not any(
                        path == p or (p.endswith("/") and path.startswith(p)) for p in places
                    ):
                        faults.append(f"{where}: {prefix} is included only in {', '.join(places)}")
                if in_plugin and header not in STANDARD_HEADERS:
                    faults.append(f"{where}: the plug-in uses the standard library only")
                elif rule and not in_plugin and not rule.permits_system(header):
                    faults.append(f"{where}: {rule.folder} includes only standard headers "
                                  f"and {', '.join(rule.allowed) or 'no library'}")
                continue
            if resolved is None:
                faults.append(f"{where}: no such file in the repository")
                continue
            graph[path].append(resolved)
            if rule and not rule.permits(resolved):
                faults.append(f"{where}: {rule.folder} may not include {top_folder(resolved)}")
            if path.startswith("hostsim/") and resolved.startswith("hostsim/"):
                here, there = host_folder(path), host_folder(resolved)
                if here != there:
                    host_edges.setdefault(here, set()).add(there)
            if in_plugin and top_folder(resolved) in layered and top_folder(path) != top_folder(resolved):
                edge = (top_folder(path), top_folder(resolved))
                folder_edges.setdefault(edge, set()).add(resolved)

    # The end-to-end tests reach no plug-in header, however indirectly.
    for start in (p for p in graph if p.startswith("tests/e2e/")):
        seen, todo = set(), [start]
        while todo:
            node = todo.pop()
            for nxt in graph.get(node, ()):
                if nxt in seen:
                    continue
                seen.add(nxt)
                if top_folder(nxt) in plugin:
                    faults.append(f"{start}: reaches the plug-in header {nxt} (through {node})")
                else:
                    todo.append(nxt)

    cycle = find_cycle(graph)
    if cycle:
        faults.append("files that include each other: " + " -> ".join(cycle))

    # The folders in the build's order, lowest first. An arrow to a later
    # folder is upward; the only ones allowed are seams, where the table names
    # every header that may be reached.
    print("include graph of the plug-in's folders (lowest first):")
    rank = {folder: i for i, folder in enumerate(layered)}
    upward = 0
    for (src, dst), headers in sorted(folder_edges.items(), key=lambda e: (rank[e[0][0]], rank[e[0][1]])):
        names = ", ".join(sorted(headers))
        if rank[dst] < rank[src]:
            print(f"  {src} -> {dst}  ({len(headers)} header{'s' if len(headers) != 1 else ''})")
            continue
        rule = next(r for r in rules if src.startswith(r.folder))
        if all(h in rule.allowed for h in headers):
            print(f"  {src} -> {dst}  seam named in the table: {names}")
        else:
            upward += 1
            print(f"  {src} -> {dst}  UPWARD: {names}")
            faults.append(f"{src} reaches up into {dst}: {names}")
    print("include graph of the stand-in host's folders:")
    for src in sorted(host_edges):
        print(f"  {src} -> {', '.join(sorted(host_edges[src]))}")
    print(f"{len(graph)} files read, {sum(len(v) for v in graph.values())} includes; "
          f"{upward} upward arrow{'s' if upward != 1 else ''} outside the named seams; "
          f"{'no cycle' if not cycle else 'a cycle'}")
    for fault in faults:
        print("FAULT " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
