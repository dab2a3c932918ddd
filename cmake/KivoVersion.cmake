# The version items that every program of the suite reports about itself.
set(KIVO_COMPANY_NAME      "Halvex")
set(KIVO_PRODUCT_NAME      "KIVO 4")
set(KIVO_LEGAL_COPYRIGHT   "(C) 2026 the Kivo 4 developers")
set(KIVO_LEGAL_TRADEMARKS  "")
set(KIVO_COMMENTS          "Receiver control, frequency databases and propagation for shortwave listeners")
set(KIVO_FILE_VERSION      "${PROJECT_VERSION}.0")
set(KIVO_PRODUCT_VERSION   "${PROJECT_VERSION}")

set(KIVO_VERSION_TEMPLATE_DIR ${CMAKE_CURRENT_LIST_DIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/kivo_version.h.in ${CMAKE_BINARY_DIR}/generated/platform/app/kivo_version.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)

# kivo_program_version(<target> <description>)
#
# Gives the program <target> its own version record: FileDescription <description>,
# InternalName and OriginalFilename its name. The target must link kivo_platform_core.
function(kivo_program_version target description)
    set(KIVO_PROGRAM_DESCRIPTION "${description}")
    set(KIVO_PROGRAM_INTERNAL_NAME "${target}")
    set(KIVO_PROGRAM_FILE_NAME "${target}${CMAKE_EXECUTABLE_SUFFIX}")
    set(generated ${CMAKE_BINARY_DIR}/generated/program_version_${target}.cpp)
    configure_file(${KIVO_VERSION_TEMPLATE_DIR}/kivo_program_version.cpp.in ${generated} @ONLY)
    target_sources(${target} PRIVATE ${generated})
endfunction()
