# The Debian package kivo4, made by CPack's DEB generator from an install to /usr
# (scripts/build-deb.sh configures, builds and runs cpack).

# The copyright file of the suite and of the data it ships (installed with every install).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kivo4)

set(KIVO_DEB_RELEASE 1)
set(KIVO_DEB_VERSION ${PROJECT_VERSION}-${KIVO_DEB_RELEASE})

# kivo_install_compressed(<file> <destination>): installs <file>.gz, compressed as Debian keeps
# such files (no name or time stamp in the gzip header, so that two builds give the same file).
find_program(KIVO_GZIP gzip REQUIRED)
function(kivo_install_compressed file destination)
    get_filename_component(name ${file} NAME)
    set(compressed ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${KIVO_GZIP} -9 -n -c ${file} > ${compressed}
        DEPENDS ${file})
    string(MAKE_C_IDENTIFIER ${name} target)
    add_custom_target(kivo_compress_${target} ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${destination})
endfunction()

# The manual pages of the programs.
file(GLOB KIVO_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/man/*.1)
foreach(page ${KIVO_MAN_PAGES})
    kivo_install_compressed(${page} ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The package's change log and what lintian is told about it. Only a package build ships them.
option(KIVO_DEB_PACKAGE "Install the files only a Debian package carries (its change log)" OFF)
if(KIVO_DEB_PACKAGE)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
    kivo_install_compressed(${CMAKE_BINARY_DIR}/packaging/changelog.Debian ${CMAKE_INSTALL_DATADIR}/doc/kivo4)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kivo4)
endif()

# The install's layout as the package needs it (manual pages, activation files, copyright).
if(KIVO_BUILD_TESTS)
    add_test(NAME package_layout
        COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                -DWORK_DIR=${CMAKE_BINARY_DIR}/packaging/layout-test
                -P ${CMAKE_SOURCE_DIR}/packaging/tests/package_layout.cmake)
    set_tests_properties(package_layout PROPERTIES LABELS end-to-end)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kivo4)
set(CPACK_PACKAGE_VENDOR "${KIVO_COMPANY_NAME}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Halvex <support@halvex.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KIVO_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop suite for shortwave listeners")
# Lines of at most 80 characters, as Debian's package tools show them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kivo 4 drives shortwave receivers through their serial control, keeps
frequency databases and listening logs, records and plays back audio, and
follows shortwave propagation on a world map and in forecasts.

The suite holds the main program kivo4, the data support wizard kivo4dsi that
makes new databases and logs, the radio server kivo4server that lends a
receiver to other computers, the network companion kivo4net (space-weather
bulletins, time servers) and the program updater.")
# The libraries the programs and drivers link, as Debian's own packages name them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the programs load at run time without linking it: the toolkit's SQLite driver (the
# help engine's collections), its SVG plug-ins (the icon), fonts to draw text with, and the
# sound-file, GSM, rate-conversion, SQLite, ALSA and workbook libraries (opened on first use,
# platform/app/suite_module.h).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6svg6, fonts-dejavu-core | fonts-freefont-ttf, libsndfile1, libxlsxwriter4, libgsm1, libsamplerate0, libsqlite3-0, libasound2")
# The session bus starts the data wizard and the network companion for the main program;
# the platform plug-ins of other desktops; xdg-email and the browser for links.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "default-dbus-session-bus | dbus-session-bus, qt6-qpa-plugins, qt6-wayland, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libasound2-plugins")

include(CPack)
