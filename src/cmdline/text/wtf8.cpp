/*
 * Converts between UTF-16 and a UTF-8 superset that can also hold unpaired surrogates, so 16-bit
 * text that is not well-formed keeps those units both ways. Proper pairs become one four-byte
 * character.
 */
#include "kiv/cmdline/detail/text/wtf8.hpp"

#include "kiv/cmdline/detail/text/utf8.hpp"

namespace kiv::cmdline::detail::text {
namespace {

constexpr bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void append_utf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // The 20 bits left after the subtraction are split in halves: U+1F600 leaves 0xF600, giving
    // D83D and DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

std::string wtf8_from_utf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (is_high(u) && i + 1 < units.size() && is_low(units[i + 1])) {
      // The reverse split: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600. The extra
      // increment skips the low half already used.
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      append_utf8(out, u);  // an unpaired surrogate is encoded like any code point
    }
  }
  return out;
}

std::u16string utf16_from_wtf8(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    // Encoded surrogates are taken out before decoding and restored as single units: ED A0 80
    // becomes D800 again.
    if (is_encoded_surrogate(bytes, i)) {
      out.push_back(static_cast<char16_t>(0xD000 | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F)));
      i += 3;
      continue;
    }
    const Decoded d = decode_utf8(bytes, i);
    append_utf16(out, d.code_point);
    i += d.size;
  }
  return out;
}

}  // namespace kiv::cmdline::detail::text
