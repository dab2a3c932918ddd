#!/usr/bin/env python3
"""Checks that a program names none of the given libraries as needed (its ELF dynamic section,
as readelf shows it): what the program loads on first use must not be mapped by every start.

usage: check-start-libraries.py <program> <library name prefix>...
       check-start-libraries.py --self-test
"""

import subprocess
import sys


def needed(program):
    out = subprocess.run(["readelf", "-d", "-W", program], check=True, capture_output=True, text=True).stdout
    return [line.split("[", 1)[1].rstrip("]").strip() for line in out.splitlines() if "(NEEDED)" in line]


def linked_of(libraries, prefixes):
    """The libraries among `libraries` whose names start with one of `prefixes` + "."."""
    return [lib for lib in libraries if any(lib.startswith(prefix + ".") for prefix in prefixes)]


def self_test():
    libs = ["libsqlite3.so.0", "libQt6Widgets.so.6", "libgsm.so.1", "libQt6PrintSupport.so.6"]
    cases = [
        (["libsqlite3.so"], ["libsqlite3.so.0"]),
        (["libsqlite"], []),  # a prefix of another name is not that library
        (["libQt6PrintSupport.so", "libgsm.so"], ["libgsm.so.1", "libQt6PrintSupport.so.6"]),
        (["libsamplerate.so"], []),
    ]
    failed = 0
    for prefixes, expected in cases:
        got = linked_of(libs, prefixes)
        if sorted(got) != sorted(expected):
            print(f"self-test: {prefixes}: {got}, expected {expected}")
            failed += 1
    own = needed(sys.executable)
    if not any(lib.startswith("libc.so") for lib in own):
        print(f"self-test: the interpreter needs no libc? {own}")
        failed += 1
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) < 3:
        print(__doc__)
        return 2
    program, prefixes = argv[1], argv[2:]
    linked = linked_of(needed(program), prefixes)
    for lib in linked:
        print(f"{program} needs {lib} at start; it is to be loaded on first use")
    return 1 if linked else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
