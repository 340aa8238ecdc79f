/*
 * Checks the help texts and the printed forms of parse errors, mostly by parsing a command line
 * and reading the failure that comes back. Help and version requests arrive as errors too: the
 * message holds the whole text, while command, usage and help_hint say which command it belongs
 * to. Two tests call render_help directly, because they need a width of their own. Many
 * expectations are exact texts, so a change to a command's help, order or options in the grammar
 * has to be followed here.
 */
#include "kiv/cmdline/help.hpp"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/cli/root.hpp"
#include "parse_support.hpp"

namespace {

using kiv::cli::ParseErrorKind;
using kiv::testing_support::parse;

// Returns the message of whatever failure the words lead to, without checking that it is a help
// request; the kinds are tested separately below. EXPECT_FALSE does not stop the test, so a parse
// that succeeds yields an empty string instead of a call to error() on a success.
std::string help_of(const std::vector<std::string_view>& words) {
  const auto result = parse(words);
  EXPECT_FALSE(result);
  return result ? std::string() : result.error().message;
}

// The names listed in the Commands section of a help text.
std::vector<std::string> listed_commands(const std::string& help) {
  std::vector<std::string> names;
  std::istringstream lines(help);
  std::string line;
  bool in_section = false;
  while (std::getline(lines, line)) {
    if (line == "Commands:") {
      in_section = true;
    } else if (line.empty()) {
      // The blank line after the list closes the section, which keeps the lines under "Options:"
      // from being read as commands.
      in_section = false;
    } else if (in_section) {
      // A name starts after an indent of two and runs to the next space: in "  setup   Register"
      // the space is found at 7, and 7 - 2 gives the five letters of "setup". A wrapped
      // continuation line would add an empty name, so this needs help that is not wrapped.
      names.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  return names;
}

// The order is part of the expectation. Aliases and the commands starting with an underscore are
// not listed, and the built-in help command comes last.
TEST(Help, RootListsTheVisibleCommandsInOrder) {
  const std::vector<std::string> expected = {"setup",
                                             "poll",
                                             "send",
                                             "ring",
                                             "list",
                                             "whoami",
                                             "stop",
                                             "cleanup-session",
                                             "gsd-setup",
                                             "reboot",
                                             "session-resume",
                                             "plugin-session-start",
                                             "live",
                                             "new-alarm",
                                             "list-working",
                                             "doctor",
                                             "help"};
  EXPECT_EQ(listed_commands(help_of({"--help"})), expected);
  EXPECT_EQ(help_of({}), help_of({"--help"}));
  EXPECT_EQ(help_of({"help"}), help_of({"-h"}));
}

TEST(Help, RootText) {
  const std::string help = help_of({"--help"});
  // Only the two ends of the text are pinned. The help column is 24: an indent of 2, the 20
  // characters of plugin-session-start, the longest name, and a gap of 2.
  EXPECT_TRUE(
      help.starts_with("Carrier kiv messaging for Claude Code\n\nUsage: kiv <COMMAND>\n\nCommands:\n"
                       "  setup                 Register a perch (listener inbox)\n"))
      << help;
  // The text ends without a newline.
  EXPECT_TRUE(help.ends_with("\n\nOptions:\n  -h, --help     Print help\n  -V, --version  Print version")) << help;
  EXPECT_EQ(help.find("deliver"), std::string::npos);
  EXPECT_EQ(help.find("_psyche-wrapper"), std::string::npos);
}

TEST(Help, SubcommandText) {
  // Arguments without a help text show just their name. Options without a short letter are
  // indented by six, so that their long names line up with the one in "-h, --help".
  EXPECT_EQ(
      help_of({"send", "--help"}),
      "Send a message to a target perch (fire-and-forget)\n"
      "\n"
      "Usage: kiv send [OPTIONS] <TARGET> [FROM]\n"
      "\n"
      "Arguments:\n"
      "  <TARGET>\n"
      "  [FROM]\n"
      "\n"
      "Options:\n"
      "      --reply-to <REPLY_TO>  Reply to a sender (formerly standalone reply command)\n"
      "      --deferred             Deferred delivery: spool only, no TCP wake. Hooks deliver on natural cadence\n"
      "  -h, --help                 Print help");
  const std::string poll = help_of({"help", "poll"});
  EXPECT_NE(poll.find("  [MODE]  [default: listen]\n"), std::string::npos) << poll;
  // A default that the help text states is not said again.
  EXPECT_NE(poll.find("TCP accept timeout in milliseconds (default: 500)\n"), std::string::npos) << poll;
  EXPECT_EQ(poll.find("[default: 500]"), std::string::npos) << poll;
  const std::string signoff = help_of({"live", "signoff", "-h"});
  EXPECT_NE(signoff.find("  -m, --message <MESSAGE>  Optional final commune message bundled with signoff\n"),
            std::string::npos)
      << signoff;
  EXPECT_NE(help_of({"new-alarm", "-h"}).find("Usage: kiv new-alarm [OPTIONS] <SELF_ID> <TIME_SPEC> [MESSAGE]..."),
            std::string::npos);
}

TEST(Help, EveryWayToAskGivesTheSameText) {
  const std::string start = help_of({"live", "start", "--help"});
  EXPECT_TRUE(start.starts_with("Start a live agent\n\nUsage: kiv live start [OPTIONS] <ID>\n")) << start;
  EXPECT_EQ(help_of({"help", "live", "start"}), start);
  EXPECT_EQ(help_of({"live", "help", "start"}), start);
  EXPECT_EQ(help_of({"help", "live"}), help_of({"live"}));
  // The alias gives exactly the text of send, so the usage line shows the command's real name and
  // not the word typed.
  EXPECT_EQ(help_of({"help", "deliver"}), help_of({"send", "-h"}));
  // A command left out of the root's list can still be asked for its help by name.
  EXPECT_EQ(help_of({"help", "_psyche-wrapper"}), help_of({"_psyche-wrapper", "-h"}));
}

// Every way to ask for help binds the request to the command it shows: the
// program prints the help from the message and the usage and hint from these.
TEST(Help, EveryRequestIsBoundToItsCommand) {
  // The command is the path below the program name, empty for the root. The word "help" is part of
  // it only when the help command itself is the one shown.
  struct Row {
    std::vector<std::string_view> words;
    std::vector<std::string> command;
    std::string_view usage;
    std::string_view help_hint;
  };
  // The root's hint is a bare "--help", while deeper ones carry the full path. The last row is a
  // version request, which is bound to the root in the same way.
  const std::vector<Row> rows = {
      {{}, {}, "Usage: kiv <COMMAND>", "--help"},
      {{"-h"}, {}, "Usage: kiv <COMMAND>", "--help"},
      {{"help"}, {}, "Usage: kiv <COMMAND>", "--help"},
      {{"live"}, {"live"}, "Usage: kiv live <COMMAND>", "kiv live --help"},
      {{"live", "--help"}, {"live"}, "Usage: kiv live <COMMAND>", "kiv live --help"},
      {{"live", "start", "--help"}, {"live", "start"}, "Usage: kiv live start [OPTIONS] <ID>", "kiv live start --help"},
      {{"help", "live", "start"}, {"live", "start"}, "Usage: kiv live start [OPTIONS] <ID>", "kiv live start --help"},
      {{"live", "help", "start"}, {"live", "start"}, "Usage: kiv live start [OPTIONS] <ID>", "kiv live start --help"},
      {{"send", "-h"}, {"send"}, "Usage: kiv send [OPTIONS] <TARGET> [FROM]", "kiv send --help"},
      {{"help", "help"}, {"help"}, "Usage: kiv help [COMMAND]...", "kiv help --help"},
      {{"help", "-h"}, {"help"}, "Usage: kiv help [COMMAND]...", "kiv help --help"},
      {{"live", "help", "help"}, {"live", "help"}, "Usage: kiv live help [COMMAND]...", "kiv live help --help"},
      {{"-V"}, {}, "Usage: kiv <COMMAND>", "--help"},
  };
  for (const Row& row : rows) {
    const auto result = parse(row.words);
    // This has to be an ASSERT: the lines after it read error(), which a successful parse does not
    // have.
    ASSERT_FALSE(result) << kiv::testing_support::joined(row.words);
    EXPECT_EQ(result.error().command, row.command) << kiv::testing_support::joined(row.words);
    EXPECT_EQ(result.error().usage, row.usage) << kiv::testing_support::joined(row.words);
    EXPECT_EQ(result.error().help_hint, row.help_hint) << kiv::testing_support::joined(row.words);
  }
}

TEST(Help, TheHelpSubcommandHasItsOwnHelp) {
  // The built-in -h alone brings no [OPTIONS] into the usage line, although it is listed under
  // "Options:".
  EXPECT_EQ(help_of({"help", "help"}),
            "Print this message or the help of the given subcommand(s)\n\nUsage: kiv help [COMMAND]...\n\n"
            "Arguments:\n  [COMMAND]...  Print help for the subcommand(s)\n\nOptions:\n  -h, --help  Print help");
  EXPECT_NE(help_of({"live", "help", "--help"}).find("\nUsage: kiv live help [COMMAND]...\n"), std::string::npos);
}

// The text cannot tell a bare "live" from "help live", since both give the same help; only the
// kind does.
TEST(Help, KindsOfRequestAndMissingArguments) {
  EXPECT_EQ(parse({}).error().kind, ParseErrorKind::HelpOnMissing);
  EXPECT_EQ(parse({"live"}).error().kind, ParseErrorKind::HelpOnMissing);
  EXPECT_TRUE(help_of({"live"}).starts_with("Live agent subcommands\n\nUsage: kiv live <COMMAND>\n"));
  EXPECT_EQ(parse({"help", "live"}).error().kind, ParseErrorKind::HelpRequested);
}

TEST(Help, WrapsToAWidthWithContinuationLinesUnderTheHelpColumn) {
  const auto tree = kiv::cli::build_command_tree();
  // Index 4 is list, counting setup, poll, send and ring from 0. The name for the usage line is
  // passed separately, so a command put in before list means changing the index by hand.
  const std::string help = kiv::cmdline::render_help(tree.subcommands[4], "kiv list", 60);
  std::istringstream lines(help);
  std::string line;
  while (std::getline(lines, line)) EXPECT_LE(line.size(), 60U) << line;
  EXPECT_NE(help.find("alongside online\n                 ones\n"), std::string::npos) << help;
}

// A word too long for the room left stands on a line of its own, even after
// a one-letter word.
TEST(Help, AWordTooLongForTheRoomStandsAlone) {
  static constexpr std::array<kiv::cmdline::ArgDesc, 1> args{{{.id = "x",
                                                               .value_name = "X",
                                                               .long_name = "x",
                                                               .kind = kiv::cmdline::ValueKind::Flag,
                                                               .help = "A word-far-too-long-for-the-room then more"}}};
  static constexpr kiv::cmdline::CommandDesc command{.name = "t", .help = "T", .args = args};
  // At width 30 the help stands below the option at column 10, which leaves room for 20
  // characters. The long word has 30, so it runs past the width to column 40 instead of being
  // split at its hyphens, and the words after it start a new line.
  EXPECT_EQ(kiv::cmdline::render_help(command, "t", 30),
            "T\n\nUsage: t [OPTIONS]\n\nOptions:\n      --x\n          A\n          word-far-too-long-for-the-room\n"
            "          then more\n\n  -h, --help\n          Print help");
}

TEST(DisplayForm, ErrorUsageAndHint) {
  EXPECT_EQ(kiv::cmdline::display_string(parse({"foobar"}).error()),
            "error: unrecognized subcommand 'foobar'\n\nUsage: kiv <COMMAND>\n\nFor more information, try '--help'.");
  EXPECT_EQ(kiv::cmdline::display_string(parse({"live", "list", "--all", "--offline"}).error()),
            "error: the argument '--offline' cannot be used with '--all'\n\nUsage: kiv live list [OPTIONS]\n\n"
            "For more information, try 'kiv live list --help'.");
  // A request displays as its message alone, without the "error:" prefix, usage or hint, even
  // though the error carries a usage and a hint. The version is spelled out, so it must change
  // together with the program's.
  EXPECT_EQ(kiv::cmdline::display_string(parse({"-V"}).error()), "kiv 1.10.15");
}

TEST(DebugForm, ShowsKindAndEscapedMessage) {
  // Only the kind and the message appear in this form; the usage and hint bound to the error are
  // left out.
  EXPECT_EQ(kiv::cmdline::debug_string(parse({"foobar"}).error()),
            R"(ParseError { kind: UnknownSubcommand, message: "unrecognized subcommand 'foobar'" })");
  // Built by hand to get a newline and double quotes into the message: both come out escaped,
  // which keeps the form on one line.
  EXPECT_EQ(kiv::cmdline::debug_string({.kind = ParseErrorKind::OtherFailure, .message = "a\n\"b\""}),
            R"(ParseError { kind: OtherFailure, message: "a\n\"b\"" })");
}

}  // namespace
