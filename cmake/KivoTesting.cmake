# kivo_add_test(<name> SOURCES <files...> LIBS <targets...>
#               [LABEL <label>] [PEER <patterns...>] [END_TO_END <patterns...>]
#               [SHARDS <n>] [EACH_CASE])
#
# One GoogleTest program per call. Its cases run in one process per label (a CTest test named
# after the program and its label, "platform_tests.peer"), each case with its own HOME and XDG
# folders (tests/support/kivo_test_main.cpp gives every case fresh ones), and
# KIVO_PROGRAM_FOLDER and KIVO_SOURCE_DIR naming the build tree. Starting a process per case
# cost more than most cases under the sanitizers; a program whose cases hold process-wide state
# that a case cannot reset says EACH_CASE and keeps a CTest test, and a process, per case.
# SHARDS splits a long program's cases over n processes (GoogleTest's sharding), so that they
# run side by side on a machine with cores to spare.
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
# run.
#
# A process may take up to 300 s per case it runs alone and 1,800 s for a program's cases: the
# imports of 50,000-row lists under the sanitizers need about a minute each on an idle machine,
# and the suite runs many programs at once.
set(KIVO_TEST_LABELS unit peer end-to-end)

# True in `out` when `target` links `library`, directly or through the libraries it links.
function(_kivo_links_library target library out)
    set(seen)
    set(pending ${target})
    while(pending)
        list(POP_FRONT pending current)
        if(current STREQUAL library)
            set(${out} TRUE PARENT_SCOPE)
            return()
        endif()
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(imported ${current} IMPORTED)
        if(imported)
            continue()
        endif()
        get_target_property(links ${current} LINK_LIBRARIES)
        if(links)
            list(TRANSFORM links REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1")
            list(APPEND pending ${links})
        endif()
    endwhile()
    set(${out} FALSE PARENT_SCOPE)
endfunction()

# Every case of a test program that starts the main window begins with a small user's places
# list instead of the shipped one (tests/support/small_places.h): run once every program is
# known, at the end of the top directory.
function(_kivo_link_small_places)
    get_property(programs GLOBAL PROPERTY KIVO_TEST_PROGRAMS)
    foreach(program ${programs})
        _kivo_links_library(${program} kivo_shell links)
        if(links)
            target_link_libraries(${program} PRIVATE kivo_test_small_places)
        endif()
    endforeach()
endfunction()
cmake_language(DEFER CALL _kivo_link_small_places)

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

# One CTest test (or `shards` of them) running the program's cases that `filter` selects.
function(_kivo_program_tests name filter label shards)
    if(shards GREATER 1)
        math(EXPR last "${shards} - 1")
        foreach(index RANGE ${last})
            math(EXPR number "${index} + 1")
            set(test "${name}.${label}.${number}of${shards}")
            add_test(NAME ${test} COMMAND ${name} "--gtest_filter=${filter}")
            set_tests_properties(${test} PROPERTIES
                ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}"
                TIMEOUT 1800 LABELS ${label})
        endforeach()
    else()
        set(test "${name}.${label}")
        add_test(NAME ${test} COMMAND ${name} "--gtest_filter=${filter}")
        set_tests_properties(${test} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 1800 LABELS ${label})
    endif()
endfunction()

function(kivo_add_test name)
    cmake_parse_arguments(ARG "EACH_CASE" "LABEL;SHARDS" "SOURCES;LIBS;PEER;END_TO_END" ${ARGN})
    if(NOT ARG_LABEL)
        set(ARG_LABEL unit)
    endif()
    if(NOT ARG_SHARDS)
        set(ARG_SHARDS 1)
    endif()
    if(NOT ARG_LABEL IN_LIST KIVO_TEST_LABELS)
        message(FATAL_ERROR "kivo_add_test(${name}): LABEL ${ARG_LABEL} is none of ${KIVO_TEST_LABELS}")
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE kivo_test_main GTest::gtest GTest::gmock ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_dependencies(${name} kivo_shipped_data)
    set_property(GLOBAL APPEND PROPERTY KIVO_TEST_PROGRAMS ${name})
    kivo_units_alone(${name})

    if(ARG_EACH_CASE)
        set(add _kivo_discover_tests)
        set(shards)
    else()
        set(add _kivo_program_tests)
        set(shards ${ARG_SHARDS})
    endif()
    set(helpers "*Peer.*")
    set(named ${ARG_PEER} ${ARG_END_TO_END})
    list(JOIN named ":" named)
    if(named)
        cmake_language(CALL ${add} ${name} "*-${helpers}:${named}" ${ARG_LABEL} ${shards})
    else()
        cmake_language(CALL ${add} ${name} "*-${helpers}" ${ARG_LABEL} ${shards})
    endif()
    if(ARG_PEER)
        list(JOIN ARG_PEER ":" peer)
        cmake_language(CALL ${add} ${name} "${peer}-${helpers}" peer ${shards})
    endif()
    if(ARG_END_TO_END)
        list(JOIN ARG_END_TO_END ":" endToEnd)
        cmake_language(CALL ${add} ${name} "${endToEnd}-${helpers}" end-to-end ${shards})
    endif()
endfunction()
