#!/usr/bin/env python3
"""Fails when a README names a file of the source tree that is not there.

Every README.md of the tree is read. A name in backticks, or a word of an indented example,
that looks like a file of the tree (it has the extension of a source, build, data or script
file, or it is a folder ending in "/") must be found: relative to the README's folder, to the
top of the tree, or by its file name alone anywhere below the README's folder. A name with "*"
must match at least one file; a name whose "<name>.in" exists is the file configured from it.
Names with "<", spaces or "://" (an install prefix, a command line, an address) are not files
of the tree and are not checked; names of the user's files belong in double quotes.

    check-readmes.py [<source folder>]    the tree's READMEs (default: this script's tree)
    check-readmes.py --self-test          the checker's own cases
"""
import fnmatch
import os
import re
import sys
import tempfile

EXTENSIONS = {"h", "cpp", "c", "md", "txt", "cmake", "py", "sh", "json", "supp", "ui", "qrc",
              "qhp", "qhcp", "desktop", "service", "in", "xml", "yml", "yaml", "k20", "k21", "csv"}
TICKED = re.compile(r"`([^`]+)`")
NAME = re.compile(r"^[\w.*/+-]+$")
WORD = re.compile(r"[\w.*/+-]+")


def skipped_folder(name):
    return name.startswith(("build", ".")) or name in {"node_modules", "__pycache__"}


def tree_of(root):
    """The files and folders of the tree, relative to `root` with "/" separators."""
    files, folders = set(), set()
    for folder, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if not skipped_folder(d)]
        rel = os.path.relpath(folder, root).replace(os.sep, "/")
        rel = "" if rel == "." else rel + "/"
        folders.update(rel + d for d in dirs)
        files.update(rel + n for n in names)
    return files, folders


def looks_like_file(token):
    if not NAME.match(token) or token.startswith(("-", "/", "~")) or token.strip(".") == "":
        return False
    if token.startswith(".") and not token.startswith("../"):
        return False
    if token.endswith("/"):
        return len(token) > 1
    base = token.rsplit("/", 1)[-1]
    if "." not in base.strip("."):
        return False
    ext = base.rsplit(".", 1)[-1]
    return ext in EXTENSIONS or ext == "*"


def normal(path):
    parts = []
    for p in path.split("/"):
        if p in ("", "."):
            continue
        if p == "..":
            if not parts:
                return None
            parts.pop()
        else:
            parts.append(p)
    return "/".join(parts)


def found(token, readme_folder, tree, anywhere=False):
    files, folders = tree
    want_folder = token.endswith("/")
    names = folders if want_folder else files
    token = token.rstrip("/")
    prefix = readme_folder + "/" if readme_folder else ""
    for candidate in (normal(prefix + token), normal(token)):
        if candidate is None:
            continue
        if "*" in token:
            if any(fnmatch.fnmatchcase(n, candidate) for n in names):
                return True
        elif candidate in names or (not want_folder and candidate + ".in" in files):
            return True
    if "/" not in token:
        below = [n for n in names if anywhere or n.startswith(prefix)]
        if any(fnmatch.fnmatchcase(n.rsplit("/", 1)[-1], token) for n in below):
            return True
    return False


def named_files(text):
    """(line number, name, in an example) of every name in `text` that looks like a file of
    the tree. An example (a plug-in's build lines, a command) may name a file of any folder."""
    in_example = False
    previous_blank = True
    for number, line in enumerate(text.splitlines(), 1):
        if line.startswith("    ") and (previous_blank or in_example) and line.strip():
            in_example = True
            tokens = WORD.findall(line)
        else:
            in_example = in_example and not line.strip()
            tokens = [t.strip() for t in TICKED.findall(line)]
        previous_blank = not line.strip()
        for token in tokens:
            if looks_like_file(token):
                yield number, token, in_example


def missing_names(root):
    tree = tree_of(root)
    readmes = sorted(f for f in tree[0] if f.rsplit("/", 1)[-1] == "README.md")
    missing = []
    for readme in readmes:
        folder = readme.rsplit("/", 1)[0] if "/" in readme else ""
        with open(os.path.join(root, readme), encoding="utf-8") as f:
            text = f.read()
        for number, token, in_example in named_files(text):
            if not found(token, folder, tree, anywhere=in_example):
                missing.append(f"{readme}:{number}: `{token}` is not in the tree")
    return missing


# A README, the files beside it, and the names the check must report as missing.
SELF_TEST_CASES = [
    ("a name that exists", "- `a.h`: A.\n", ["d/a.h"], []),
    ("a name that does not", "- `gone.cpp`: gone.\n", ["d/a.h"], ["gone.cpp"]),
    ("a path from the README's folder", "`sub/b.cpp`\n", ["d/sub/b.cpp"], []),
    ("a path from the top of the tree", "`e/c.h`\n", ["e/c.h"], []),
    ("a file of a subfolder by its name", "`deep.h`\n", ["d/x/y/deep.h"], []),
    ("not a file of another folder by its name", "`elsewhere.h`\n", ["e/elsewhere.h"], ["elsewhere.h"]),
    ("a pattern that matches", "`sub/t.*`\n", ["d/sub/t.h"], []),
    ("a pattern that matches nothing", "`sub/u.*`\n", ["d/sub/t.h"], ["sub/u.*"]),
    ("a folder", "`sub/` and `nosub/`\n", ["d/sub/t.h"], ["nosub/"]),
    ("the file configured from an .in", "`org.x.service`\n", ["d/org.x.service.in"], []),
    ("a name up one folder", "`../e/c.h` `../e/none.h`\n", ["e/c.h"], ["../e/none.h"]),
    ("no file names", "`TClass`, `run()`, `<prefix>/lib/`, `a b.h`, \"user.cfg\"\n", [], []),
    ("an indented example", "Build:\n\n    add(x SOURCES a.cpp e.cpp missing.cpp ...)\n\nText.\n",
     ["d/a.cpp", "f/e.cpp"], ["missing.cpp"]),
    ("text after an example", "Ex:\n\n    a.cpp\n\nthen `b.cpp` here\n", ["d/a.cpp"], ["b.cpp"]),
]


def self_test():
    failures = 0
    for what, readme, present, expected in SELF_TEST_CASES:
        with tempfile.TemporaryDirectory() as root:
            for f in present + ["d/README.md"]:
                path = os.path.join(root, f)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as out:
                    out.write(readme if f == "d/README.md" else "")
            got = [m.split("`")[1] for m in missing_names(root)]
            if got != expected:
                failures += 1
                print(f"{what}: reported {got}, expected {expected}")
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    missing = missing_names(os.path.abspath(root))
    for m in missing:
        print(m)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
