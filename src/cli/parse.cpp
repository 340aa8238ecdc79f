#include "kiv/cli/parse.hpp"

#include "kiv/cli/root.hpp"
#include "kiv/cmdline/extract.hpp"
#include "kiv/cmdline/matcher.hpp"

namespace kiv::cli {

cmdline::Result<Commands> extract_command(cmdline::CommandMatch& root) {
  return cmdline::extract_variant<Commands>(root);
}

cmdline::Result<LiveCommands> extract_live_command(cmdline::CommandMatch& live) {
  return cmdline::extract_variant<LiveCommands>(live);
}

namespace {

// Fills `cli` from the root match; the command stays absent unless a
// top-level name was selected.
std::optional<ParseError> extract_cli_into(cmdline::CommandMatch& root, Cli& cli) {
  const auto selected = root.subcommand();
  if (!selected || !is_top_level_name(selected->name)) return std::nullopt;
  return cmdline::extract_variant_into(root, cli.command.emplace());
}

}  // namespace

cmdline::Result<Cli> extract_cli(cmdline::CommandMatch& root) {
  Cli cli;
  if (auto failure = extract_cli_into(root, cli)) return std::move(*failure);
  return cli;
}

ParseResult parse_command_line(std::span<const std::string_view> arguments) {
  ParseResult result = Cli{};  // filled in place
  const cmdline::CommandDesc tree = build_command_tree();
  cmdline::MatchResult match;
  if (auto failure = cmdline::match(tree, arguments, match)) {
    result = std::move(*failure);
  } else if (auto extraction_failure = extract_cli_into(match.root(), result.value())) {
    // Bound to the root of a new tree, like the parser's own failures.
    const cmdline::CommandDesc root = build_command_tree();
    cmdline::bind_to_command(*extraction_failure, root, cmdline::program_name(root, arguments), {});
    result = std::move(*extraction_failure);
  }
  return result;
}

ParseResult parse_command_line(std::initializer_list<std::string_view> arguments) {
  return parse_command_line(std::span<const std::string_view>(arguments.begin(), arguments.size()));
}

}  // namespace kiv::cli
