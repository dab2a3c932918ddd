#!/usr/bin/env python3
"""The include checks on small trees, one a case.

links: each case writes a small CMake project (libraries of a few files, stand-ins for Qt's
Core, Gui and Widgets with their include folders), configures it so that the manifest is
written, and runs scripts/check_include_links.py on it.
layers: each case writes a small tree and a layer map and runs scripts/check_include_layers.py.
A case states the exit status and a text the output must hold (and may name one it must not).
"""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import textwrap
import unittest

ARGS = None

PRELUDE = """\
cmake_minimum_required(VERSION 3.25)
project(include_case LANGUAGES CXX)
list(APPEND CMAKE_MODULE_PATH "{modules}")
include(KivoLayers)
include(KivoIncludeCheck)
kivo_include_check(case_links "")
foreach(module Core Gui Widgets)
    add_library(Qt6::${{module}} INTERFACE IMPORTED)
    set_target_properties(Qt6::${{module}} PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "{qt}/Qt${{module}};{qt}")
endforeach()
set_target_properties(Qt6::Gui PROPERTIES INTERFACE_LINK_LIBRARIES Qt6::Core)
set_target_properties(Qt6::Widgets PROPERTIES INTERFACE_LINK_LIBRARIES Qt6::Gui)
"""

# The stand-in Qt: a few class headers of each module, in both spellings.
QT_FILES = {
    "QtCore/QString": "", "QtCore/qstring.h": "", "QtCore/QtCore": "",
    "QtGui/QImage": "", "QtGui/qimage.h": "", "QtGui/QAction": "", "QtGui/QtGui": "",
    "QtWidgets/QPushButton": "", "QtWidgets/QWidget": "", "QtWidgets/qwidget.h": "",
    "QtWidgets/QtWidgets": "",
}

BASE = {
    "base/base.h": "#pragma once\nint base();\n",
    "base/base.cpp": '#include "base/base.h"\nint base() { return 1; }\n',
    "user/user.cpp": '#include "base/base.h"\nint user() { return base(); }\n',
}

BASE_LIB = "add_library(base STATIC base/base.h base/base.cpp)\n"


def engine(include, mark):
    """A library kept free of widgets (mark "", ON or GUI) whose source includes `include`."""
    files = {"engine/engine.cpp": f"#include {include}\nint engine() {{ return 0; }}\n"}
    body = "add_library(engine STATIC engine/engine.cpp)\n" \
           "target_link_libraries(engine PUBLIC Qt6::Core)\n"
    if mark == "GUI":
        body += "kivo_keep_widget_free(engine GUI)\n"
    elif mark:
        body += "kivo_keep_widget_free(engine)\n"
    return files, body


# name: (files besides BASE, CMake body, --skip folders, exit status, text, text never shown)
LINK_CASES = {
    "own_private_link": (
        {}, BASE_LIB + "add_library(user STATIC user/user.cpp)\n"
                       "target_link_libraries(user PRIVATE base)\n",
        [], 0, "follows a usable link", None),
    "no_link": (
        {}, BASE_LIB + "add_library(user STATIC user/user.cpp)\n",
        [], 1, "user/user.cpp:1: (target user) includes base/base.h, a header of base, but "
               "user does not link it: link base to user", None),
    "no_link_in_angle_brackets": (
        {"user/user.cpp": "#include <base/base.h>\nint user() { return base(); }\n"},
        BASE_LIB + "add_library(user STATIC user/user.cpp)\n",
        [], 1, "user/user.cpp:1: (target user) includes base/base.h, a header of base", None),
    "public_link_of_a_linked_library": (
        {"mid/mid.cpp": "int mid() { return 0; }\n"},
        BASE_LIB + "add_library(mid STATIC mid/mid.cpp)\n"
                   "target_link_libraries(mid PUBLIC base)\n"
                   "add_library(user STATIC user/user.cpp)\n"
                   "target_link_libraries(user PRIVATE mid)\n",
        [], 0, "follows a usable link", None),
    "private_link_of_a_linked_static_library": (
        {"mid/mid.cpp": "int mid() { return 0; }\n"},
        BASE_LIB + "add_library(mid STATIC mid/mid.cpp)\n"
                   "target_link_libraries(mid PRIVATE base)\n"
                   "add_library(user STATIC user/user.cpp)\n"
                   "target_link_libraries(user PRIVATE mid)\n",
        [], 1, "user/user.cpp:1: (target user) includes base/base.h, a header of base, but "
               "user reaches base only through a private link of a library it links", None),
    "private_link_of_a_linked_shared_library": (
        {"mid/mid.cpp": "int mid() { return 0; }\n"},
        BASE_LIB + "add_library(mid SHARED mid/mid.cpp)\n"
                   "target_link_libraries(mid PRIVATE base)\n"
                   "add_library(user STATIC user/user.cpp)\n"
                   "target_link_libraries(user PUBLIC mid)\n",
        [], 1, "user reaches base only through a private link", None),
    "interface_library_passes_its_links_on": (
        {"kit/kit.h": '#pragma once\n#include "base/base.h"\n'},
        BASE_LIB + "add_library(kit INTERFACE kit/kit.h)\n"
                   "target_link_libraries(kit INTERFACE base)\n"
                   "add_library(user STATIC user/user.cpp)\n"
                   "target_link_libraries(user PRIVATE kit)\n",
        [], 0, "follows a usable link", None),
    "unlisted_header_beside_the_sources": (
        {"user/user.cpp": "int user() { return 0; }\n",
         "user/extra.h": '#pragma once\n#include "base/base.h"\n'},
        BASE_LIB + "add_library(user STATIC user/user.cpp)\n",
        [], 1, "user/extra.h:2: (target user) includes base/base.h, a header of base, but user "
               "does not link it", None),
    "file_of_no_target": (
        {"stray/stray.h": '#pragma once\n#include "base/base.h"\n'},
        BASE_LIB + "add_library(user STATIC user/user.cpp)\n"
                   "target_link_libraries(user PRIVATE base)\n",
        [], 1, "stray/stray.h: belongs to no target", None),
    "skipped_folder_of_no_target": (
        {"stray/stray.h": '#pragma once\n#include "base/base.h"\n'},
        BASE_LIB + "add_library(user STATIC user/user.cpp)\n"
                   "target_link_libraries(user PRIVATE base)\n",
        ["stray"], 0, "follows a usable link", None),
    "skipped_folder_that_a_target_uses": (
        {"stray/stray.cpp": '#include "base/base.h"\n'},
        BASE_LIB + "add_library(stray STATIC stray/stray.cpp)\n",
        ["stray"], 1, "stray/stray.cpp:1: (target stray) includes base/base.h", None),
    "file_compiled_in_two_targets": (
        {"shared/shared.cpp": '#include "base/base.h"\n'},
        BASE_LIB + "add_library(a STATIC shared/shared.cpp)\n"
                   "target_link_libraries(a PRIVATE base)\n"
                   "add_library(b STATIC shared/shared.cpp)\n"
                   "add_library(user STATIC user/user.cpp)\n"
                   "target_link_libraries(user PRIVATE base)\n",
        [], 1, "shared/shared.cpp:1: (target b) includes base/base.h", "(target a)"),
    "unlisted_header_judged_where_it_is_included": (
        {"two/p.cpp": '#include "two/helper.h"\n', "two/q.cpp": "int q() { return 0; }\n",
         "two/helper.h": '#pragma once\n#include "base/base.h"\n'},
        BASE_LIB + "add_library(p STATIC two/p.cpp)\n"
                   "target_link_libraries(p PRIVATE base)\n"
                   "add_library(q STATIC two/q.cpp)\n"
                   "add_library(user STATIC user/user.cpp)\n"
                   "target_link_libraries(user PRIVATE base)\n",
        [], 0, "follows a usable link", None),
}

WIDGET_CASES = {
    # name: (include, mark, exit status, text)
    "widget_header_by_module": ("<QtWidgets/QPushButton>", "ON", 1,
                                "engine/engine.cpp:1: includes <QtWidgets/QPushButton>, a Qt "
                                "Widgets header, but engine is kept free of widgets"),
    "widget_header_by_class": ("<QPushButton>", "GUI", 1,
                               "includes <QPushButton>, a Qt Widgets header, but engine is kept "
                               "free of widgets (kivo_keep_widget_free)"),
    "widget_header_lower_case": ("<qwidget.h>", "ON", 1, "includes <qwidget.h>, a Qt Widgets"),
    "widget_module_header": ('"QtWidgets"', "GUI", 1, "includes <QtWidgets>, a Qt Widgets"),
    "gui_header_with_the_gui_allowed": ("<QImage>", "GUI", 0, "follows a usable link"),
    "gui_header_by_module_without_the_gui": ("<QtGui/QImage>", "ON", 1,
                                             "includes <QtGui/QImage>, a Qt Gui header, but "
                                             "engine is kept free of widgets and Qt Gui"),
    "gui_header_by_class_without_the_gui": ("<QAction>", "ON", 1,
                                            "includes <QAction>, a Qt Gui header"),
    "core_header": ("<QString>", "ON", 0, "follows a usable link"),
    "widget_header_in_a_window_library": ("<QPushButton>", "", 0, "follows a usable link"),
}

# A widget case: the engine beside the base and a user that links it.
for name, (include, mark, status, text) in WIDGET_CASES.items():
    files, body = engine(include, mark)
    LINK_CASES[name] = (files, BASE_LIB + body + "add_library(user STATIC user/user.cpp)\n"
                        "target_link_libraries(user PRIVATE base)\n", [], status, text, None)

LAYER_MAP = """\
# a small suite
low         1
mid         2
high        3
tests       test
*/tests     test
"""

LAYER_BASE = {
    "low/l.h": "#pragma once\n",
    "mid/m.h": '#pragma once\n#include "low/l.h"\n',
    "high/h.h": '#pragma once\n#include "mid/m.h"\n#include "low/l.h"\n',
    "tests/t.cpp": '#include "high/h.h"\n',
}

# name: (files besides LAYER_BASE, map lines besides LAYER_MAP, known, exit status, text)
LAYER_CASES = {
    "downward_includes": ({}, "", "", 0, "every include of 4 files goes down the layers"),
    "upward_include": (
        {"low/up.cpp": '#include "low/l.h"\n\n#include "high/h.h"\n'}, "", "", 1,
        "low/up.cpp:3: includes high/h.h, a header of layer 3, but low/up.cpp is in layer 1"),
    "same_layer_in_another_folder": (
        {"side/s.h": '#include "low/l.h"\n', "low/k.h": '#include "side/s.h"\n'},
        "side 1\n", "", 0, "goes down the layers"),
    "upward_include_in_angle_brackets": (
        {"low/up.cpp": "#include <high/h.h>\n"}, "", "", 1,
        "low/up.cpp:1: includes high/h.h, a header of layer 3"),
    "longest_entry_wins": (
        {"high/engine/e.h": '#include "high/h.h"\n'}, "high/engine 1\n", "", 1,
        "high/engine/e.h:1: includes high/h.h, a header of layer 3, but high/engine/e.h is in "
        "layer 1"),
    "file_entry_waiting_for_its_move": (
        {"high/moving.h": "#pragma once\n", "low/k.h": '#include "high/moving.h"\n'},
        "high/moving.h 1\n", "", 0, "goes down the layers"),
    "include_beside_the_file": (
        {"low/up.cpp": '#include "../high/h.h"\n'}, "", "", 1,
        "low/up.cpp:1: includes ../high/h.h, a header of layer 3"),
    "test_folder_includes_anything": (
        {"low/tests/t.cpp": '#include "high/h.h"\n'}, "", "", 0, "goes down the layers"),
    "code_includes_a_test_folder": (
        {"low/tests/helper.h": "#pragma once\n", "high/x.cpp": '#include "low/tests/helper.h"\n'},
        "", "", 1, "high/x.cpp:1: includes low/tests/helper.h, a header of a test folder"),
    "folder_without_a_layer": (
        {"other/o.h": "#pragma once\n"}, "", "", 1,
        "other/: a folder with sources but no layer in"),
    "entry_for_a_folder_not_there_yet": ({}, "future 2\n", "", 0, "goes down the layers"),
    "known_upward_include": (
        {"low/up.cpp": '#include "high/h.h"\n'}, "", "low/up.cpp -> high/h.h  # the move\n", 0,
        "known: low/up.cpp includes high/h.h across the layers"),
    "known_upward_include_fixed": (
        {}, "", "low/up.cpp -> high/h.h\n", 0,
        "fixed: low/up.cpp no longer includes high/h.h across the layers; take it off"),
    "unreadable_map_line": ({}, "low/x one\n", "", 2, "expected"),
}

# The targets' links (--manifest), on LAYER_BASE and LAYER_MAP: name: (targets as
# (name, sources, links), exit status, text). A target's layer is its sources' highest.
LAYER_TARGETS = [("lowlib", ["low/l.h"], []), ("midlib", ["mid/m.h"], ["lowlib"]),
                 ("highlib", ["high/h.h"], ["midlib", "Qt6::Core"])]
TARGET_LAYER_CASES = {
    "links_going_down": ([], 0, "every link of 3 targets goes down the layers"),
    "a_library_links_a_higher_one": (
        [("midlib", ["mid/m.h"], ["lowlib", "$<LINK_ONLY:highlib>"])], 1,
        "target midlib (mid) links highlib, a target of layer 3, but midlib is in layer 2"),
    "a_library_links_a_test_kit": (
        [("kit", ["tests/t.cpp"], ["highlib"]), ("lowlib", ["low/l.h"], ["kit"])], 1,
        "target lowlib (low) links kit, a target of the test folders"),
    "a_test_program_links_anything": (
        [("kit", ["tests/t.cpp"], ["highlib", "lowlib"])], 0, "every link of 4 targets"),
}


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def run(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return done.returncode, done.stdout


def run_link_case(name):
    files, body, skips, _, _, _ = LINK_CASES[name]
    work = os.path.join(ARGS.work, "links", name)
    shutil.rmtree(work, ignore_errors=True)
    source, build, qt = (os.path.join(work, d) for d in ("source", "build", "qt"))
    write_tree(qt, QT_FILES)
    write_tree(source, {**BASE, **files,
                        "CMakeLists.txt": PRELUDE.format(modules=ARGS.modules, qt=qt) + body})
    rc, out = run([ARGS.cmake, "-S", source, "-B", build, "-G", ARGS.generator])
    if rc != 0:
        return None, f"the case did not configure:\n{out}"
    command = [sys.executable, os.path.join(ARGS.scripts, "check_include_links.py"),
               "--root", source, "--manifest", os.path.join(build, "include_links_manifest.txt")]
    for skip in skips:
        command += ["--skip", skip]
    return run(command)


class IncludeLinks(unittest.TestCase):
    def test_cases(self):
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = dict(zip(LINK_CASES, pool.map(run_link_case, LINK_CASES)))
        for name, (_, _, _, status, text, absent) in LINK_CASES.items():
            with self.subTest(case=name):
                rc, out = results[name]
                self.assertEqual(rc, status, out)
                self.assertIn(text, out)
                if absent:
                    self.assertNotIn(absent, out)


class IncludeLayers(unittest.TestCase):
    def test_cases(self):
        for name, (files, map_lines, known, status, text) in LAYER_CASES.items():
            with self.subTest(case=name):
                work = os.path.join(ARGS.work, "layers", name)
                shutil.rmtree(work, ignore_errors=True)
                source = os.path.join(work, "source")
                write_tree(source, {**LAYER_BASE, **files})
                write_tree(work, {"layers.txt": LAYER_MAP + map_lines, "known.txt": known})
                rc, out = run([sys.executable, os.path.join(ARGS.scripts,
                                                            "check_include_layers.py"),
                               "--root", source, "--map", os.path.join(work, "layers.txt"),
                               "--known", os.path.join(work, "known.txt")])
                self.assertEqual(rc, status, out)
                self.assertIn(text, out)


class TargetLayers(unittest.TestCase):
    def test_cases(self):
        for name, (targets, status, text) in TARGET_LAYER_CASES.items():
            with self.subTest(case=name):
                work = os.path.join(ARGS.work, "target_layers", name)
                shutil.rmtree(work, ignore_errors=True)
                source = os.path.join(work, "source")
                write_tree(source, LAYER_BASE)
                lines = []
                chosen = dict((t[0], t) for t in LAYER_TARGETS + targets)
                for target, sources, links in chosen.values():
                    folder = os.path.join(source, os.path.dirname(sources[0]))
                    paths = "|".join(os.path.join(source, s) for s in sources)
                    lines.append(f"target\t{target}\tSTATIC_LIBRARY\t{folder}\t{paths}\t"
                                 f"{'|'.join(links)}\t\t\n")
                write_tree(work, {"layers.txt": LAYER_MAP, "known.txt": "",
                                  "manifest.txt": "".join(lines)})
                rc, out = run([sys.executable, os.path.join(ARGS.scripts,
                                                            "check_include_layers.py"),
                               "--root", source, "--map", os.path.join(work, "layers.txt"),
                               "--known", os.path.join(work, "known.txt"),
                               "--manifest", os.path.join(work, "manifest.txt")])
                self.assertEqual(rc, status, out)
                self.assertIn(text, out)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=textwrap.dedent(__doc__).splitlines()[0])
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--generator", default="Ninja")
    parser.add_argument("--modules", required=True, help="the project's cmake/ folder")
    parser.add_argument("--scripts", required=True, help="the project's scripts/ folder")
    parser.add_argument("--work", required=True, help="a folder for the cases' trees")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
