// The kiv program between its command line and its output streams: what it
// prints, where, and with which exit status.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "kiv/cmdline/mcp.hpp"
#include "kiv/cmdline/program.hpp"

namespace kiv::app {

// The program layer's parts, as kiv uses them.
using cmdline::Colour;
using cmdline::Outcome;
using cmdline::Output;
using cmdline::output_format;
using cmdline::ReadInput;
using cmdline::terminal_safe;
using cmdline::wants_colour;
using cmdline::wrap_width;
using cmdline::write_safe;

// kiv's modes, for cmdline::run_program.
const cmdline::Program& program();
// kiv's commands as tools (KIV_MCP=stdio): each call answered with its
// canonical command line and the command as JSON, which the tool that runs
// them takes from here.
const cmdline::mcp::Server& mcp_server();

// What a KIV_OUTPUT naming no format gives: one line on standard error, status 2.
Outcome unknown_output(std::string_view value);

// Parses argv (program name first) and says what to print: the rendering of
// the command, a requested help or version text, or the failure. Help texts
// are wrapped to `width` columns; help and failures are styled on the streams
// `colour` names. A rendered command is never styled.
// As JSON, with the same streams and statuses: the command as kiv::cli::to_json
// writes it; a help or version request, or a failure, as the one-line object
// of kiv::cli::to_json(ParseError), its text unwrapped and never styled.
Outcome run(std::span<const std::string_view> argv,
            std::size_t width,
            Colour colour = {},
            Output output = Output::text);

// KIV_DESCRIBE=json: the description of the grammar (kiv::cli::describe) on
// standard output, status 0. Another format, or arguments after the program
// name, give one line on standard error and status 2.
Outcome describe(std::string_view format, std::span<const std::string_view> arguments);

// The most that KIV_INPUT=json reads from standard input: far above any real
// call object (a few KiB), far below what would strain the machine.
inline constexpr std::size_t max_input = std::size_t{4} << 20;  // 4 MiB

// KIV_INPUT=json: one command as JSON (kiv::cli::from_json), read by
// `read_input` (at most max_input bytes; more is refused in one line, status
// 2), answered as if kiv had been called with its canonical command
// line: those words first, on one line of standard output as a JSON array
// (kiv::cli::command_line_json), then what run() gives for them. A command that
// from_json refuses is a failure as run() shows one, status 2. Another format,
// or arguments after the program name, give one line on standard error and
// status 2, and nothing is read.
Outcome run_input(std::string_view format,
                  const ReadInput& read_input,
                  std::span<const std::string_view> argv,
                  std::size_t width,
                  Colour colour = {},
                  Output output = Output::text);

// KIV_COMPLETE: cmdline::complete_for_shell over kiv's grammar.
Outcome complete(std::string_view shell, std::span<const std::string_view> arguments);

}  // namespace kiv::app
