// Help, usage and version texts generated from the descriptors.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/display.hpp"
#include "kiv/cmdline/export.hpp"

namespace kiv::cmdline {

// How help and failure texts mark what the eye should find: each field is the
// sequence that starts a style, `reset` the one that ends it. Plain (all
// empty) unless a program asks for more; the width of a text never counts them.
struct Styles {
  std::string_view header{};   // "Usage:", "Commands:", "Arguments:", "Options:"
  std::string_view literal{};  // command and option names
  std::string_view error{};    // "error:"
  std::string_view invalid{};  // the word at fault in a message
  std::string_view valid{};    // "tip:"
  std::string_view reset{};

  // The terminal's: bold and underlined headers, bold names, bold red
  // "error:", a yellow word at fault, a green "tip:".
  static constexpr Styles ansi() {
    return {.header = "\x1b[1m\x1b[4m",
            .literal = "\x1b[1m",
            .error = "\x1b[1m\x1b[31m",
            .invalid = "\x1b[33m",
            .valid = "\x1b[32m",
            .reset = "\x1b[0m"};
  }
};

// Appends `text` in `style`.
KIV_CMDLINE_EXPORT void append_styled(std::string& out,
                                      std::string_view style,
                                      std::string_view text,
                                      const Styles& styles);

// Appends a usage line ("Usage: kiv poll ...") with its heading in the header style.
KIV_CMDLINE_EXPORT void append_usage(std::string& out, std::string_view usage, const Styles& styles);

// "Usage: kiv poll [OPTIONS] <ID> [MODE]"; `path` is the program name and the
// command names down to `command`.
KIV_CMDLINE_EXPORT std::string render_usage(const CommandDesc& command, std::string_view path);

// The command's help text, its usage, and its subcommands, arguments and
// options in aligned columns, the global options of the commands above it
// (`globals`) after its own. A `width` above zero wraps help texts to it.
KIV_CMDLINE_EXPORT std::string render_help(const CommandDesc& command,
                                           std::string_view path,
                                           std::size_t width = 0,
                                           const Styles& styles = {},
                                           std::span<const ArgDesc* const> globals = {});

// The global options of the commands above the one that `names` names under
// `root` (each name a subcommand of the one before), the root's first.
KIV_CMDLINE_EXPORT std::vector<const ArgDesc*> globals_above(const CommandDesc& root,
                                                             std::span<const std::string> names);

}  // namespace kiv::cmdline
