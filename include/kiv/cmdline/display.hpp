// How commands and arguments are shown. Help, failure messages, completion
// and generated documents take an argument's forms, its default and
// conflicts, the options and subcommands a command lists and the summary of a
// help text from here, and only mark them up in their own way, so a change to
// how something is shown is made once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/export.hpp"

namespace kiv::cmdline {

// A piece of a shown form: a name typed as it reads ("--timeout", "-t",
// "kiv live"), a placeholder for what the user fills in ("TIMEOUT",
// "OPTIONS"), or the marks around them (" <", ">", "[", "...", ", ").
struct Piece {
  enum class Role : std::uint8_t { name, value, mark };
  Role role = Role::mark;
  std::string text;

  friend bool operator==(const Piece&, const Piece&) = default;
};
using Form = std::vector<Piece>;

// The pieces one after another, unmarked: "--timeout <TIMEOUT>".
KIV_CMDLINE_EXPORT std::string plain(const Form& form);

// Each piece as `mark_up(piece)` writes it, one after another.
template <class MarkUp>
std::string marked(const Form& form, const MarkUp& mark_up) {
  std::string out;
  for (const Piece& piece : form) out += mark_up(piece);
  return out;
}

// An argument as usage lines and lists of arguments show it:
// "--timeout <TIMEOUT>", "--all", "<ID>", "[MODE]", "<MESSAGE>...".
KIV_CMDLINE_EXPORT Form arg_usage(const ArgDesc& arg);

// As a list of options shows one: its short name first when it has one,
// "-m, --message <MESSAGE>"; otherwise as arg_usage.
KIV_CMDLINE_EXPORT Form arg_entry(const ArgDesc& arg);

// As a message or a note names an argument: "--timeout <TIMEOUT>", "--all",
// and a positional in angle brackets whether required or not, "<MODE>".
KIV_CMDLINE_EXPORT Form arg_mention(const ArgDesc& arg);

// plain(arg_mention(arg)).
KIV_CMDLINE_EXPORT std::string arg_display(const ArgDesc& arg);

// A command's usage: "kiv poll [OPTIONS] <ID> [MODE]", "kiv live <COMMAND>";
// `path` is the program name and the command names down to `command`.
KIV_CMDLINE_EXPORT Form command_usage(const CommandDesc& command, std::string_view path);

// What a value of `arg` must be, where more than "a word" is asked: "a whole
// number from 0 to 18446744073709551615", "a number greater than 0", "one of
// zstd, lz4, none"; empty for the others.
KIV_CMDLINE_EXPORT std::string expected_value(const ArgDesc& arg);

// The values an integer argument takes: its kind's, narrowed by its
// declaration. From `min` up to `max`, or, when the largest is below zero,
// up to `max_below_zero` (then no value from zero up is taken).
struct IntegerBounds {
  std::int64_t min;
  std::uint64_t max;
  std::int64_t max_below_zero = 0;  // 0: none

  // Whether a value below zero is taken.
  [[nodiscard]] constexpr bool takes_negative(std::int64_t value) const {
    return value >= min && (max_below_zero == 0 || value <= max_below_zero);
  }
  // Whether a value from zero up is taken.
  [[nodiscard]] constexpr bool takes(std::uint64_t value) const {
    return max_below_zero == 0 && (min <= 0 || value >= static_cast<std::uint64_t>(min)) && value <= max;
  }
  // The bounds as numbers in text: "-20", "19".
  [[nodiscard]] std::string min_text() const { return std::to_string(min); }
  [[nodiscard]] std::string max_text() const {
    return max_below_zero != 0 ? std::to_string(max_below_zero) : std::to_string(max);
  }
};
KIV_CMDLINE_EXPORT IntegerBounds integer_bounds(const ArgDesc& arg);

// The most a count is given other than by its words (a JSON call, an
// environment variable): each time one word of the command line written out.
inline constexpr std::uint64_t max_count = 65535;
// The largest count of `arg` a call or a variable may give: its type's, within max_count.
[[nodiscard]] inline std::uint64_t most_counted(const ArgDesc& arg) {
  const std::uint64_t most = integer_bounds(arg).max;
  return most < max_count ? most : max_count;
}

// Whether a number argument takes fewer values than its kind does, and
// those it takes as help shows them: "64..=65536", ">0", "-20..=19".
KIV_CMDLINE_EXPORT bool narrowed(const ArgDesc& arg);
KIV_CMDLINE_EXPORT std::string range_text(const ArgDesc& arg);

// A shortest decimal text that reads back as `value`: "0.5", "100".
KIV_CMDLINE_EXPORT std::string number_text(double value);

// The notes help adds after an argument's help, each in brackets: its
// environment variable, possible values, range and shown aliases
// ("[env: BK_REPO] [range: 0..=9]"); empty when there are none.
KIV_CMDLINE_EXPORT std::string value_notes(const ArgDesc& arg);

// The value an argument takes when it is not given, if it has one to show.
KIV_CMDLINE_EXPORT std::optional<std::string_view> shown_default(const ArgDesc& arg);

// The arguments of `command` that may not be given with `arg` (whichever of
// the two names the conflict), in the command's order.
KIV_CMDLINE_EXPORT std::vector<const ArgDesc*> conflicting_args(const CommandDesc& command, const ArgDesc& arg);

// What a text made of an argument's help and its facts leaves out because
// the help already says it: its default, when the help names "default" and
// the value ("... (default: 500)"); a conflicting argument, when the help
// names it ("(mutually exclusive with --all)").
KIV_CMDLINE_EXPORT bool help_states_default(const ArgDesc& arg);
KIV_CMDLINE_EXPORT std::vector<const ArgDesc*> conflicts_unstated(const CommandDesc& command, const ArgDesc& arg);
// Of those, the ones `arg` itself declares it conflicts with: what help notes.
KIV_CMDLINE_EXPORT std::vector<const ArgDesc*> own_conflicts_unstated(const CommandDesc& command, const ArgDesc& arg);

// The first sentence of a help text, its summary: up to its first ". "
// outside parentheses, without the period.
KIV_CMDLINE_EXPORT std::string_view first_sentence(std::string_view help);

// What a help text says after its first sentence; empty when it has one.
KIV_CMDLINE_EXPORT std::string_view after_first_sentence(std::string_view help);

// -h/--help, which every command answers to, and -V/--version, which a
// command with a version answers to.
extern KIV_CMDLINE_EXPORT constinit const ArgDesc help_option;
extern KIV_CMDLINE_EXPORT constinit const ArgDesc version_option;

// The `help` subcommand that every command with subcommands answers to.
extern KIV_CMDLINE_EXPORT constinit const CommandDesc help_subcommand;

// The positionals of a command, in their order.
KIV_CMDLINE_EXPORT std::vector<const ArgDesc*> listed_positionals(const CommandDesc& command);

// The options a command lists: its own, then -h/--help, then -V/--version
// when it has a version.
KIV_CMDLINE_EXPORT std::vector<const ArgDesc*> listed_options(const CommandDesc& command);

// The subcommands a command lists: the visible ones, then `help` (none when
// it has no subcommands). Hidden commands and aliases are never listed.
KIV_CMDLINE_EXPORT std::vector<const CommandDesc*> listed_subcommands(const CommandDesc& command);

}  // namespace kiv::cmdline
