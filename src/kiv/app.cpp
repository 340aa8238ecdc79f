/*
 * Joins kiv's command tree to the generic command-line code and turns a command line or a JSON
 * call into an Outcome. A JSON call is read into a command, written back as words and then run as
 * a command line, so both routes end in the same parser and rendering. Failures of either route
 * are answered in one place, against the same tree.
 */
#include "kiv/app.hpp"

#include <string>
#include <vector>

#include "kiv/cli/command_line.hpp"
#include "kiv/cli/json.hpp"
#include "kiv/cli/parse.hpp"
#include "kiv/cli/render_command.hpp"
#include "kiv/cli/root.hpp"
#include "kiv/cmdline/json.hpp"

namespace kiv::app {
namespace {

// Built at compile time with static storage, so the addresses that program() and mcp_server() keep
// stay valid.
constexpr cmdline::CommandDesc tree = cli::build_command_tree();

// What kiv shows for a command line or a JSON call that gave no command.
Outcome no_command(const cli::ParseError& error,
                   std::span<const std::string_view> argv,
                   std::size_t width,
                   Colour colour,
                   Output output) {
  return cmdline::answer_failure(
      tree, error, argv, width, colour, output, [](const cli::ParseError& failure) { return cli::to_json(failure); });
}

}  // namespace

Outcome unknown_output(std::string_view value) { return cmdline::unknown_output("kiv", value); }

namespace {

Outcome run_unstyled(std::span<const std::string_view> argv, std::size_t width, Colour colour, Output output) {
  const cli::ParseResult result = cli::parse_command_line(argv);
  if (result) {
    const std::optional<cli::Commands>& command = result->command;  // present after every success
    if (!command) return {0, {}, {}};
    return {0, (output == Output::json ? cli::to_json(*command) : cli::render_command(*command)) + '\n', {}};
  }
  return no_command(result.error(), argv, width, colour, output);
}

}  // namespace

// Sets `styled` once here, since run_unstyled returns from several places, failures included.
Outcome run(std::span<const std::string_view> argv, std::size_t width, Colour colour, Output output) {
  Outcome outcome = run_unstyled(argv, width, colour, output);
  outcome.styled = colour;
  return outcome;
}

Outcome describe(std::string_view format, std::span<const std::string_view> arguments) {
  if (auto refused = cmdline::refuse_mode("kiv", "DESCRIBE", format, arguments)) return *refused;
  return {0, cli::describe() + '\n', {}};
}

Outcome run_input(std::string_view format,
                  const ReadInput& read_input,
                  std::span<const std::string_view> argv,
                  std::size_t width,
                  Colour colour,
                  Output output) {
  // The first word is left out of the check. An empty argv is passed as it is, because subspan(1)
  // on an empty span is undefined.
  if (auto refused = cmdline::refuse_mode("kiv", "INPUT", format, argv.empty() ? argv : argv.subspan(1))) {
    return *refused;
  }
  const std::optional<std::string> input = read_input(max_input);
  if (!input) return cmdline::refuse_input("kiv", max_input, output);
  const cmdline::Result<cli::Commands> command = cli::from_json(*input);
  if (!command) {
    // This failure does not go through run(), so `styled` has to be set here too.
    Outcome outcome = no_command(command.error(), argv, width, colour, output);
    outcome.styled = colour;
    return outcome;
  }
  const std::vector<std::string> words = cli::to_command_line(*command);
  // The views borrow from `words`, which must stay alive and unchanged until run() returns.
  const std::vector<std::string_view> views(words.begin(), words.end());
  Outcome outcome = run(views, width, colour, output);
  // The words go first, as a JSON array on a line of their own, whatever the run gave; its own
  // output follows.
  outcome.out.insert(0, cli::command_line_json(words) + '\n');
  return outcome;
}

Outcome complete(std::string_view shell, std::span<const std::string_view> arguments) {
  return cmdline::complete_for_shell(tree, shell, arguments);
}

const cmdline::Program& program() {
  // Built on the first call and shared by later ones, so callers may keep the reference.
  static const cmdline::Program kiv{
      .root = &tree,
      .run = run,
      .describe = describe,
      .input = run_input,
      .compat = {},
      .docs = [](std::string_view format, std::span<const std::string_view> words, std::string_view date) {
        return cmdline::documents(tree, format, words, date);
      }};
  return kiv;
}

const cmdline::mcp::Server& mcp_server() {
  // Messages have the same size limit as the input that run_input reads.
  static const cmdline::mcp::Server kiv{.root = &tree, .max_message = max_input};
  return kiv;
}

}  // namespace kiv::app
