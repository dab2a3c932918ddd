#pragma once

// The version record that the signal-processing library kivo4dsx hands out through its
// exported entry "nspGetLibVersion". A plain C layout: the library and its callers may be
// built apart. The texts are the library's own static, zero-terminated data and stay valid
// while the library is loaded.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KivoDsxVersion {
    int32_t major;
    int32_t minor;
    int32_t build;
    const char* name;    /* "kivo4dsx" */
    const char* version; /* the version text callers show, e.g. "4.0.0" */
} KivoDsxVersion;

/* The exported entry: returns the library's version record (never freed by the caller). */
typedef const KivoDsxVersion* (*KivoDsxGetLibVersionFn)(void);

#define KIVO_DSX_LIBRARY_NAME "kivo4dsx"
#define KIVO_DSX_VERSION_ENTRY "nspGetLibVersion"

#ifdef __cplusplus
}
#endif
