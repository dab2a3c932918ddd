# kivo_add_test(<name> SOURCES <files...> LIBS <targets...>)
#
# One GoogleTest program per call; each test case becomes its own CTest test and runs in its
# own process with its own HOME and XDG folders, and KIVO_PROGRAM_FOLDER and KIVO_SOURCE_DIR
# naming the build tree (see tests/support/kivo_test_main.cpp).
function(kivo_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE kivo_test_main GTest::gtest GTest::gmock ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_dependencies(${name} kivo_shipped_data)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
            TIMEOUT 120)
endfunction()
