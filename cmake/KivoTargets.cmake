# Every build target of a folder and of the folders below it.
include_guard(GLOBAL)

# kivo_all_targets(<folder> <out>): the targets defined in <folder> and every folder below it.
function(kivo_all_targets dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        kivo_all_targets(${sub} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()
