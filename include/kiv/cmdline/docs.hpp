// Manual pages and a Markdown command reference, generated from a command
// tree: nothing in them is written by hand. Hidden commands appear in
// neither.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/export.hpp"

namespace kiv::cmdline {

struct Page {
  std::string name;  // "kiv-live-start.1"
  std::string text;  // roff (man(7))
};

// One page for the root and one for each visible command below it. `date`
// goes into the title line (YYYY-MM-DD); `generated_by`, when given, names
// what wrote them in each page's opening comment.
KIV_CMDLINE_EXPORT std::vector<Page> man_pages(const CommandDesc& root,
                                               std::string_view date,
                                               std::string_view generated_by = {});

// Every visible command with its help text, usage and a table of its
// arguments; `generated_by`, when given, names what wrote it (Markdown).
KIV_CMDLINE_EXPORT std::string markdown_reference(const CommandDesc& root, std::string_view generated_by = {});

}  // namespace kiv::cmdline
