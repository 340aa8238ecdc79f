// What a terminal may be sent: text it shows and cannot act on. Shared by the
// tests and the fuzz target.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "kiv/cmdline/detail/text/escape.hpp"
#include "kiv/cmdline/detail/text/utf8.hpp"
#include "kiv/cmdline/help.hpp"

namespace kiv::testing_support {

// The length of the sequence of one of `styles` that starts text[at], or 0.
inline std::size_t style_at(std::string_view text, std::size_t at, const cmdline::Styles& styles) {
  const std::array<std::string_view, 6> own = {
      styles.header, styles.literal, styles.error, styles.invalid, styles.valid, styles.reset};
  std::size_t size = 0;
  for (const std::string_view sequence : own) {
    if (!sequence.empty() && text.substr(at).starts_with(sequence)) size = std::max(size, sequence.size());
  }
  return size;
}

// The offset of the first thing in `text` that a terminal would act on rather
// than show, or npos: a control character other than newline (C0, DEL, C1,
// ESC among them; a tab too, unless `tabs`), any other character that is not
// printable (U+2028 and U+2029, which readers of lines take for a line's end,
// among them) or a byte that is not UTF-8. The sequences of `styles`, and
// those alone, are let through.
inline std::size_t first_unsafe(std::string_view text, const cmdline::Styles& styles = {}, bool tabs = false) {
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t style = style_at(text, i, styles)) {
      i += style;
      continue;
    }
    const cmdline::detail::text::Decoded d = cmdline::detail::text::decode_utf8(text, i);
    const char32_t c = d.code_point;
    if (c == '\n' || (c == '\t' && tabs)) {
      ++i;
      continue;
    }
    if (!d.valid || cmdline::detail::text::is_encoded_surrogate(text, i) || c < 0x20 || (c >= 0x7F && c < 0xA0) ||
        !cmdline::detail::text::is_printable(c)) {
      return i;
    }
    i += d.size;
  }
  return std::string_view::npos;
}

// `text` without the sequences of `styles`.
inline std::string without_styles(std::string_view text, const cmdline::Styles& styles) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t style = style_at(text, i, styles);
    if (style == 0) out += text[i];
    i += style == 0 ? 1 : style;
  }
  return out;
}

}  // namespace kiv::testing_support
