# The version items that every program of the suite reports about itself.
set(KIVO_COMPANY_NAME      "Halvex")
set(KIVO_PRODUCT_NAME      "KIVO 4")
set(KIVO_LEGAL_COPYRIGHT   "Copyright (C) 2026 the Kivo 4 developers")
set(KIVO_LEGAL_TRADEMARKS  "")
set(KIVO_COMMENTS          "Receiver control, frequency databases and propagation for shortwave listeners")
set(KIVO_FILE_VERSION      "${PROJECT_VERSION}.0")
set(KIVO_PRODUCT_VERSION   "${PROJECT_VERSION}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/kivo_version.h.in ${CMAKE_BINARY_DIR}/generated/kivo_version.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)
