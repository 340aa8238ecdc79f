// A shared library of the outside project with the front end inside it.
#pragma once

#include <string>

#if defined(_WIN32)
#if defined(kiv_plugin_EXPORTS)
#define KIV_PLUGIN_API __declspec(dllexport)
#else
#define KIV_PLUGIN_API __declspec(dllimport)
#endif
#else
#define KIV_PLUGIN_API __attribute__((visibility("default")))
#endif

// The rendering of a kiv command line, or "error: " and the failure's message.
KIV_PLUGIN_API std::string plugin_render(int argc, char** argv);
