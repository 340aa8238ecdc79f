// Matching an argument vector against a command tree.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/export.hpp"
#include "kiv/cmdline/match.hpp"
#include "kiv/cmdline/parse_error.hpp"

namespace kiv::cmdline {

// "-x", "--xyz", "--": words the matcher reads as options (outside a trailing
// list and before a lone "--"). A lone "-" is an ordinary word.
constexpr bool is_option_word(std::string_view word) { return word.size() >= 2 && word[0] == '-'; }

namespace detail {
// A command line's positionals, after "--" when a word of them begins with
// '-', or from `separated_at` on (a list given only after "--"): the one form
// that parses back to them, for the canonical words and the JSON door alike.
inline void append_positionals(std::vector<std::string>& words,
                               std::vector<std::string>& positionals,
                               std::size_t separated_at) {
  const bool dashed =
      std::any_of(positionals.begin(), positionals.end(), [](const std::string& word) { return is_option_word(word); });
  const auto at =
      positionals.begin() + static_cast<std::ptrdiff_t>(dashed ? 0 : std::min(separated_at, positionals.size()));
  words.insert(words.end(), std::make_move_iterator(positionals.begin()), std::make_move_iterator(at));
  if (at != positionals.end()) words.emplace_back("--");
  words.insert(words.end(), std::make_move_iterator(at), std::make_move_iterator(positionals.end()));
}
}  // namespace detail

// An option word read against a command: "--name", "--name=VALUE", "-x",
// "-xVALUE" or "-x=VALUE" (`word` is an option word, not "--").
struct OptionWord {
  bool long_form = false;
  std::string_view name{};  // the long name, or the letter
  std::optional<std::string_view> attached{};
  bool help = false;             // --help, or -h alone
  bool version = false;          // --version, or -V alone, on a command with a version
  const ArgDesc* arg = nullptr;  // the option of `command` it names, if any
  bool negated = false;          // by its negation (--no-color)
};
KIV_CMDLINE_EXPORT OptionWord read_option_word(const CommandDesc& command, std::string_view word);

// The final path component of the vector's first element, or the root's name
// when there is none.
KIV_CMDLINE_EXPORT std::string_view program_name(const CommandDesc& root, std::span<const std::string_view> argv);

// The engine holds a command tree of any size and depth: there is no
// capacity to check, and this finds none. Kept for the programs that called it.
[[deprecated("the engine has no capacity a tree can pass: there is nothing to check")]] inline std::optional<ParseError>
check_capacity(const CommandDesc& /*root*/) {
  return std::nullopt;
}

// Where an argument declared with an environment variable finds its value.
class Environment {
 public:
  Environment() = default;
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
  virtual ~Environment() = default;
  // The variable's value, which lives as long as the environment does and
  // is not changed; nothing when the variable is not set.
  [[nodiscard]] virtual std::optional<std::string_view> get(std::string_view name) const = 0;
};

// The process's environment, read when asked (on Windows as WTF-8), and an
// environment without variables.
KIV_CMDLINE_EXPORT const Environment& process_environment();
KIV_CMDLINE_EXPORT const Environment& no_environment();

// Matches argv (program name first) against the tree under `root`, filling
// `out`; returns the failure instead when the words do not fit the grammar.
// Help and version requests come back as failures carrying the text to show.
// A failure comes with what repair() (repair.hpp) makes of it.
KIV_CMDLINE_EXPORT std::optional<ParseError> match(const CommandDesc& root,
                                                   std::span<const std::string_view> argv,
                                                   MatchResult& out,
                                                   const Environment& env = process_environment());
// The matcher alone: a failure as the matcher meets it, without repair().
KIV_CMDLINE_EXPORT std::optional<ParseError> match_without_repair(const CommandDesc& root,
                                                                  std::span<const std::string_view> argv,
                                                                  MatchResult& out,
                                                                  const Environment& env = process_environment());

// Where the words of a partial line lead, read by the matcher's own steps:
// what completion offers for the next word rests on it.
struct Reached {
  const CommandDesc* command = nullptr;  // the command the next word belongs to
  bool help = false;                     // after `help`: the next word names a command under `command`
  // By index into command->args: given so far (once for all), or refused
  // beside what is given (a conflict, a group that allows one).
  std::vector<bool> given{};
  bool only_positionals = false;        // after a lone "--"
  const ArgDesc* pending = nullptr;     // an option whose value is the next word
  const ArgDesc* list = nullptr;        // a trailing list that takes every later word
  const ArgDesc* positional = nullptr;  // else the positional the next word fills, if any
  // The global options of the commands above `command` that may still be given.
  std::vector<const ArgDesc*> globals{};
};

// Runs the matcher over `words` (program name first), the words before the
// cursor: null when one of them fails or asks for help or the version, or
// when arguments given so far may not go together.
KIV_CMDLINE_EXPORT std::optional<Reached> reach(const CommandDesc& root, std::span<const std::string_view> words);

// "kiv live start": the program name, shown as messages show a word from the
// command line (detail::text::append_readable), and the names below the root.
KIV_CMDLINE_EXPORT std::string command_path(std::string_view program, std::span<const std::string> names);

// Whether the default of the argument at `i` of `args` (under `groups`),
// written out as a word, goes with those `written`: it may not go with one
// that is written (a conflict, a group that allows one of them), and each it
// needs must be written, since the parser takes a default written out as
// given. Every door that writes a value out (canonical words, calls, the
// JSON reader's words) leaves out a default that does not go: the parser
// gives it all the same.
KIV_CMDLINE_EXPORT bool default_goes(std::span<const ArgDesc> args,
                                     std::span<const ArgGroup> groups,
                                     std::size_t i,
                                     std::span<const bool> written);

// Binds a failure to a command: its names below the root ({"live", "start"};
// empty for the root), its usage line and the hint naming its help.
KIV_CMDLINE_EXPORT void bind_to_command(ParseError& error,
                                        const CommandDesc& command,
                                        std::string_view program,
                                        std::vector<std::string> names);

// The subcommand of `command` that `name` names, by its name or an alias, or null.
KIV_CMDLINE_EXPORT const CommandDesc* find_subcommand(const CommandDesc& command, std::string_view name);
const CommandDesc* find_subcommand(const CommandDesc&& command, std::string_view name) = delete;

// The command that `names` ({"live", "start"}, {"help"}) select under `root`,
// or null: a failure's `command` names the command it is bound to.
KIV_CMDLINE_EXPORT const CommandDesc* find_command(const CommandDesc& root, std::span<const std::string> names);
// The result would point into a temporary tree.
const CommandDesc* find_command(const CommandDesc&& root, std::span<const std::string> names) = delete;

}  // namespace kiv::cmdline
