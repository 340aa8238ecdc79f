// Completion of a partial command line: what may stand in the word at the
// cursor, from the same rules the matcher uses, so the answer cannot drift
// from the parser.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/export.hpp"

namespace kiv::cmdline {

// How long completion waits for an argument's completion function
// (.complete_with): past it, that function's candidates are left out, and
// the shell offers what else there is (nothing, for a value that has no
// other): a slow function never holds the shell up longer.
inline constexpr std::chrono::milliseconds completion_time_limit{250};

struct Completion {
  std::vector<Candidate> candidates;
  // The word is a path: the shell's own file completion applies to it, after
  // `prefix` ("--message-file=" when the value is attached to its option).
  bool files = false;
  std::string prefix;

  friend bool operator==(const Completion&, const Completion&) = default;
};

// `words` is the command line as the program would get it, the program name
// first; `words[index]` is the word under the cursor as far as the cursor
// (empty for a new word). The words before it are read by the matcher's own
// steps: a line that fails there, or asks for a help or version text, gives
// nothing, and so does an index of 0 (the program) or past the last word,
// or a tree that breaks a rule of validate(). Words after the cursor play no
// part. Every candidate, put in the word's place, takes the parser past it.
KIV_CMDLINE_EXPORT Completion complete(const CommandDesc& root,
                                       std::span<const std::string_view> words,
                                       std::size_t index);

}  // namespace kiv::cmdline
