// Lossless conversion between UTF-16 code units, as Windows hands over
// arguments and paths, and 8-bit strings (WTF-8): well-formed UTF-16 becomes
// UTF-8, and an unpaired surrogate becomes the three bytes that UTF-8 would
// give its code point, so it is kept rather than replaced.
#pragma once

#include <string>
#include <string_view>

#include "kiv/cmdline/export.hpp"

namespace kiv::cmdline::detail::text {

KIV_CMDLINE_EXPORT std::string wtf8_from_utf16(std::u16string_view units);

// The inverse of wtf8_from_utf16; a byte sequence that is neither UTF-8 nor
// an encoded surrogate becomes U+FFFD.
KIV_CMDLINE_EXPORT std::u16string utf16_from_wtf8(std::string_view bytes);

}  // namespace kiv::cmdline::detail::text
