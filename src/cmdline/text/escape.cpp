/*
 * Turns arbitrary bytes into text for display, in two strengths. The quoted form escapes quotes,
 * backslashes and combining characters and shows ill-formed bytes as hex, while the readable form
 * leaves quotes and backslashes alone and puts U+FFFD for what cannot be decoded. Both copy
 * printable ASCII directly, then decode one character at a time and look it up in sorted range
 * tables. The clipped form shows a window of a long text through the readable one.
 */
#include "kiv/cmdline/detail/text/escape.hpp"

#include <algorithm>
#include <span>

#include "kiv/cmdline/detail/text/utf8.hpp"
#include "unicode_tables.hpp"

namespace kiv::cmdline::detail::text {
namespace {

bool in_table(std::span<const CodePointRange> table, char32_t cp) {
  // Finds the first range that starts after cp, so only the range before it can hold cp. With
  // ranges 10-20 and 30-40, 25 lands on the second, and the first ends too early; when nothing
  // precedes, cp is below the whole table.
  const auto it =
      std::upper_bound(table.begin(), table.end(), cp, [](char32_t c, const CodePointRange& r) { return c < r.first; });
  return it != table.begin() && cp <= std::prev(it)->last;
}

constexpr char hex_digits[] = "0123456789abcdef";

// The escape of a character that is not shown as itself: \t \r \n \0, else \u{hex}.
void append_character_escape(std::string& out, char32_t cp) {
  switch (cp) {
    case U'\t': out += "\\t"; break;
    case U'\r': out += "\\r"; break;
    case U'\n': out += "\\n"; break;
    case U'\0': out += "\\0"; break;
    default: append_unicode_escape(out, cp);
  }
}

}  // namespace

bool is_printable(char32_t cp) { return in_table(printable_table(), cp); }

bool is_grapheme_extend(char32_t cp) { return in_table(grapheme_extend_table(), cp); }

void append_unicode_escape(std::string& out, char32_t cp) {
  char digits[8];
  std::size_t n = 0;
  do {
    digits[n++] = hex_digits[cp & 0xF];
    cp >>= 4;
  } while (cp != 0);
  out += "\\u{";
  while (n > 0) out.push_back(digits[--n]);
  out.push_back('}');
}

void append_escaped(std::string& out, std::string_view text, Surrogates surrogates) {
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\\' || c == '"') {
      out.push_back('\\');
      out.push_back(c);
      ++i;
      continue;
    }
    // Bytes from 0x80 up fail this test whether char is signed (negative) or unsigned (above
    // 0x7E), so they go on to the decoder.
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(c);
      ++i;
      continue;
    }
    const Decoded d = decode_utf8(text, i);
    if (surrogates == Surrogates::AsCodeUnits && is_encoded_surrogate(text, i)) {
      append_unicode_escape(out, 0xD000 | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F));
      i += 3;
      continue;
    }
    if (!d.valid) {
      for (std::size_t k = 0; k < d.size; ++k) {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        out += "\\x";
        out.push_back("0123456789ABCDEF"[byte >> 4]);
        out.push_back("0123456789ABCDEF"[byte & 0xF]);
      }
    } else if (!is_printable(d.code_point) || is_grapheme_extend(d.code_point)) {
      // A combining mark such as U+0301 is escaped even when printable, since shown as itself it
      // would join the character or quote before it.
      append_character_escape(out, d.code_point);
    } else {
      out.append(text.substr(i, d.size));
    }
    i += d.size;
  }
}

void append_readable(std::string& out, std::string_view word) {
  for (std::size_t i = 0; i < word.size();) {
    const char c = word[i];
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(c);
      ++i;
      continue;
    }
    // Tested before decoding so that the three bytes give exactly one replacement mark, whatever
    // size the decoder would report for them.
    if (is_encoded_surrogate(word, i)) {
      append_utf8(out, U'\uFFFD');
      i += 3;
      continue;
    }
    const Decoded d = decode_utf8(word, i);
    if (!d.valid) {
      append_utf8(out, U'\uFFFD');
    } else if (!is_printable(d.code_point)) {
      append_character_escape(out, d.code_point);
    } else {
      out.append(word.substr(i, d.size));
    }
    i += d.size;
  }
}

void append_readable_clipped(std::string& out, std::string_view text, std::size_t at, std::size_t window) {
  // Up to a quarter more is kept whole: a mark would not make it much shorter.
  if (text.size() <= window + window / 4) {
    append_readable(out, text);
    return;
  }
  at = std::min(at, text.size());
  // Centres the window on `at`, then pulls it back from the end of the text. With 100 bytes, a
  // window of 40 and `at` 90, begin goes from 70 to 60 and end is 100, so only the front is cut.
  // The subtraction cannot wrap, as the text is longer than the window here.
  std::size_t begin = at > window / 2 ? at - window / 2 : 0;
  begin = std::min(begin, text.size() - window);
  std::size_t end = begin + window;
  // True for a byte of the form 10xxxxxx; the bounds check lets `end` equal the text's size.
  const auto continues = [&](std::size_t i) {
    return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  };
  // A character spans at most 4 bytes; past that, bytes that only continue
  // are no character, and may be cut anywhere.
  for (int k = 0; k < 3 && begin > 0 && continues(begin); ++k) --begin;
  // The window only grows at its edges, begin moving back and end forward, so a character on an
  // edge is shown whole.
  for (int k = 0; k < 3 && continues(end); ++k) ++end;
  const auto cut = [&](std::size_t bytes) { out += "[... " + std::to_string(bytes) + " bytes ...]"; };
  if (begin > 0) cut(begin);
  append_readable(out, text.substr(begin, end - begin));
  if (end < text.size()) cut(text.size() - end);
}

void append_quoted(std::string& out, std::string_view text, Surrogates surrogates) {
  out.push_back('"');
  append_escaped(out, text, surrogates);
  out.push_back('"');
}

}  // namespace kiv::cmdline::detail::text
