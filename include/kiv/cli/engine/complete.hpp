// Completion of a partial command line: what may stand in the word at the
// cursor, from the same rules the matcher uses, so the answer cannot drift
// from the parser.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/cli/engine/descriptor.hpp"

namespace kiv::cmdline {

struct Candidate {
  std::string value;        // the whole word: "send", "--timeout"
  std::string description;  // the first sentence of its help; may be empty

  friend bool operator==(const Candidate&, const Candidate&) = default;
};

struct Completion {
  std::vector<Candidate> candidates;
  // The word is a path: the shell's own file completion applies to it, after
  // `prefix` ("--message-file=" when the value is attached to its option).
  bool files = false;
  std::string prefix;

  friend bool operator==(const Completion&, const Completion&) = default;
};

// `words` is the command line as typed, the program name first; `index`
// (at least 1) is the word under the cursor, which may be empty or a prefix;
// a cursor past the last word completes a new, empty word. Words after the
// cursor play no part. A line that cannot parse before the cursor gives
// nothing.
Completion complete(const CommandDesc& root, std::span<const std::string_view> words, std::size_t index);

}  // namespace kiv::cmdline
