#include <string>

#include "cmdline/json/document.hpp"
#include "kiv/cmdline/detail/text/escape.hpp"
#include "kiv/cmdline/detail/text/utf8.hpp"

namespace kiv::cmdline::json {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

void append_u_escape(std::string& out, char32_t unit) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += hex_digits[(unit >> shift) & 0xF];
}

}  // namespace

std::string write(const Json& value, int indent) {
  // The library escapes quotes, backslashes and C0 itself, and makes the
  // text valid UTF-8. Outside strings its text is ASCII, so every character
  // from U+007F up stands inside a string, where an escape means the same.
  const std::string dumped = value.dump(indent, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(dumped.size());
  for (std::size_t i = 0; i < dumped.size();) {
    const auto byte = static_cast<unsigned char>(dumped[i]);
    if (byte < 0x7F) {
      out += dumped[i++];
      continue;
    }
    const detail::text::Decoded d = detail::text::decode_utf8(dumped, i);
    const char32_t c = d.code_point;
    if (d.valid && detail::text::is_printable(c) && c != U'\u2028' && c != U'\u2029') {
      out.append(dumped, i, d.size);
    } else if (!d.valid) {
      out += "\\ufffd";
    } else if (c > 0xFFFF) {
      append_u_escape(out, 0xD800 + ((c - 0x10000) >> 10));
      append_u_escape(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      append_u_escape(out, c);
    }
    i += d.size;
  }
  return out;
}

}  // namespace kiv::cmdline::json
