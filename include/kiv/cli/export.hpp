// KIV_CLI_EXPORT: what kiv::cli exports (see kiv/cmdline/export.hpp).
#pragma once

#include "kiv/cmdline/export.hpp"

#if !defined(KIV_CLI_SHARED)
#define KIV_CLI_EXPORT
#elif defined(KIV_CLI_BUILDING)
#define KIV_CLI_EXPORT KIV_CMDLINE_DLL_EXPORT
#else
#define KIV_CLI_EXPORT KIV_CMDLINE_DLL_IMPORT
#endif
