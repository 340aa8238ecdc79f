// Parsing a `kiv` command line into a typed command.
//
//   auto result = kiv::cli::parse_command_line({"kiv", "send", "target", "--deferred"});
//   if (result) use(*result->command); else show(result.error());
//
// Parsing never prints, never ends the process and keeps no state; any number
// of threads may parse at once. Every failure of the command line is a
// ParseError in the result; the only exception parsing can throw is
// std::bad_alloc, when memory runs out.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "kiv/cli/commands.hpp"
#include "kiv/cli/export.hpp"
#include "kiv/cmdline/match.hpp"
#include "kiv/cmdline/parse_error.hpp"

namespace kiv::cli {

// The failure and what shows it, as in kiv::cmdline.
using cmdline::BadResultAccess;
using cmdline::debug_string;
using cmdline::display_string;
using cmdline::is_request;
using cmdline::MessageSpan;
using cmdline::ParseError;
using cmdline::ParseErrorKind;
using cmdline::Styles;
using cmdline::to_string;
using ParseResult = cmdline::Result<Cli>;

// `arguments` are byte strings, the program name first. Words for text and
// list arguments must be valid UTF-8; a path takes any non-empty word.
[[nodiscard]] KIV_CLI_EXPORT ParseResult parse_command_line(std::span<const std::string_view> arguments);
[[nodiscard]] KIV_CLI_EXPORT ParseResult parse_command_line(std::initializer_list<std::string_view> arguments);

// Extraction of the typed records from a match result of the command tree.
[[nodiscard]] KIV_CLI_EXPORT cmdline::Result<Cli> extract_cli(cmdline::CommandMatch& root);
[[nodiscard]] KIV_CLI_EXPORT cmdline::Result<Commands> extract_command(cmdline::CommandMatch& root);
[[nodiscard]] KIV_CLI_EXPORT cmdline::Result<LiveCommands> extract_live_command(cmdline::CommandMatch& live);

}  // namespace kiv::cli
