// Helpers for tests that parse command lines given as lists of words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kiv/cli/parse.hpp"
#include "kiv/cli/render_command.hpp"

namespace kiv::testing_support {

// The words after the program name, parsed with "kiv" in front.
inline cli::ParseResult parse(const std::vector<std::string_view>& words) {
  std::vector<std::string_view> argv{"kiv"};
  argv.insert(argv.end(), words.begin(), words.end());
  return cli::parse_command_line(argv);
}

// The rendering of a successful parse, or the debug form of its failure.
inline std::string outcome(const cli::ParseResult& result) {
  if (!result) return cmdline::debug_string(result.error());
  return cli::render_command(*result.value().command);
}

inline std::string joined(const std::vector<std::string_view>& words) {
  std::string out = "kiv";
  for (const std::string_view w : words) (out += ' ') += w;
  return out;
}

}  // namespace kiv::testing_support
