#!/usr/bin/env python3
"""Every #include "folder/file.h" of the project follows a link of the build.

Reads the manifest that cmake/KivoIncludeCheck.cmake writes at the end of the configure (one
target a line: name, source folder, sources, linked libraries, the lists separated by "|") and
checks each project source of each target: a header named from the top of the tree must belong
to the target itself or to a target it links, directly or through what those link. A header
belongs to the targets that list it among their sources; a header no target lists belongs to
the targets with a source in its folder.

Exit status 0 when every include follows a link, 1 with one line per crossing otherwise, 2 when
the manifest cannot be read. Crossings listed in the --known file ("including -> included", one
a line, paths from the top of the tree, "#" starts a comment) are reported as known and do not
fail the check; a known crossing that no longer occurs is reported so that the list shrinks.
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
TOKEN = re.compile(r"[A-Za-z0-9_.+-]+")
SCANNED = (".h", ".hpp", ".cpp", ".cc", ".c", ".def", ".inc")


class Target:
    def __init__(self, name, folder, sources, links):
        self.name = name
        self.folder = folder
        self.sources = sources
        self.links = links


def read_manifest(path):
    targets = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line:
                continue
            parts = line.split("\t")
            if len(parts) != 4:
                raise ValueError(f"{path}:{number}: expected 4 fields, found {len(parts)}")
            name, folder, sources, links = parts
            targets[name] = Target(name, os.path.normpath(folder),
                                   [os.path.normpath(s) for s in sources.split("|") if s],
                                   [l for l in links.split("|") if l])
    return targets


def linked_names(target, targets):
    """The project targets that one link entry names (generator expressions included)."""
    names = set()
    for link in target.links:
        for token in TOKEN.findall(link):
            if token in targets and token != target.name:
                names.add(token)
    return names


def closure(name, targets, direct):
    seen = {name}
    pending = [name]
    while pending:
        current = pending.pop()
        for linked in direct[current]:
            if linked not in seen:
                seen.add(linked)
                pending.append(linked)
    return seen


def owners_of(targets):
    listed = {}
    by_folder = {}
    for t in targets.values():
        for source in t.sources:
            listed.setdefault(source, set()).add(t.name)
            by_folder.setdefault(os.path.dirname(source), set()).add(t.name)

    def owners(path):
        return listed.get(path) or by_folder.get(os.path.dirname(path), set())

    return owners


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


def check(root, targets, known):
    root = os.path.normpath(os.path.abspath(root))
    direct = {name: linked_names(t, targets) for name, t in targets.items()}
    owners = owners_of(targets)
    crossings = []
    seen_known = set()
    for t in sorted(targets.values(), key=lambda t: t.name):
        reach = closure(t.name, targets, direct)
        for source in t.sources:
            if not source.startswith(root + os.sep) or not source.endswith(SCANNED):
                continue
            if not os.path.isfile(source):
                continue
            with open(source, encoding="utf-8", errors="replace") as f:
                text = f.read()
            including = os.path.relpath(source, root)
            for included in INCLUDE.findall(text):
                if "/" not in included:
                    continue
                header = os.path.normpath(os.path.join(root, included))
                if not os.path.isfile(header):
                    continue
                holders = owners(header)
                if holders & reach:
                    continue
                pair = (including, included)
                if pair in known:
                    seen_known.add(pair)
                    continue
                where = ", ".join(sorted(holders)) if holders else "no target"
                crossings.append(f"{including} (target {t.name}) includes {included}, "
                                 f"a header of {where}, which {t.name} does not link")
    return sorted(set(crossings)), sorted(known - seen_known), sorted(seen_known)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the top of the source tree")
    parser.add_argument("--manifest", required=True, help="the manifest the configure wrote")
    parser.add_argument("--known", help="crossings known and waiting for their fix")
    args = parser.parse_args()
    try:
        targets = read_manifest(args.manifest)
        known = read_known(args.known)
    except (OSError, ValueError) as e:
        print(f"cannot read the manifest: {e}", file=sys.stderr)
        return 2
    crossings, gone, still = check(args.root, targets, known)
    for pair in still:
        print(f"known: {pair[0]} includes {pair[1]} across a link the build does not declare")
    for pair in gone:
        print(f"fixed: {pair[0]} no longer includes {pair[1]} across a link; "
              f"take it off {args.known}")
    for line in crossings:
        print(line)
    if crossings:
        print(f"{len(crossings)} include(s) cross a link the build does not declare", file=sys.stderr)
        return 1
    known_text = f", but for {len(still)} known crossing(s)" if still else ""
    print(f"every include of {len(targets)} targets follows a link{known_text}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
