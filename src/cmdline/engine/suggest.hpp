// Suggestions for words that nearly name a subcommand or an option.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "kiv/cmdline/export.hpp"

namespace kiv::cmdline {

// Edits that turn `a` into `b`: insertions, deletions, substitutions and
// swaps of two adjacent characters (optimal string alignment distance), the
// characters being code points (each byte of an invalid sequence counts as
// one). Once the distance is sure to exceed `limit`, the answer is limit + 1.
KIV_CMDLINE_EXPORT std::size_t edit_distance(std::string_view a, std::string_view b, std::size_t limit = SIZE_MAX);

// The candidate nearest to `word`, if it is close enough to be what was meant:
// at most one edit per three characters (code points) of the candidate, and
// always at least one. Ties go to the earlier candidate.
KIV_CMDLINE_EXPORT std::optional<std::string_view> closest(std::string_view word,
                                                           std::span<const std::string_view> candidates);

}  // namespace kiv::cmdline
