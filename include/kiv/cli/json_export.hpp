// KIV_CLI_JSON_EXPORT: what kiv::cli_json exports (see kiv/cmdline/export.hpp).
#pragma once

#include "kiv/cmdline/export.hpp"

#if !defined(KIV_CLI_JSON_SHARED)
#define KIV_CLI_JSON_EXPORT
#elif defined(KIV_CLI_JSON_BUILDING)
// Needs both macros defined: SHARED and, while compiling the library itself, BUILDING.
#define KIV_CLI_JSON_EXPORT KIV_CMDLINE_DLL_EXPORT
#else
// SHARED alone: users import.
#define KIV_CLI_JSON_EXPORT KIV_CMDLINE_DLL_IMPORT
#endif
