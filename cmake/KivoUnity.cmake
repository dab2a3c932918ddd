# Units compiled in batches (CMake's unity builds).
#
# Most of a unit's compile time goes to reading Qt's, GoogleTest's and the standard library's
# headers; compiling eight neighbouring units of a target as one reads them once per batch (469
# objects to build instead of 1,020). KIVO_UNITY=OFF compiles each unit alone (for tools that
# look at one unit at a time, or to find a unit that leans on a neighbour's includes).
#
# In a batch, names a unit keeps to itself (an unnamed namespace, static) meet the names of the
# other units. The program's own units keep theirs apart; the test files below each define a
# helper or a fixture under a name a neighbour uses too (writeFile, home, kNoon ...), and are
# compiled alone.
option(KIVO_UNITY "Compile the units of a target in batches" ON)
if(KIVO_UNITY)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
endif()

set(KIVO_UNITS_ALONE
    audio/codec/tests/riff_wave_test.cpp
    audio/recorder/tests/rec_datalog_test.cpp
    audio/recorder/tests/rec_object_test.cpp
    audio/recorderwindow/tests/recorder_dialogs_test.cpp
    audio/tests/k4audio_painter_test.cpp
    database/window/tests/db_export_dialog_test.cpp
    database/window/tests/db_filter_test.cpp
    database/window/tests/db_lookup_test.cpp
    database/window/tests/db_lookup_window_test.cpp
    database/window/tests/db_pages_test.cpp
    database/window/tests/db_row_transfer_test.cpp
    database/window/tests/db_scan_list_command_test.cpp
    database/window/tests/db_shared_table_test.cpp
    database/window/tests/mode_assignments_test.cpp
    datawizard/core/tests/definition_templates_test.cpp
    datawizard/imports/tests/ilgradio_import_test.cpp
    datawizard/imports/tests/import_steps_test.cpp
    datawizard/imports/tests/whamlog_import_test.cpp
    netcompanion/core/tests/kivonet_log_test.cpp
    netcompanion/sntp/tests/time_sync_test.cpp
    platform/remote/tests/remote_strangers_test.cpp
    platform/tests/file_writer_test.cpp
    platform/tests/private_paths_test.cpp
    platform/tests/user_folder_test.cpp
    propagation/model/tests/minimuf_oracle_test.cpp
    propagation/model/tests/path_prediction_test.cpp
    shell/common/tests/kivo4_folders_test.cpp
    shell/main/tests/k4_mainconfig_test.cpp
    shell/radio/tests/k4_rx_options_test.cpp
    shell/radio/tests/kivo_rxprop_test.cpp
    shell/radio/tests/radio_connection_remote_test.cpp
    shell/radio/tests/radio_keys_test.cpp
    shell/radio/tests/remote_audio_test.cpp
    shell/radio/tests/remote_radio_program_test.cpp
    tools/rxemu/tests/rs_ek890_model_test.cpp
    updater/core/tests/update_signature_test.cpp
)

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
