#include "kiv/app.hpp"

#include <charconv>
#include <string>
#include <vector>

#include "kiv/cli/engine/complete.hpp"
#include "kiv/cli/engine/help.hpp"
#include "kiv/cli/engine/matcher.hpp"
#include "kiv/cli/parse.hpp"
#include "kiv/cli/render_command.hpp"
#include "kiv/cli/root.hpp"
#include "kiv/cli/text/utf8.hpp"

namespace kiv::app {
namespace {

using cli::ParseErrorKind;

// A help text rendered anew for the width, for the command the request names.
std::string wrapped_help(const cli::ParseError& error,
                         std::span<const std::string_view> argv,
                         std::size_t width,
                         const cmdline::Styles& styles) {
  const cmdline::CommandDesc tree = cli::build_command_tree();
  const cmdline::CommandDesc* command = cmdline::find_command(tree, error.command);
  if (command == nullptr) return error.message;
  std::string program;
  cmdline::text::append_lossy(program, cmdline::program_name(tree, argv));
  return cmdline::render_help(*command, cmdline::command_path(program, error.command), width, styles);
}

}  // namespace

Outcome run(std::span<const std::string_view> argv, std::size_t width, Colour colour) {
  const cmdline::Styles out_styles = colour.out ? cmdline::Styles::ansi() : cmdline::Styles{};
  const cmdline::Styles err_styles = colour.err ? cmdline::Styles::ansi() : cmdline::Styles{};
  const cli::ParseResult result = cli::parse_command_line(argv);
  if (result) {
    const std::optional<cli::Commands>& command = result->command;  // present after every success
    return {0, command ? cli::render_command(*command) + '\n' : std::string(), {}};
  }
  const cli::ParseError& error = result.error();
  switch (error.kind) {
    case ParseErrorKind::HelpRequested: return {0, wrapped_help(error, argv, width, out_styles) + '\n', {}};
    case ParseErrorKind::VersionRequested: {
      // Scripts read the version line: it names the program as the root
      // command does, however the program was started.
      const cmdline::CommandDesc tree = cli::build_command_tree();
      return {0, std::string(tree.name) + ' ' + std::string(tree.version) + '\n', {}};
    }
    case ParseErrorKind::HelpOnMissing:
      // The command line was incomplete: the help stands in for the error.
      return {2, {}, wrapped_help(error, argv, width, err_styles) + '\n'};
    case ParseErrorKind::NoSubcommand:
    case ParseErrorKind::UnknownSubcommand:
    case ParseErrorKind::MissingArgument:
    case ParseErrorKind::UnexpectedArgument:
    case ParseErrorKind::MissingValue:
    case ParseErrorKind::BadValue:
    case ParseErrorKind::ConflictingArguments:
    case ParseErrorKind::InvalidEncoding:
    case ParseErrorKind::OtherFailure: break;
  }
  return {2, {}, cmdline::display_string(error, err_styles) + '\n'};
}

Outcome complete(std::string_view shell, std::span<const std::string_view> arguments) {
  if (shell != "bash" && shell != "zsh" && shell != "fish") {
    std::string err = "kiv: KIV_COMPLETE names no shell kiv completes for: '";
    cmdline::text::append_lossy(err, shell);
    return {2, {}, err + "' (use bash, zsh or fish)\n"};
  }
  if (arguments.empty())
    return {0, std::string(shell == "bash" ? bash_script : shell == "zsh" ? zsh_script : fish_script), {}};

  std::size_t index = 0;
  const std::string_view given = arguments.front();
  const auto [end, ec] = std::from_chars(given.data(), given.data() + given.size(), index);
  if (ec != std::errc() || end != given.data() + given.size()) return {1, {}, {}};
  std::vector<std::string> words(arguments.begin() + 1, arguments.end());
  if (shell == "bash") {
    // bash splits `--name=value` at the `=` (COMP_WORDBREAKS): join it again.
    std::vector<std::string> joined;
    std::size_t at = index;
    for (std::size_t i = 0; i < words.size(); ++i) {
      const bool split = words[i] == "=" && !joined.empty() && joined.back().starts_with("--") &&
                         joined.back().find('=') == std::string::npos;
      if (!split) {
        if (i == index) at = joined.size();
        joined.push_back(words[i]);
        continue;
      }
      joined.back() += '=';
      if (i == index) at = joined.size() - 1;
      if (i + 1 < words.size() && i + 1 <= index) {
        joined.back() += words[i + 1];
        if (i + 1 == index) at = joined.size() - 1;
        ++i;
      }
    }
    if (index >= words.size()) at = joined.size() + (index - words.size());
    words = std::move(joined);
    index = at;
  }
  if (index == 0) return {0, {}, {}};
  const std::vector<std::string_view> views(words.begin(), words.end());
  const cmdline::CommandDesc tree = cli::build_command_tree();
  const cmdline::Completion completion = cmdline::complete(tree, views, index);
  if (completion.files) return {0, ":files\n" + completion.prefix + '\n', {}};
  std::string out;
  for (const cmdline::Candidate& candidate : completion.candidates) {
    out += candidate.value;
    if (shell != "bash" && !candidate.description.empty()) {
      out += shell == "zsh" ? ':' : '\t';
      out += candidate.description;
    }
    out += '\n';
  }
  return {0, std::move(out), {}};
}

bool wants_colour(
    const char* no_color, const char* clicolor_force, const char* clicolor, const char* term, bool terminal) {
  const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
  if (set(no_color)) return false;
  if (set(clicolor_force) && std::string_view(clicolor_force) != "0") return true;
  if (set(clicolor) && std::string_view(clicolor) == "0") return false;
  return terminal && !(set(term) && std::string_view(term) == "dumb");
}

std::size_t wrap_width(const char* columns, std::size_t terminal) {
  if (columns != nullptr) {
    const std::string_view text(columns);
    std::size_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && end == text.data() + text.size() && value > 0) return value;
  }
  return terminal != 0 ? terminal : 100;
}

}  // namespace kiv::app
