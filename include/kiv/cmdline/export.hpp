// What a shared library of this package exports, the same header for every
// build: a library's export macro marks its public functions and data, and is
// switched by definitions that its CMake target carries. A shared library's
// target gives its users <NAME>_SHARED and builds itself with <NAME>_BUILDING
// too; a static one gives neither, and the macro is then empty.
#pragma once

#if defined(_WIN32) || defined(__CYGWIN__)
#define KIV_CMDLINE_DLL_EXPORT __declspec(dllexport)
#define KIV_CMDLINE_DLL_IMPORT __declspec(dllimport)
#elif defined(__GNUC__)
#define KIV_CMDLINE_DLL_EXPORT __attribute__((visibility("default")))
#define KIV_CMDLINE_DLL_IMPORT __attribute__((visibility("default")))
#else
#define KIV_CMDLINE_DLL_EXPORT
#define KIV_CMDLINE_DLL_IMPORT
#endif

// kiv::cmdline, the engine.
#if !defined(KIV_CMDLINE_SHARED)
#define KIV_CMDLINE_EXPORT
#elif defined(KIV_CMDLINE_BUILDING)
#define KIV_CMDLINE_EXPORT KIV_CMDLINE_DLL_EXPORT
#else
#define KIV_CMDLINE_EXPORT KIV_CMDLINE_DLL_IMPORT
#endif

// kiv::cmdline_json, the engine's JSON half.
#if !defined(KIV_CMDLINE_JSON_SHARED)
#define KIV_CMDLINE_JSON_EXPORT
#elif defined(KIV_CMDLINE_JSON_BUILDING)
#define KIV_CMDLINE_JSON_EXPORT KIV_CMDLINE_DLL_EXPORT
#else
#define KIV_CMDLINE_JSON_EXPORT KIV_CMDLINE_DLL_IMPORT
#endif
