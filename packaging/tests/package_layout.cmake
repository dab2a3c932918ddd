# The layout an install gives the package: installs the build tree BUILD_DIR under a fresh
# DESTDIR and checks what Debian's tools and the desktop rely on:
#   - every program in bin/ has its manual page (the version record beside them is no program);
#   - every activation file of the session bus starts a program the install has;
#   - the copyright file is there, and each file its "Files:" paragraphs name is in SOURCE_DIR
#     (a shipped data file renamed or added without its licence entry is caught here).
#
#   cmake -DBUILD_DIR=<build tree> -DSOURCE_DIR=<source tree> -DWORK_DIR=<scratch> -P package_layout.cmake

foreach(var BUILD_DIR SOURCE_DIR WORK_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "package_layout: ${var} is not set")
    endif()
endforeach()

set(root ${WORK_DIR}/destdir)
file(REMOVE_RECURSE ${root})
set(ENV{DESTDIR} ${root})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR}
    RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "package_layout: the install failed:\n${said}")
endif()

set(problems "")

# The prefix the tree was configured with (/usr for the package, /usr/local by default), as the
# install wrote it under DESTDIR.
file(GLOB_RECURSE found_kivo4 LIST_DIRECTORIES false ${root}/kivo4)
set(programs "")
foreach(file ${found_kivo4})
    get_filename_component(parent ${file} DIRECTORY)
    get_filename_component(parent ${parent} NAME)
    if(parent STREQUAL "bin")
        list(APPEND programs ${file})
    endif()
endforeach()
list(LENGTH programs found)
if(NOT found EQUAL 1)
    message(FATAL_ERROR "package_layout: no single bin/kivo4 under ${root}: ${programs}")
endif()
get_filename_component(bindir ${programs} DIRECTORY)
get_filename_component(prefix ${bindir} DIRECTORY)

# A manual page for each program.
file(GLOB installed LIST_DIRECTORIES false RELATIVE ${bindir} ${bindir}/*)
foreach(name ${installed})
    if(name STREQUAL "kivo4versions.ini")
        continue()
    endif()
    if(NOT EXISTS ${prefix}/share/man/man1/${name}.1.gz)
        string(APPEND problems "the program ${name} has no manual page share/man/man1/${name}.1.gz\n")
    endif()
endforeach()

# The session bus's activation files name installed programs.
file(GLOB services ${prefix}/share/dbus-1/services/*.service)
if(NOT services)
    string(APPEND problems "no activation file in share/dbus-1/services\n")
endif()
foreach(service ${services})
    file(STRINGS ${service} exec REGEX "^Exec=")
    string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" program "${exec}")
    if(NOT IS_ABSOLUTE "${program}" OR NOT EXISTS "${root}${program}")
        get_filename_component(name ${service} NAME)
        string(APPEND problems "${name} starts \"${program}\", which the install does not have\n")
    endif()
endforeach()

# The copyright file names files that exist.
set(copyright ${prefix}/share/doc/kivo4/copyright)
if(NOT EXISTS ${copyright})
    string(APPEND problems "no share/doc/kivo4/copyright\n")
else()
    file(STRINGS ${copyright} paragraphs REGEX "^Files: ")
    foreach(line ${paragraphs})
        string(REGEX REPLACE "^Files: " "" patterns "${line}")
        separate_arguments(patterns)
        foreach(pattern ${patterns})
            if(pattern STREQUAL "*")
                continue()
            endif()
            if(NOT EXISTS ${SOURCE_DIR}/${pattern})
                string(APPEND problems "the copyright file names ${pattern}, which the sources do not have\n")
            endif()
        endforeach()
    endforeach()
    # Every data file installed to share/kivo4 beside the manual and the user folder's seed has
    # its own paragraph (its licence may differ from the programs').
    file(GLOB data LIST_DIRECTORIES false RELATIVE ${prefix}/share/kivo4 ${prefix}/share/kivo4/*)
    file(READ ${copyright} text)
    foreach(name ${data})
        if(NOT text MATCHES "data/${name}")
            string(APPEND problems "the shipped data file ${name} has no paragraph in the copyright file\n")
        endif()
    endforeach()
endif()

file(REMOVE_RECURSE ${root})
if(problems)
    message(FATAL_ERROR "package_layout:\n${problems}")
endif()
message(STATUS "package_layout: the install's layout is as the package needs it")
