# Every #include "folder/file.h" of the project follows a link: the header belongs to the
# including target or to a target it links, directly or through the libraries those link.
#
# At the end of the configure this writes a manifest of the project's targets (one line each:
# name, source folder, sources, linked libraries) to <build>/include_links_manifest.txt, and
# adds the CTest test "include_links" that runs scripts/check_include_links.py on it. A header
# belongs to the targets that list it among their sources, else to the targets with a source in
# its folder. The script's own tests configure a small project of two libraries
# (tests/include_check) with and without the link between them.
#
# A project that includes this file calls kivo_include_check(<test name> <known crossings file>)
# once, at the top level; the known-crossings file lists "including file -> included header"
# pairs that are known and waiting for their fix (it may be empty).

find_package(Python3 REQUIRED COMPONENTS Interpreter)

include(KivoTargets)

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
        get_target_property(links ${target} LINK_LIBRARIES)
        get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
        set(all_sources)
        foreach(source IN LISTS sources interface_sources)
            if(NOT source OR source MATCHES "NOTFOUND$" OR source MATCHES "^\\$<")
                continue()
            endif()
            if(NOT IS_ABSOLUTE "${source}")
                set(source "${dir}/${source}")
            endif()
            list(APPEND all_sources "${source}")
        endforeach()
        set(all_links)
        foreach(link IN LISTS links interface_links)
            if(link AND NOT link MATCHES "NOTFOUND$")
                list(APPEND all_links "${link}")
            endif()
        endforeach()
        list(JOIN all_sources "|" source_text)
        list(JOIN all_links "|" link_text)
        string(APPEND lines "${target}\t${dir}\t${source_text}\t${link_text}\n")
    endforeach()
    file(WRITE ${manifest}.new "${lines}")
    file(COPY_FILE ${manifest}.new ${manifest} ONLY_IF_DIFFERENT)
    file(REMOVE ${manifest}.new)
endfunction()

# Writes the manifest at the end of the configure and adds the CTest test `test_name`.
function(kivo_include_check test_name known)
    set(manifest ${CMAKE_BINARY_DIR}/include_links_manifest.txt)
    # A deferred call sees its arguments when it runs: the path goes in as text.
    cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _kivo_write_include_manifest [[${manifest}]])")
    if(BUILD_TESTING OR KIVO_BUILD_TESTS)
        add_test(NAME ${test_name}
            COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/check_include_links.py
                --root ${CMAKE_SOURCE_DIR} --manifest ${manifest} --known ${known})
        set_tests_properties(${test_name} PROPERTIES LABELS unit TIMEOUT 300)
    endif()
endfunction()
