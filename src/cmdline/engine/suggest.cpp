#include "cmdline/engine/suggest.hpp"

#include <algorithm>
#include <vector>

#include "kiv/cmdline/detail/text/utf8.hpp"

namespace kiv::cmdline {
namespace {

// Calls `f` with each character of `bytes`: its code points, and each byte of
// an invalid sequence as a value above every code point, equal to no character.
template <class F>
void for_each_character(std::string_view bytes, F&& f) {
  for (std::size_t i = 0; i < bytes.size();) {
    const detail::text::Decoded d = detail::text::decode_utf8(bytes, i);
    if (d.valid) {
      f(d.code_point);
    } else {
      for (std::size_t k = 0; k < d.size; ++k) f(0x110000 + static_cast<unsigned char>(bytes[i + k]));
    }
    i += d.size;
  }
}

std::vector<char32_t> characters(std::string_view bytes) {
  std::vector<char32_t> out;
  out.reserve(bytes.size());
  for_each_character(bytes, [&](char32_t c) { out.push_back(c); });
  return out;
}

std::size_t character_count(std::string_view bytes) {
  std::size_t n = 0;
  for_each_character(bytes, [&](char32_t) { ++n; });
  return n;
}

}  // namespace

std::size_t edit_distance(std::string_view a, std::string_view b, std::size_t limit) {
  const std::vector<char32_t> from = characters(a);
  const std::vector<char32_t> to = characters(b);
  // Three rows of the dynamic-programming table, in one buffer: two back, one back, current.
  const std::size_t width = to.size() + 1;
  std::vector<std::size_t> rows(3 * width);
  std::size_t* before = rows.data();
  std::size_t* previous = before + width;
  std::size_t* current = previous + width;
  for (std::size_t j = 0; j < width; ++j) previous[j] = j;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    current[0] = i;
    std::size_t row_minimum = i;
    for (std::size_t j = 1; j < width; ++j) {
      const std::size_t cost = from[i - 1] == to[j - 1] ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1]) {
        current[j] = std::min(current[j], before[j - 2] + 1);
      }
      row_minimum = std::min(row_minimum, current[j]);
    }
    // No row has a smaller minimum than the one before it, and the distance
    // is at least that minimum.
    if (row_minimum > limit) return limit + 1;
    // Shift the rows: one back becomes two back, current becomes one back,
    // and the oldest row is written next.
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[to.size()];
}

std::optional<std::string_view> closest(std::string_view word, std::span<const std::string_view> candidates) {
  std::optional<std::string_view> best;
  std::size_t best_distance = 0;
  const std::size_t length = character_count(word);
  for (const std::string_view candidate : candidates) {
    const std::size_t candidate_length = character_count(candidate);
    const std::size_t allowed = std::max<std::size_t>(1, candidate_length / 3);
    // The distance is at least the difference in length; skip what cannot be close.
    const std::size_t gap = length > candidate_length ? length - candidate_length : candidate_length - length;
    if (gap > allowed) continue;
    const std::size_t distance = edit_distance(word, candidate, allowed);
    if (distance <= allowed && (!best || distance < best_distance)) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace kiv::cmdline
