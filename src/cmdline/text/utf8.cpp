/*
 * Encodes code points as UTF-8 and copies byte strings with each undecodable piece replaced by
 * U+FFFD, so that the lossy copy holds no encoded surrogates.
 */
#include "kiv/cmdline/detail/text/utf8.hpp"

namespace kiv::cmdline::detail::text {

// Picks one to four bytes by size: U+20AC becomes E2 82 AC. Surrogates are not refused, which
// wtf8_from_utf16 relies on to encode unpaired ones.
void append_utf8(std::string& out, char32_t cp) {
  const auto put = [&](unsigned v) { out.push_back(static_cast<char>(v)); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

void append_lossy(std::string& out, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (is_encoded_surrogate(bytes, i)) {
      append_utf8(out, U'\uFFFD');
      i += 3;
      continue;
    }
    const Decoded d = decode_utf8(bytes, i);
    if (d.valid) {
      out.append(bytes.substr(i, d.size));
    } else {
      append_utf8(out, U'\uFFFD');
    }
    i += d.size;
  }
}

}  // namespace kiv::cmdline::detail::text
