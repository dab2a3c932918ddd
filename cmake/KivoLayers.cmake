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
