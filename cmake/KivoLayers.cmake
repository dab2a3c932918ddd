# kivo_keep_widget_free(<target>)
#
# A library below the GUI (the platform core, the drivers' code, pure models) must not reach a
# widget: a widget or GUI library in its link interface stops the configure.
function(kivo_keep_widget_free target)
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    foreach(lib ${links})
        if(lib MATCHES "Widgets|Gui|kivo_shell")
            message(FATAL_ERROR "${target} must stay free of widgets, not link ${lib}")
        endif()
    endforeach()
endfunction()

# A subsystem made of theme folders: adds every subfolder of the calling folder that has a
# CMakeLists.txt (each theme folder has its own, and its own README).
function(kivo_add_theme_folders)
    file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(dir ${dirs})
        get_filename_component(name ${dir} NAME)
        if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
            add_subdirectory(${name})
        endif()
    endforeach()
endfunction()
