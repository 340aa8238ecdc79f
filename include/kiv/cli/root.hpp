// The root of the `kiv` command tree.
#pragma once

#include <string_view>

#include "kiv/cli/commands.hpp"
#include "kiv/cli/version.hpp"
#include "kiv/cmdline/describe.hpp"
#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/validate.hpp"

namespace kiv::cli {

// The whole grammar as a new tree of descriptors over constant data; building
// it allocates nothing.
constexpr cmdline::CommandDesc build_command_tree() {
  return cmdline::CommandDesc{
      .name = "kiv",
      .help = "Carrier kiv messaging for Claude Code",
      .aliases = {},
      .hidden = false,
      .version = version,
      .subcommand_required = false,
      .arg_required_else_help = true,
      .group = cmdline::ArgGroup{.id = "Cli", .members = {}},
      .args = {},
      .subcommands = cmdline::subcommands_of<Commands>,
  };
}

static_assert(cmdline::validate(build_command_tree()).empty(), "the command tree breaks a rule of the grammar");

// True for the 29 names of the dispatch table; aliases are not among them.
constexpr bool is_top_level_name(std::string_view name) {
  for (const cmdline::CommandDesc& command : cmdline::subcommands_of<Commands>) {
    if (command.name == name) return true;
  }
  return false;
}

}  // namespace kiv::cli
