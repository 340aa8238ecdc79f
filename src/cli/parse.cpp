#include "cli/parse.hpp"

#include "cli/engine/matcher.hpp"
#include "cli/record/extract.hpp"
#include "cli/root.hpp"
#include "cli/text/utf8.hpp"

namespace kiv::cli {

cmdline::Result<Commands> extract_command(cmdline::CommandMatch& root) {
  return cmdline::extract_variant<Commands>(root);
}

cmdline::Result<LiveCommands> extract_live_command(cmdline::CommandMatch& live) {
  return cmdline::extract_variant<LiveCommands>(live);
}

cmdline::Result<Cli> extract_cli(cmdline::CommandMatch& root) {
  const auto selected = root.subcommand();
  if (!selected || !is_top_level_name(selected->name)) return Cli{};
  auto command = extract_command(root);
  if (!command) return std::move(command).error();
  return Cli{std::move(command).value()};
}

ParseResult parse_command_line(std::span<const std::string_view> arguments) {
  const cmdline::CommandDesc tree = build_command_tree();
  cmdline::MatchResult match;
  if (auto failure = cmdline::match(tree, arguments, match)) return std::move(*failure);
  ParseResult result = extract_cli(match.root());
  if (!result) {
    // Bound to the root of a new tree, like the parser's own failures.
    const cmdline::CommandDesc root = build_command_tree();
    std::string program;
    cmdline::text::append_lossy(program, cmdline::program_name(root, arguments));
    cmdline::bind(result.error(), root, program, true);
  }
  return result;
}

ParseResult parse_command_line(std::initializer_list<std::string_view> arguments) {
  return parse_command_line(std::span<const std::string_view>(arguments.begin(), arguments.size()));
}

}  // namespace kiv::cli
