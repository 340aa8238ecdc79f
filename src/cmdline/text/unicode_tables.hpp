// Code point classes used when text is escaped for display.
#pragma once

#include <span>

namespace kiv::cmdline::detail::text {

struct CodePointRange {
  char32_t first;
  char32_t last;  // inclusive
};

// Sorted, disjoint ranges (generated from the Unicode Character Database).
std::span<const CodePointRange> printable_table();
std::span<const CodePointRange> grapheme_extend_table();

}  // namespace kiv::cmdline::detail::text
