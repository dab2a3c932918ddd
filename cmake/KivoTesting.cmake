# kivo_add_test(<name> SOURCES <files...> LIBS <targets...>
#               [LABEL <label>] [PEER <patterns...>] [END_TO_END <patterns...>])
#
# One GoogleTest program per call; each test case becomes its own CTest test and runs in its
# own process with its own HOME and XDG folders, and KIVO_PROGRAM_FOLDER and KIVO_SOURCE_DIR
# naming the build tree (see tests/support/kivo_test_main.cpp).
#
# Every case gets one CTest label, so that a part of the suite runs alone (ctest -L unit):
#   unit        the code in the test's own process, with fakes where it needs them (default);
#   peer        against a real peer: a receiver emulator on a pseudo-terminal, a second process
#               of the suite, an outside tool (rigctl, the registration program);
#   end-to-end  the programs themselves, started or installed as a user would.
# LABEL sets the label of the program's cases; PEER and END_TO_END name the cases that differ,
# as GoogleTest filter patterns ("Suite.*", "Suite.Case").
#
# A case of a test suite whose name ends in "Peer" (SingleInstancePeer.Act) is the other side
# of a test that starts the test program a second time; it is not a test of its own and is not
# listed.
#
# A case may take up to 300 s: the imports of 50,000-row lists under the sanitizers need about
# a minute each on an idle machine, and the suite runs many cases at once.
set(KIVO_TEST_LABELS unit peer end-to-end)

function(_kivo_discover_tests name filter label)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        TEST_FILTER "${filter}"
        NO_PRETTY_VALUES
        PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
            TIMEOUT 300
            LABELS ${label})
endfunction()

function(kivo_add_test name)
    cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS;PEER;END_TO_END" ${ARGN})
    if(NOT ARG_LABEL)
        set(ARG_LABEL unit)
    endif()
    if(NOT ARG_LABEL IN_LIST KIVO_TEST_LABELS)
        message(FATAL_ERROR "kivo_add_test(${name}): LABEL ${ARG_LABEL} is none of ${KIVO_TEST_LABELS}")
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE kivo_test_main GTest::gtest GTest::gmock ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_dependencies(${name} kivo_shipped_data)

    set(helpers "*Peer.*")
    set(named ${ARG_PEER} ${ARG_END_TO_END})
    list(JOIN named ":" named)
    if(named)
        _kivo_discover_tests(${name} "*-${helpers}:${named}" ${ARG_LABEL})
    else()
        _kivo_discover_tests(${name} "*-${helpers}" ${ARG_LABEL})
    endif()
    if(ARG_PEER)
        list(JOIN ARG_PEER ":" peer)
        _kivo_discover_tests(${name} "${peer}-${helpers}" peer)
    endif()
    if(ARG_END_TO_END)
        list(JOIN ARG_END_TO_END ":" endToEnd)
        _kivo_discover_tests(${name} "${endToEnd}-${helpers}" end-to-end)
    endif()
endfunction()
