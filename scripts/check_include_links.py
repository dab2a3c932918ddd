#!/usr/bin/env python3
"""Every #include of a project file follows a usable link, and widget-free targets include no widget.

Reads the manifest that cmake/KivoIncludeCheck.cmake writes at the end of the configure ("target"
lines: name, type, source folder, sources, own links, interface links, widget mark; "qt" lines:
a Qt module and its include folders; lists separated by "|") and scans every project file with
includes under the top of the tree (.h .hh .hpp .hxx .c .cc .cpp .cxx .def .inc .ipp .tpp).

Which files are scanned: every such file of the tree, except build trees (a folder holding a
CMakeCache.txt), hidden folders, and the folders given with --skip (folders that belong to no
configured target by design: the small trees of the checks' own tests, fuzz/ when KIVO_FUZZ is
off). A skipped folder is scanned after all when a target of the manifest has a source in it, so
the fuzz targets are checked in a configure that builds them.

Which targets a file belongs to: the targets that list it among their sources, else the targets
with a source in its folder (a header beside the sources of a target is that target's even when
no list names it). A file that belongs to no target is reported: give it a target, or move it.

What a target may include: its own files, the files of the targets it links itself (public and
private links alike), and, transitively, what those pass on: their interface links (CMake's
INTERFACE_LINK_LIBRARIES). An entry "$<LINK_ONLY:x>" there is a private link of a static
library: it is linked but passes nothing on, so x's headers are not usable through it.

A file with several owners is judged in each owner that compiles it: each of those must be able
to use every project header the file includes, and the check names each one that cannot. A file
that targets list is compiled (or read by moc) in every one of them. A file that no target lists
is judged in each target of its folder whose own sources reach it through their includes, and,
when none does (a header nothing includes yet), in every target of its folder.

An include names a project file when its path is found as the compiler looks: a quoted one beside
the including file or from the top of the tree, one in <...> from the top of the tree (system
and Qt headers are not found there).

Widget-free targets (kivo_keep_widget_free, the manifest's mark): their files must not include a
Qt Widgets header, nor a Qt Gui header unless the mark allows the GUI, in either spelling:
<QtWidgets/QPushButton> (module folder first) or <QPushButton> / <qpushbutton.h> (a name found in
the module's include folder that the configure reported, and not in Qt Core's).

Exit status 0 when all is well, 1 with one line per problem otherwise, 2 when the manifest cannot
be read. Crossings listed in the --known file ("including -> included", one a line, paths from the
top of the tree, "#" starts a comment) are reported as known and do not fail the check; a known
crossing that no longer occurs is reported so that the list shrinks.
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"\n]+)[>"]', re.MULTILINE)
TOKEN = re.compile(r"[A-Za-z0-9_.+-]+(?:::[A-Za-z0-9_.+-]+)*")
SCANNED = (".h", ".hh", ".hpp", ".hxx", ".c", ".cc", ".cpp", ".cxx", ".def", ".inc", ".ipp",
           ".tpp")
LINK_ONLY = "$<LINK_ONLY:"


class Target:
    def __init__(self, name, kind, folder, sources, links, interface_links, mark):
        self.name = name
        self.kind = kind
        self.folder = folder
        self.sources = sources
        self.links = links
        self.interface_links = interface_links
        self.mark = mark


def split_list(text):
    return [item for item in text.split("|") if item]


def read_manifest(path):
    """The targets of the manifest by name, and the include folders of the Qt modules."""
    targets = {}
    qt = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line:
                continue
            parts = line.split("\t")
            if parts[0] == "target" and len(parts) == 8:
                _, name, kind, folder, sources, links, interface_links, mark = parts
                targets[name] = Target(name, kind, os.path.normpath(folder),
                                       [os.path.normpath(s) for s in split_list(sources)],
                                       split_list(links), split_list(interface_links), mark)
            elif parts[0] == "qt" and len(parts) == 3:
                qt[parts[1]] = split_list(parts[2])
            else:
                raise ValueError(f"{path}:{number}: not a line of the manifest (written by an "
                                 f"older configure? configure again)")
    return targets, qt


def without_link_only(entry):
    """The entry with every $<LINK_ONLY:...> taken out (nested expressions included)."""
    out = []
    i = 0
    while True:
        at = entry.find(LINK_ONLY, i)
        if at < 0:
            out.append(entry[i:])
            return "".join(out)
        out.append(entry[i:at])
        depth = 1
        j = at + len(LINK_ONLY)
        while j < len(entry) and depth:
            if entry.startswith("$<", j):
                depth += 1
                j += 2
                continue
            if entry[j] == ">":
                depth -= 1
            j += 1
        i = j


def named_targets(entries, targets, passed_on_only):
    """The project targets that link entries name (generator expressions looked into)."""
    names = set()
    for entry in entries:
        if passed_on_only:
            entry = without_link_only(entry)
        for token in TOKEN.findall(entry):
            if token in targets:
                names.add(token)
    return names


class Links:
    """What each target may use, and what it reaches at all (for the messages)."""

    def __init__(self, targets):
        self.targets = targets
        self.own = {}
        self.passed_on = {}
        self.all_links = {}
        for name, t in targets.items():
            own = t.interface_links if t.kind == "INTERFACE_LIBRARY" else t.links
            # An interface library has no private links: what it lists is passed on.
            self.own[name] = named_targets(own, targets, t.kind == "INTERFACE_LIBRARY") - {name}
            self.passed_on[name] = named_targets(t.interface_links, targets, True) - {name}
            self.all_links[name] = (named_targets(t.links + t.interface_links, targets, False)
                                    - {name})
        self._usable = {}
        self._reached = {}

    @staticmethod
    def _closure(start, edges):
        seen = set(start)
        pending = list(start)
        while pending:
            for linked in edges[pending.pop()]:
                if linked not in seen:
                    seen.add(linked)
                    pending.append(linked)
        return seen

    def usable(self, name):
        if name not in self._usable:
            self._usable[name] = {name} | self._closure(self.own[name], self.passed_on)
        return self._usable[name]

    def reached(self, name):
        if name not in self._reached:
            self._reached[name] = self._closure({name}, self.all_links)
        return self._reached[name]


def read_known(path):
    known = set()
    if not path:
        return known
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            including, _, included = line.partition("->")
            known.add((including.strip(), included.strip()))
    return known


def is_below(path, folder):
    return path == folder or path.startswith(folder + os.sep)


def tree_files(root, skips, kept):
    """Every scanned file under root (absolute paths), but for build trees, hidden folders and
    the skipped folders that no target keeps."""
    found = []
    for folder, dirs, files in os.walk(root):
        if folder != root and "CMakeCache.txt" in files:
            dirs[:] = []
            continue
        keep = []
        for d in sorted(dirs):
            path = os.path.join(folder, d)
            if d.startswith("."):
                continue
            if any(is_below(path, s) for s in skips) and not any(is_below(k, path)
                                                                 for k in kept):
                continue
            if os.path.isfile(os.path.join(path, "CMakeCache.txt")):
                continue
            keep.append(d)
        dirs[:] = keep
        for name in sorted(files):
            if name.endswith(SCANNED):
                found.append(os.path.join(folder, name))
    return found


class Tree:
    """The scanned files of the tree and their includes, read once."""

    def __init__(self, root, skips, kept):
        self.root = root
        self.files = tree_files(root, skips, kept)
        self.file_set = set(self.files)
        self._includes = {}

    def includes(self, path):
        """(line, delimiter, text, resolved project file or None) of each include of a file."""
        if path not in self._includes:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            found = []
            for m in INCLUDE.finditer(text):
                delimiter, name = m.group(1), m.group(2).strip()
                line = text.count("\n", 0, m.start()) + 1
                resolved = None
                # The top of the tree is on every target's include path; a quoted name is
                # looked for beside the including file first.
                bases = (os.path.dirname(path), self.root) if delimiter == '"' else (self.root,)
                if "/" in name or delimiter == '"':
                    for base in bases:
                        candidate = os.path.normpath(os.path.join(base, name))
                        if candidate in self.file_set or (
                                is_below(candidate, self.root) and os.path.isfile(candidate)):
                            resolved = candidate
                            break
                found.append((line, delimiter, name, resolved))
            self._includes[path] = found
        return self._includes[path]

    def rel(self, path):
        return os.path.relpath(path, self.root)


def owners_of(targets):
    listed = {}
    by_folder = {}
    for t in targets.values():
        for source in t.sources:
            listed.setdefault(source, set()).add(t.name)
            by_folder.setdefault(os.path.dirname(source), set()).add(t.name)

    def owners(path):
        return listed.get(path) or by_folder.get(os.path.dirname(path), set())

    return owners, listed


class Judges:
    """The targets a file is judged in: every target that lists it (a listed file is compiled,
    or read by moc, in each); for a file no target lists, each target of its folder that
    reaches it through the includes of its own sources, or, when none does, every target of
    its folder."""

    def __init__(self, tree, targets, owners, listed):
        self.tree = tree
        self.targets = targets
        self.owners = owners
        self.listed = listed
        self._compiled = {}

    def compiled(self, name):
        if name not in self._compiled:
            seen = set()
            pending = [s for s in self.targets[name].sources if s in self.tree.file_set]
            seen.update(pending)
            while pending:
                for _, _, _, header in self.tree.includes(pending.pop()):
                    if header is not None and header not in seen and \
                            header in self.tree.file_set:
                        seen.add(header)
                        pending.append(header)
            self._compiled[name] = seen
        return self._compiled[name]

    def __call__(self, path):
        owners = self.owners(path)
        if path in self.listed or len(owners) < 2:
            return owners
        return {o for o in owners if path in self.compiled(o)} or owners


class QtNames:
    """The header names of Qt's Core, Gui and Widgets modules, from their include folders."""

    def __init__(self, qt):
        self.names = {}
        for module in ("Core", "Gui", "Widgets"):
            names = set()
            for folder in qt.get(module, []):
                if os.path.basename(os.path.normpath(folder)) == "Qt" + module and \
                        os.path.isdir(folder):
                    names.update(n for n in os.listdir(folder)
                                 if os.path.isfile(os.path.join(folder, n)))
            self.names[module] = names

    def module_of(self, name):
        """"Widgets", "Gui" or None for an include's text."""
        first, _, rest = name.partition("/")
        if rest:
            return {"QtWidgets": "Widgets", "QtGui": "Gui"}.get(first)
        core = self.names["Core"]
        for module in ("Widgets", "Gui"):
            if name in self.names[module] and name not in core:
                return module
        if name in ("QtWidgets", "QtGui"):
            return name[2:]
        return None


def check_links(tree, targets, links, owners, judges, known):
    problems = []
    seen_known = set()
    for path in tree.files:
        holders_of_file = judges(path)
        including = tree.rel(path)
        if not holders_of_file:
            problems.append(f"{including}: belongs to no target (no target lists it or has a "
                            f"source in its folder): add it to a target's sources, or move it "
                            f"beside the sources it serves")
            continue
        for line, _, name, header in tree.includes(path):
            if header is None or header == path:
                continue
            included = tree.rel(header)
            holders = owners(header)
            for owner in sorted(holders_of_file):
                if holders & links.usable(owner):
                    continue
                pair = (including, included)
                if pair in known:
                    seen_known.add(pair)
                    continue
                if not holders:
                    problems.append(f"{including}:{line}: (target {owner}) includes {name}, "
                                    f"which belongs to no target")
                    continue
                where = ", ".join(sorted(holders))
                reached = sorted(holders & links.reached(owner))
                if reached:
                    why = (f"{owner} reaches {', '.join(reached)} only through a private link "
                           f"of a library it links")
                else:
                    why = f"{owner} does not link {'it' if len(holders) == 1 else 'any of them'}"
                problems.append(f"{including}:{line}: (target {owner}) includes {name}, a header "
                                f"of {where}, but {why}: link {sorted(holders)[0]} to {owner} "
                                f"(PUBLIC where a public header of {owner} needs it)")
    return problems, seen_known


def check_widgets(tree, targets, judges, qt):
    names = QtNames(qt)
    problems = []
    for path in tree.files:
        marked = sorted(o for o in judges(path) if targets[o].mark)
        if not marked:
            continue
        for line, _, name, header in tree.includes(path):
            if header is not None:
                continue
            module = names.module_of(name)
            if module is None:
                continue
            for owner in marked:
                gui = targets[owner].mark.upper() == "GUI"
                if module == "Gui" and gui:
                    continue
                kept = "widgets and Qt Gui" if not gui else "widgets"
                problems.append(f"{tree.rel(path)}:{line}: includes <{name}>, a Qt {module} "
                                f"header, but {owner} is kept free of {kept} "
                                f"(kivo_keep_widget_free): move this code to a library that may "
                                f"use Qt {module}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the top of the source tree")
    parser.add_argument("--manifest", required=True, help="the manifest the configure wrote")
    parser.add_argument("--known", help="crossings known and waiting for their fix")
    parser.add_argument("--skip", action="append", default=[],
                        help="a folder (from the top) that belongs to no target by design")
    args = parser.parse_args()
    root = os.path.normpath(os.path.abspath(args.root))
    try:
        targets, qt = read_manifest(args.manifest)
        known = read_known(args.known)
    except (OSError, ValueError) as e:
        print(f"cannot read the manifest or the known crossings: {e}", file=sys.stderr)
        return 2
    skips = [os.path.normpath(os.path.join(root, s)) for s in args.skip]
    kept = {os.path.dirname(s) for t in targets.values() for s in t.sources}
    tree = Tree(root, skips, kept)
    owners, listed = owners_of(targets)
    judges = Judges(tree, targets, owners, listed)
    links = Links(targets)
    problems, seen_known = check_links(tree, targets, links, owners, judges, known)
    problems += check_widgets(tree, targets, judges, qt)
    problems = sorted(set(problems))
    for pair in sorted(seen_known):
        print(f"known: {pair[0]} includes {pair[1]} across a link the build does not declare")
    for pair in sorted(known - seen_known):
        print(f"fixed: {pair[0]} no longer includes {pair[1]} across a link; "
              f"take it off {args.known}")
    for line in problems:
        print(line)
    if problems:
        print(f"{len(problems)} problem(s) with includes", file=sys.stderr)
        return 1
    known_text = f", but for {len(seen_known)} known crossing(s)" if seen_known else ""
    print(f"every include of {len(tree.files)} files of {len(targets)} targets follows a "
          f"usable link{known_text}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
