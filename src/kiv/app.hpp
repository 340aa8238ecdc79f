// The kiv program between its command line and its output streams: what it
// prints, where, and with which exit status.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kiv::app {

struct Outcome {
  int status = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

// Parses argv (program name first) and says what to print: the rendering of
// the command, a requested help or version text, or the failure. Help texts
// are wrapped to `width` columns.
Outcome run(std::span<const std::string_view> argv, std::size_t width);

// The terminal width to wrap to: COLUMNS when it holds a positive number,
// else `terminal` when known (non-zero), else 100.
std::size_t wrap_width(const char* columns, std::size_t terminal);

}  // namespace kiv::app
