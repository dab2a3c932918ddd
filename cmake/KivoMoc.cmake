# Qt's meta-object compiler where a target needs it.
#
# Each source whose header declares a QObject (Q_OBJECT, Q_GADGET, Q_NAMESPACE) includes the
# header's moc output at its end (#include "moc_x.cpp"), so that it is compiled with the source,
# in the source's unit batch (cmake/KivoUnity.cmake), instead of in a unit of its own that reads
# Qt's headers again (the target's mocs_compilation.cpp).
#
# A target none of whose sources (nor the headers beside them) declares a QObject or includes a
# moc output needs no moc step at all: AUTOMOC, on for the whole tree, is turned off for it, so
# that the build runs neither the moc step nor the compile of its empty mocs_compilation.cpp.
# Run once every target is known, at the end of the top directory.
set(KIVO_MOC_NEEDED_REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|#include \"moc_|#include \".*\\.moc\"")

include(KivoTargets)

# True in `out` when a source of `target`, or a header beside one, asks for moc.
function(_kivo_target_needs_moc target out)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        if(NOT source OR source MATCHES "^\\$<")
            continue()
        endif()
        if(NOT IS_ABSOLUTE "${source}")
            set(source "${dir}/${source}")
        endif()
        get_filename_component(folder "${source}" DIRECTORY)
        get_filename_component(base "${source}" NAME_WE)
        foreach(file "${source}" "${folder}/${base}.h")
            if(EXISTS "${file}" AND NOT IS_DIRECTORY "${file}")
                file(STRINGS "${file}" hits REGEX "${KIVO_MOC_NEEDED_REGEX}" LIMIT_COUNT 1)
                if(hits)
                    set(${out} TRUE PARENT_SCOPE)
                    return()
                endif()
            endif()
        endforeach()
    endforeach()
    set(${out} FALSE PARENT_SCOPE)
endfunction()

function(_kivo_moc_where_needed)
    kivo_all_targets(${CMAKE_SOURCE_DIR} targets)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        get_target_property(automoc ${target} AUTOMOC)
        if(NOT automoc)
            continue()
        endif()
        _kivo_target_needs_moc(${target} needed)
        if(NOT needed)
            set_target_properties(${target} PROPERTIES AUTOMOC OFF)
        else()
            # What is left in mocs_compilation.cpp (next to nothing, the moc output of a header
            # without a source of its own) is not worth loading a precompiled header for.
            get_target_property(binary_dir ${target} BINARY_DIR)
            set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
                TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _kivo_moc_where_needed)
