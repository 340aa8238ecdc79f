// kiv's command line as JSON: the engine's JSON half over kiv's command tree
// and records.
#include "kiv/cli/json.hpp"

#include "kiv/cli/root.hpp"
#include "kiv/cmdline/json.hpp"

namespace kiv::cli {

namespace {

constexpr cmdline::CommandDesc tree = build_command_tree();

}  // namespace

std::string describe() { return cmdline::describe_json(tree, {description_format, description_format_version}); }

std::string to_json(const Commands& command) { return cmdline::to_json(command); }

std::string command_line_json(const std::vector<std::string>& words) { return cmdline::words_json(words); }

cmdline::Result<Commands> from_json(std::string_view text) { return cmdline::from_json<Commands>(tree, text); }

std::string to_json(const cmdline::ParseError& error) { return cmdline::failure_json(error); }

}  // namespace kiv::cli
