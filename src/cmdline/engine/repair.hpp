// The command line that was probably meant, worked out after a failed match.
#pragma once

#include <span>
#include <string_view>

#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/export.hpp"
#include "kiv/cmdline/parse_error.hpp"

namespace kiv::cmdline {

// Completes a failure of the matcher (match() calls it) from the tree:
// - a word in subcommand position that names no subcommand there but names
//   visible subcommands elsewhere in the tree (or, with no near name where
//   it stands, nearly names them) gets a tip naming their whole paths, up to
//   three, nearest first: "'start' is a subcommand of 'kiv live': 'kiv live
//   start'", "'poll' is a top-level subcommand: 'kiv poll'", "a similar
//   subcommand exists: 'kiv live start'"; `suggestion` is the first path;
// - whatever the tip proposes, `corrected` is the argument vector with it
//   applied (the word replaced, command words inserted or removed) when that
//   vector matches the tree or asks for a help or version text.
// Hidden commands and aliases are never proposed.
KIV_CMDLINE_EXPORT void repair(const CommandDesc& root, std::span<const std::string_view> argv, ParseError& error);

}  // namespace kiv::cmdline
