# Every #include "folder/file.h" of the project follows a usable link, and the widget-free
# libraries include no widget header.
#
# At the end of the configure this writes a manifest of the project's targets to
# <build>/include_links_manifest.txt and adds the CTest test "include_links" that runs
# scripts/check_include_links.py on it. One line a target, fields separated by tabs:
#   target  name  type  source folder  sources  own links  interface links  widget mark
# (lists separated by "|"; own links are LINK_LIBRARIES, public and private; interface links
# are INTERFACE_LINK_LIBRARIES, where "$<LINK_ONLY:x>" is a private link of a static library;
# the mark is the KIVO_WIDGET_FREE property kivo_keep_widget_free sets: "", ON or GUI), and one
# line a Qt module the widget check needs:
#   qt  module  include folders
# The script's docstring says what a target may include. Its own tests configure small trees
# (tests/include_check).
#
# A project that includes this file calls
#   kivo_include_check(<test name> <known crossings file> [SKIP <folder>...])
# once, at the top level; the known-crossings file lists "including file -> included header"
# pairs that are known and waiting for their fix (it may be empty). SKIP names folders (from the
# top of the tree) that belong to no configured target by design: the trees of the checks' own
# tests, the fuzz targets when they are not configured. A skipped folder is still checked when a
# target of the configure has a source in it.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

include(KivoTargets)

function(_kivo_manifest_list out dir)
    set(items)
    foreach(item IN LISTS ARGN)
        if(NOT item OR item MATCHES "NOTFOUND$")
            continue()
        endif()
        if(dir AND NOT item MATCHES "^\\$<" AND NOT IS_ABSOLUTE "${item}")
            set(item "${dir}/${item}")
        endif()
        list(APPEND items "${item}")
    endforeach()
    list(JOIN items "|" text)
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(_kivo_write_include_manifest manifest)
    kivo_all_targets(${CMAKE_SOURCE_DIR} targets)
    set(lines)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "UTILITY" OR type STREQUAL "GLOBAL_TARGET")
            continue()
        endif()
        get_target_property(dir ${target} SOURCE_DIR)
        get_target_property(sources ${target} SOURCES)
        get_target_property(interface_sources ${target} INTERFACE_SOURCES)
        set(links)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(links ${target} LINK_LIBRARIES)
        endif()
        get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
        get_target_property(mark ${target} KIVO_WIDGET_FREE)
        if(NOT mark)
            set(mark "")
        endif()
        set(source_list)
        foreach(source IN LISTS sources interface_sources)
            # Generated and generator-expression sources are not the tree's files.
            if(source AND NOT source MATCHES "NOTFOUND$|^\\$<")
                list(APPEND source_list "${source}")
            endif()
        endforeach()
        _kivo_manifest_list(source_text "${dir}" ${source_list})
        _kivo_manifest_list(link_text "" ${links})
        _kivo_manifest_list(interface_text "" ${interface_links})
        string(APPEND lines
            "target\t${target}\t${type}\t${dir}\t${source_text}\t${link_text}\t${interface_text}\t${mark}\n")
    endforeach()
    # Where the widget check finds the class names of Qt's modules.
    foreach(module Core Gui Widgets)
        if(TARGET Qt6::${module})
            get_target_property(folders Qt6::${module} INTERFACE_INCLUDE_DIRECTORIES)
            _kivo_manifest_list(folder_text "" ${folders})
            string(APPEND lines "qt\t${module}\t${folder_text}\n")
        endif()
    endforeach()
    file(WRITE ${manifest}.new "${lines}")
    file(COPY_FILE ${manifest}.new ${manifest} ONLY_IF_DIFFERENT)
    file(REMOVE ${manifest}.new)
endfunction()

# Writes the manifest at the end of the configure and adds the CTest test `test_name`.
function(kivo_include_check test_name known)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SKIP")
    set(manifest ${CMAKE_BINARY_DIR}/include_links_manifest.txt)
    # A deferred call sees its arguments when it runs: the path goes in as text.
    cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _kivo_write_include_manifest [[${manifest}]])")
    if(BUILD_TESTING OR KIVO_BUILD_TESTS)
        set(skips)
        foreach(folder ${arg_SKIP})
            list(APPEND skips --skip ${folder})
        endforeach()
        add_test(NAME ${test_name}
            COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/check_include_links.py
                --root ${CMAKE_SOURCE_DIR} --manifest ${manifest} --known ${known} ${skips})
        set_tests_properties(${test_name} PROPERTIES LABELS unit TIMEOUT 300)
    endif()
endfunction()

# Adds the CTest test `test_name`: no include runs from a lower layer to a higher one
# (scripts/check_include_layers.py). `map` gives each folder its layer; `known` lists the upward
# includes known and waiting for their fix. With MANIFEST (the one kivo_include_check writes)
# the links of the targets are checked too: a target links only its own layer or below.
function(kivo_include_layers test_name map known)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "MANIFEST" "")
    set(manifest)
    if(arg_MANIFEST)
        set(manifest --manifest ${arg_MANIFEST})
    endif()
    if(BUILD_TESTING OR KIVO_BUILD_TESTS)
        add_test(NAME ${test_name}
            COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/check_include_layers.py
                --root ${CMAKE_SOURCE_DIR} --map ${map} --known ${known} ${manifest})
        set_tests_properties(${test_name} PROPERTIES LABELS unit TIMEOUT 300)
    endif()
endfunction()
