// Manual pages and a Markdown command reference, generated from a command
// tree: nothing in them is written by hand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kiv/cli/engine/descriptor.hpp"

namespace kiv::docs {

struct Page {
  std::string name;  // "kiv-live-start.1"
  std::string text;  // roff (man(7))
};

// One page for the root and one for each visible command below it; hidden
// commands get none. `date` goes into the title line (YYYY-MM-DD).
std::vector<Page> man_pages(const cmdline::CommandDesc& root, std::string_view date);

// Every visible command with its usage, help text and a table of its
// arguments, and a paragraph naming the hidden commands.
std::string markdown_reference(const cmdline::CommandDesc& root);

// Text for roff: backslashes, a leading period or apostrophe, and characters
// outside ASCII escaped; with `literal`, hyphens as \- (option and command
// names, which are typed as they read).
std::string roff_escape(std::string_view text, bool literal = false);

}  // namespace kiv::docs
