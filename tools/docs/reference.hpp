// Manual pages and a Markdown command reference, generated from a command
// tree: nothing in them is written by hand. Hidden commands appear in
// neither.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kiv/cmdline/descriptor.hpp"

namespace kiv::docs {

struct Page {
  std::string name;  // "kiv-live-start.1"
  std::string text;  // roff (man(7))
};

// One page for the root and one for each visible command below it. `date`
// goes into the title line (YYYY-MM-DD).
std::vector<Page> man_pages(const cmdline::CommandDesc& root, std::string_view date);

// Every visible command with its help text, usage and a table of its
// arguments.
std::string markdown_reference(const cmdline::CommandDesc& root);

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
