// The text of the manual pages and the Markdown reference (kiv/cmdline/docs.hpp):
// roff and Markdown that read as written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kiv/cmdline/docs.hpp"

namespace kiv::docs {

using cmdline::man_pages;
using cmdline::markdown_reference;
using cmdline::Page;

// Prose for roff: backslashes and characters outside ASCII escaped; a word
// that is typed as it reads (an option, a path, an identifier) is neither
// hyphenated nor broken at its hyphens, which are written as \-.
std::string roff_text(std::string_view text);

// A name for roff (a command, an option, a placeholder): each word typed as
// it reads, as roff_text does with such words.
std::string roff_name(std::string_view text);

// Roff text lines of at most 80 bytes from `roff` (already escaped), each
// sentence on a line of its own, none starting with a period or apostrophe.
std::string roff_lines(std::string_view roff);

// Text for Markdown (CommonMark, with GitHub's tables and strikethrough)
// that reads as written: each character escaped where it would act. Inline,
// as in a table cell or a heading (a line break becomes a space), or as a
// paragraph, whose lines each start a block.
std::string markdown_inline(std::string_view text);
std::string markdown_paragraph(std::string_view text);

}  // namespace kiv::docs
