# Units compiled in batches (CMake's unity builds).
#
# Most of a unit's compile time goes to reading Qt's, GoogleTest's and the standard library's
# headers and to emitting the same templates again; compiling up to sixteen neighbouring units of
# a target as one does both once per batch (331 objects to build instead of 955; batches of
# sixteen took about a sixth less compile time than batches of eight in the targets that have
# more than eight units). KIVO_UNITY=OFF compiles each unit alone (for tools that look at one
# unit at a time, or to find a unit that leans on a neighbour's includes).
#
# In a batch, names a unit keeps to itself (an unnamed namespace, static) meet the names of the
# other units: the units of a target, tests included, give their helpers and fixtures names of
# their own, so that every unit joins a batch. A unit that cannot (none today) is listed below,
# relative to the top folder, and is compiled alone.
option(KIVO_UNITY "Compile the units of a target in batches" ON)
if(KIVO_UNITY)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
endif()

set(KIVO_UNITS_ALONE)

# Marks the sources of `target` that must be compiled alone.
function(kivo_units_alone target)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        get_filename_component(path "${source}" ABSOLUTE)
        file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
        if(relative IN_LIST KIVO_UNITS_ALONE)
            set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()
