// Help, usage and version texts generated from the descriptors.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kiv/cli/engine/descriptor.hpp"

namespace kiv::cmdline {

// The `help` subcommand that every command with subcommands answers to.
extern constinit const CommandDesc help_subcommand;

// How an argument is named in messages: "--timeout <TIMEOUT>", "--all", "<ID>", "<MESSAGE>...".
std::string arg_display(const ArgDesc& arg);

// "Usage: kiv poll [OPTIONS] <ID> [MODE]"; `path` is the program name and the
// command names down to `command`.
std::string render_usage(const CommandDesc& command, std::string_view path);

// The command's help text, its usage, and its subcommands, arguments and
// options in aligned columns. A `width` above zero wraps help texts to it.
std::string render_help(const CommandDesc& command, std::string_view path, std::size_t width = 0);

}  // namespace kiv::cmdline
