# kivo_add_suite_module(<name> <sources...> LIBS <targets...>)
#
# A module of the suite, kivo4mod_<name>.so: what a program loads the first time it needs it
# (platform/app/suite_module.h), so that its start does not load the libraries the module
# brings. Built beside the programs (the build tree's bin folder) and installed beside the
# drivers; every symbol it uses must be found when it is linked.
function(kivo_add_suite_module name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBS")
    set(target kivo4mod_${name})
    add_library(${target} MODULE ${arg_UNPARSED_ARGUMENTS})
    set_target_properties(${target} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_link_libraries(${target} PRIVATE ${arg_LIBS})
    if(NOT KIVO_SANITIZE AND NOT KIVO_FUZZ)
        target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
    install(TARGETS ${target} LIBRARY DESTINATION ${KIVO_INSTALL_PLUGINDIR})
endfunction()
