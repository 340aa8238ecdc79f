// Escaping of text for one-line display: quotes, backslashes, control
// characters, invisible and combining characters are written as escapes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kiv/cmdline/export.hpp"

namespace kiv::cmdline::detail::text {

KIV_CMDLINE_EXPORT bool is_printable(char32_t code_point);
KIV_CMDLINE_EXPORT bool is_grapheme_extend(char32_t code_point);

// How to show a surrogate code point encoded in 8 bits (ED A0..BF xx): as the
// bytes that are not UTF-8, or, for text that came from UTF-16 (WTF-8), as the
// code unit it stands for.
enum class Surrogates { AsBytes, AsCodeUnits };

// Appends text with its escapes: \\ \" \t \r \n \0, \u{hex} for every other
// character that is not printable or that extends a grapheme, and \xHH for a
// byte that is not part of valid UTF-8.
KIV_CMDLINE_EXPORT void append_escaped(std::string& out,
                                       std::string_view text,
                                       Surrogates surrogates = Surrogates::AsBytes);

// Appends text between double quotes, escaped.
KIV_CMDLINE_EXPORT void append_quoted(std::string& out,
                                      std::string_view text,
                                      Surrogates surrogates = Surrogates::AsBytes);

// Appends a word from the command line as a message shows it: as the user
// can read it, and so that no terminal acts on it. Each character that is not
// printable (C0 and C1 controls, DEL and ESC among them, and the invisible
// format and separator characters) is written as append_escaped writes it;
// each invalid sequence becomes U+FFFD, as append_lossy makes it (utf8.hpp);
// everything else, quotes and backslashes included, stays as it is. What it
// writes, given again, comes back unchanged.
KIV_CMDLINE_EXPORT void append_readable(std::string& out, std::string_view word);

// Appends about `window` bytes of `text` around byte `at` as append_readable
// does, for what a message echoes of its input: text longer than that is cut
// between characters, and each part left out is marked as "[... N bytes
// ...]". The whole of text only a little longer than the window is kept.
KIV_CMDLINE_EXPORT void append_readable_clipped(std::string& out,
                                                std::string_view text,
                                                std::size_t at = 0,
                                                std::size_t window = 64);

// Appends \u{hex}, the hex digits in lower case without leading zeros.
KIV_CMDLINE_EXPORT void append_unicode_escape(std::string& out, char32_t code_point);

}  // namespace kiv::cmdline::detail::text
