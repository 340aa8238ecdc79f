// UTF-8 decoding and validation over byte strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kiv/cmdline/export.hpp"

namespace kiv::cmdline::detail::text {

struct Decoded {
  char32_t code_point;  // U+FFFD when !valid
  std::size_t size;     // bytes consumed; for an invalid sequence, its maximal valid prefix (>= 1)
  bool valid;
};

// Decodes the sequence that starts at bytes[at]; at < bytes.size().
constexpr Decoded decode_utf8(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t cp = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {U'\uFFFD', 1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) return {U'\uFFFD', i, false};
    const unsigned char next = byte(at + i);
    if (next < low || next > high) return {U'\uFFFD', i, false};
    low = 0x80;
    high = 0xBF;
    cp = (cp << 6) | (next & 0x3Fu);
  }
  return {cp, length, true};
}

constexpr bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Decoded d = decode_utf8(bytes, i);
    if (!d.valid) return false;
    i += d.size;
  }
  return true;
}

// An unpaired UTF-16 surrogate in its WTF-8 form at bytes[at]: ED A0..BF
// 80..BF, as a Windows command line can hold. Not UTF-8.
constexpr bool is_encoded_surrogate(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
  return at + 2 < bytes.size() && byte(0) == 0xED && byte(1) >= 0xA0 && byte(1) <= 0xBF && byte(2) >= 0x80 &&
         byte(2) <= 0xBF;
}

KIV_CMDLINE_EXPORT void append_utf8(std::string& out, char32_t code_point);

// Appends bytes as UTF-8 text, each invalid sequence replaced by U+FFFD; an
// encoded surrogate stands for one UTF-16 unit and gives one U+FFFD.
KIV_CMDLINE_EXPORT void append_lossy(std::string& out, std::string_view bytes);

}  // namespace kiv::cmdline::detail::text
