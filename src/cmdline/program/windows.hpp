// <windows.h> as this program takes it: without the min and max macros, which
// break std::min and std::max after it, and without the rarely used APIs.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
