// The display model: how an argument and a command are shown, which help,
// failure messages, completion and the generated documents all read.
#include "kiv/cmdline/display.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kiv::cmdline::ArgDesc;
using kiv::cmdline::CommandDesc;
using kiv::cmdline::Form;
using kiv::cmdline::Piece;
using kiv::cmdline::ValueKind;

constexpr std::array<std::string_view, 1> conflicts_with_all{"all"};
// The tests pick these by position, so reordering them breaks the expectations below: 0, 1 and 5
// are positionals, 2 is an option with a value, 3 and 4 are flags. Only offline names the conflict
// with all.
constexpr std::array<ArgDesc, 6> args{{
    {.id = "id", .value_name = "ID", .index = 1, .required = true},
    {.id = "mode", .value_name = "MODE", .index = 2, .has_default = true, .default_value = "listen"},
    {.id = "message", .value_name = "MESSAGE", .long_name = "message", .short_name = 'm'},
    {.id = "all", .value_name = "ALL", .long_name = "all", .kind = ValueKind::Flag},
    {.id = "offline",
     .value_name = "OFFLINE",
     .long_name = "offline",
     .kind = ValueKind::Flag,
     .conflicts = conflicts_with_all},
    {.id = "words", .value_name = "WORDS", .index = 3, .list = true},
}};
constexpr std::array<CommandDesc, 2> subcommands{{{.name = "seen"}, {.name = "unseen", .hidden = true}}};
constexpr CommandDesc command{.name = "cmd", .version = "1.0", .args = args, .subcommands = subcommands};

// "<" "ID" ">" as n<v>: each piece's role (n name, v value, nothing for a mark) before its text.
std::string roles(const Form& form) {
  std::string out;
  for (const Piece& piece : form) {
    if (piece.role == Piece::Role::name) out += 'n';
    if (piece.role == Piece::Role::value) out += 'v';
    out += piece.text;
  }
  return out;
}

TEST(Display, FormsOfAnArgument) {
  struct Row {
    const ArgDesc& arg;
    std::string_view usage, entry, mention;
  };
  // Square brackets mark what may be left out in the usage and entry forms, while a mention uses
  // angle brackets: [MODE] becomes <MODE>. Only the entry shows the short name -m, and the flag's
  // value name ALL appears nowhere.
  const Row rows[] = {
      {args[0], "<vID>", "<vID>", "<vID>"},
      {args[1], "[vMODE]", "[vMODE]", "<vMODE>"},
      {args[2], "n--message <vMESSAGE>", "n-m, n--message <vMESSAGE>", "n--message <vMESSAGE>"},
      {args[3], "n--all", "n--all", "n--all"},
      {args[5], "[vWORDS]...", "[vWORDS]...", "<vWORDS>..."},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(roles(kiv::cmdline::arg_usage(row.arg)), row.usage) << row.arg.id;
    EXPECT_EQ(roles(kiv::cmdline::arg_entry(row.arg)), row.entry) << row.arg.id;
    EXPECT_EQ(roles(kiv::cmdline::arg_mention(row.arg)), row.mention) << row.arg.id;
  }
  // The plain text follows the mention form, without the roles.
  EXPECT_EQ(kiv::cmdline::arg_display(args[1]), "<MODE>");
  // The leading text is what the caller passes, not command.name. The options are folded into
  // [OPTIONS], and <COMMAND> stands at the end because this command has subcommands.
  EXPECT_EQ(roles(kiv::cmdline::command_usage(command, "prog cmd")),
            "nprog cmd [vOPTIONS] <vID> [vMODE] [vWORDS]... <vCOMMAND>");
}

TEST(Display, WhatACommandLists) {
  EXPECT_EQ(kiv::cmdline::shown_default(args[1]), "listen");
  EXPECT_EQ(kiv::cmdline::shown_default(args[0]), std::nullopt);
  // A conflict is shown on both sides, whichever names it.
  EXPECT_EQ(kiv::cmdline::conflicting_args(command, args[3]), std::vector<const ArgDesc*>{&args[4]});
  // This is the side that declares the conflict; the check above finds it from all, which declares
  // nothing.
  EXPECT_EQ(kiv::cmdline::conflicting_args(command, args[4]), std::vector<const ArgDesc*>{&args[3]});
  EXPECT_EQ(kiv::cmdline::conflicting_args(command, args[2]), std::vector<const ArgDesc*>{});

  // The lists hold pointers and are compared by address, so they must point into args itself and
  // not at copies.
  EXPECT_EQ(kiv::cmdline::listed_positionals(command), (std::vector<const ArgDesc*>{&args[0], &args[1], &args[5]}));
  // The engine's own options follow the declared ones; --version is listed because command has a
  // version.
  EXPECT_EQ(kiv::cmdline::listed_options(command),
            (std::vector<const ArgDesc*>{
                &args[2], &args[3], &args[4], &kiv::cmdline::help_option, &kiv::cmdline::version_option}));
  // The hidden subcommand is left out, and the engine's help comes last.
  EXPECT_EQ(kiv::cmdline::listed_subcommands(command),
            (std::vector<const CommandDesc*>{&subcommands[0], &kiv::cmdline::help_subcommand}));
  // This command has no version and no subcommands, so neither --version nor the help subcommand
  // is listed.
  EXPECT_EQ(kiv::cmdline::listed_options(subcommands[0]), std::vector<const ArgDesc*>{&kiv::cmdline::help_option});
  EXPECT_EQ(kiv::cmdline::listed_subcommands(subcommands[0]), std::vector<const CommandDesc*>{});
}

// A help text that already says the default or names a conflicting argument
// is not followed by the same fact again; only what it says as a word counts.
TEST(Display, WhatAHelpTextAlreadySays) {
  struct Row {
    std::string_view help;
    std::string_view default_value;  // empty: none
    bool states_default;
    bool names_all;  // the conflict with --all
  };
  // The default counts as stated only when the text has both the word "default", in either case,
  // and the value as a whole word: 5000 and 1500 do not state 500, and "Wait 500 ms" lacks the
  // word. Likewise --allow and --all-of do not name --all, nor does "all" without its dashes.
  const Row rows[] = {
      {"Wait this long (default: 500)", "500", true, false},
      {"Wait this long. Default 500 ms", "500", true, false},
      {"Wait this long (DEFAULT: 500)", "500", true, false},
      {"Wait 500 ms", "500", false, false},
      {"Wait this long (default: 5000)", "500", false, false},
      {"Up to 1500 by default", "500", false, false},
      {"The default is listen", "listen", true, false},
      {"Not with --all (mutually exclusive)", "", false, true},
      {"Only offline (mutually exclusive with --all)", "", false, true},
      {"Not with --allow or --all-of", "", false, false},
      {"Not with all", "", false, false},
      {"", "", false, false},
  };
  for (const Row& row : rows) {
    // A row without a default value becomes a flag, and one with a value becomes a text option
    // that has that default.
    const ArgDesc arg{.id = "offline",
                      .long_name = "offline",
                      .kind = row.default_value.empty() ? ValueKind::Flag : ValueKind::Text,
                      .has_default = !row.default_value.empty(),
                      .default_value = row.default_value,
                      .help = row.help,
                      .conflicts = conflicts_with_all};
    // The command must also hold all, the other side of the conflict, for there to be an argument
    // to report.
    const std::array<ArgDesc, 2> both{args[3], arg};
    const CommandDesc with{.name = "cmd", .args = both};
    EXPECT_EQ(kiv::cmdline::help_states_default(arg), row.states_default) << row.help;
    // An empty result means the help already names the conflict, so nothing is left to add.
    EXPECT_EQ(kiv::cmdline::conflicts_unstated(with, with.args[1]).empty(), row.names_all) << row.help;
  }
}

TEST(Display, SentencesOfAHelpText) {
  struct Row {
    std::string_view help, first, rest;
  };
  // A sentence ends at a full stop followed by a space or by the end of the text, but not inside
  // parentheses. So the dots in v1.10.9 and the one in "(b. c)" do not split. The closing full
  // stop and the space after it belong to neither part, while the rest keeps its own full stops.
  const Row rows[] = {
      {"One. Two. Three", "One", "Two. Three"},
      {"Only one.", "Only one", ""},
      {"v1.10.9 is old", "v1.10.9 is old", ""},
      {"A (b. c) d. E", "A (b. c) d", "E"},
      {"", "", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(kiv::cmdline::first_sentence(row.help), row.first) << row.help;
    EXPECT_EQ(kiv::cmdline::after_first_sentence(row.help), row.rest) << row.help;
  }
}

}  // namespace
