#!/usr/bin/env python3
"""No include runs from a lower layer of the suite to a higher one.

The layers (bottom to top, docs in ARCHITECTURE.md) are given by a map file, one entry a line:

    <path from the top of the tree>   <layer>        # comment

A layer is a number (1 the lowest) or "test". A path is a folder or a single file; the longest
entry that is the file's path or a folder above it gives the file's layer, so a subfolder (or a
file waiting for its move) can sit in another layer than its parent. An entry "*/<name>" is a
folder of that name at any depth (tests, bench, testkit ...), and beats every other entry.
Entries for paths that do not exist (yet) are allowed and change nothing.

What the check reports:
  - an include from a file of a lower layer to a header of a higher one (the same layer is
    allowed, and so is any include going down);
  - an include of a test folder's header (layer "test") from a file outside the test folders
    (the test folders are above everything and may include anything, but nothing ships them);
  - a folder of the tree with sources but no layer in the map, so that a new folder gets one;
  - with --manifest (written by the configure, see check_include_links.py), a target that
    links a target of a higher layer, or a test target when it is none itself. A target's
    layer is the highest layer of its sources in the tree; a target with a source in a test
    folder is a test target. So a tool window's library that links the main window's library
    is refused by the build even before it includes a header of it.

Which files are scanned, and how an include is found (quoted, beside the including file or from
the top of the tree), is as in check_include_links.py (build trees, hidden folders and --skip
folders are left out).

Exit status 0 when all is well, 1 with one line per problem otherwise, 2 when the map or the
known file cannot be read. Crossings listed in the --known file ("including -> included", one a
line, paths from the top of the tree, "#" starts a comment) are reported as known and do not
fail the check; a known crossing that no longer occurs is reported so that it is taken off.
--summary prints how many crossings (known ones included) run between each pair of folders.
"""

import argparse
import collections
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_include_links as links  # noqa: E402

TEST = "test"


class LayerMap:
    def __init__(self, path):
        self.path = path
        self.entries = {}
        self.any_depth = {}
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                text = line.split("#", 1)[0].split()
                if not text:
                    continue
                if len(text) != 2 or not (text[1] == TEST or text[1].isdigit()):
                    raise ValueError(f"{path}:{number}: expected \"<path> <layer number or "
                                     f"test>\", found {line.strip()!r}")
                where, layer = text[0].strip("/"), text[1] if text[1] == TEST else int(text[1])
                if where.startswith("*/"):
                    self.any_depth[where[2:]] = layer
                else:
                    self.entries[os.path.normpath(where)] = layer

    def layer_of(self, rel):
        """The layer of a file (path from the top), or None when the map has none for it."""
        parts = rel.split(os.sep)
        for part in parts[:-1]:
            if part in self.any_depth:
                return self.any_depth[part]
        for n in range(len(parts), 0, -1):
            layer = self.entries.get(os.sep.join(parts[:n]))
            if layer is not None:
                return layer
        return None


def check(tree, layer_map, known):
    problems = []
    crossings = []
    unmapped = set()
    seen_known = set()
    for path in tree.files:
        including = tree.rel(path)
        mine = layer_map.layer_of(including)
        if mine is None:
            unmapped.add(os.path.dirname(including) or ".")
            continue
        if mine == TEST:
            continue
        for line, _, name, header in tree.includes(path):
            if header is None or header == path:
                continue
            included = tree.rel(header)
            theirs = layer_map.layer_of(included)
            if theirs is None:
                continue
            if theirs == TEST:
                why = (f"a header of a test folder, which code outside the test folders never "
                       f"includes: move what both need out of the test folder")
            elif theirs > mine:
                why = (f"a header of layer {theirs}, but {including} is in layer {mine} and an "
                       f"include only goes down: move what both need down to layer {mine} or "
                       f"below, or reach it through an interface of a lower layer")
            else:
                continue
            crossings.append((including, mine, included, theirs))
            pair = (including, included)
            if pair in known:
                seen_known.add(pair)
                continue
            problems.append(f"{including}:{line}: includes {name}, {why}")
    for folder in sorted(unmapped):
        problems.append(f"{folder}/: a folder with sources but no layer in {layer_map.path}: "
                        f"give it its layer there")
    return problems, seen_known, crossings


def target_layers(targets, layer_map, tree):
    """The layer of each target that has sources in the tree (see the module's docstring)."""
    layers = {}
    for name, t in targets.items():
        mine = [layer_map.layer_of(tree.rel(s)) for s in t.sources if s in tree.file_set]
        mine = [layer for layer in mine if layer is not None]
        if not mine:
            continue
        layers[name] = TEST if TEST in mine else max(mine)
    return layers


def check_target_links(targets, layer_map, tree):
    """A target links only targets of its own layer or below, and a test target only when it
    is one itself."""
    problems = []
    layers = target_layers(targets, layer_map, tree)
    for name in sorted(layers):
        mine = layers[name]
        if mine == TEST:
            continue
        t = targets[name]
        for linked in sorted(links.named_targets(t.links + t.interface_links, targets, False)):
            theirs = layers.get(linked)
            if theirs is None or linked == name:
                continue
            if theirs == TEST:
                why = "a target of the test folders, which nothing outside them links"
            elif theirs > mine:
                why = (f"a target of layer {theirs}, but {name} is in layer {mine} and a target "
                       f"links only its own layer or below: link what it uses from the lower "
                       f"layer instead")
            else:
                continue
            problems.append(f"target {name} ({tree.rel(t.folder)}) links {linked}, {why}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the top of the source tree")
    parser.add_argument("--map", required=True, help="folder -> layer")
    parser.add_argument("--known", help="crossings known and waiting for their fix")
    parser.add_argument("--skip", action="append", default=[],
                        help="a folder (from the top) that is not scanned")
    parser.add_argument("--manifest", help="the configure's list of targets: check their links too")
    parser.add_argument("--summary", action="store_true",
                        help="count the crossings between each pair of folders")
    args = parser.parse_args()
    root = os.path.normpath(os.path.abspath(args.root))
    try:
        layer_map = LayerMap(args.map)
        known = links.read_known(args.known)
        targets = links.read_manifest(args.manifest)[0] if args.manifest else {}
    except (OSError, ValueError) as e:
        print(f"cannot read the layer map, the known crossings or the manifest: {e}",
              file=sys.stderr)
        return 2
    skips = [os.path.normpath(os.path.join(root, s)) for s in args.skip]
    tree = links.Tree(root, skips, set())
    problems, seen_known, crossings = check(tree, layer_map, known)
    problems += check_target_links(targets, layer_map, tree)
    if args.summary:
        counts = collections.Counter((os.path.dirname(a), la, os.path.dirname(b), lb)
                                     for a, la, b, lb in crossings)
        for (a, la, b, lb), n in sorted(counts.items()):
            print(f"summary: {n:4d}  {a} (layer {la}) -> {b} (layer {lb})")
    for pair in sorted(seen_known):
        print(f"known: {pair[0]} includes {pair[1]} across the layers")
    for pair in sorted(known - seen_known):
        print(f"fixed: {pair[0]} no longer includes {pair[1]} across the layers; "
              f"take it off {args.known}")
    for line in sorted(problems):
        print(line)
    if problems:
        print(f"{len(problems)} problem(s) with the layers", file=sys.stderr)
        return 1
    known_text = f", but for {len(seen_known)} known crossing(s)" if seen_known else ""
    target_text = f" and every link of {len(targets)} targets" if targets else ""
    print(f"every include of {len(tree.files)} files{target_text} goes down the layers{known_text}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
