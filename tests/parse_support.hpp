// Helpers for tests that parse command lines given as lists of words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kiv/cli/parse.hpp"
#include "kiv/cli/render_command.hpp"
#include "kiv/cmdline/matcher.hpp"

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

// Whether the parser gets past the word at `index` of `line` (the program's
// name first): the line parses, or fails only for what is still to come (or,
// for an option there, for the value it awaits). What a word that completion
// offers must do.
inline bool gets_past(const cmdline::CommandDesc& tree, const std::vector<std::string_view>& line, std::size_t index) {
  cmdline::MatchResult result;
  const auto error = cmdline::match(tree, line, result);
  if (!error) return true;
  switch (error->kind) {
    case cmdline::ParseErrorKind::HelpRequested:
    case cmdline::ParseErrorKind::VersionRequested:
    case cmdline::ParseErrorKind::HelpOnMissing:
    case cmdline::ParseErrorKind::MissingArgument:
    case cmdline::ParseErrorKind::NoSubcommand: return true;
    case cmdline::ParseErrorKind::MissingValue: return error->word == index;
    default: return false;
  }
}

}  // namespace kiv::testing_support
