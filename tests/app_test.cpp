#include "kiv/app.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace {

TEST(WrapWidth, ColumnsThenTerminalThenAHundred) {
  EXPECT_EQ(kiv::app::wrap_width("80", 120), 80U);
  EXPECT_EQ(kiv::app::wrap_width(nullptr, 120), 120U);
  EXPECT_EQ(kiv::app::wrap_width(nullptr, 0), 100U);
  for (const char* bad : {"", "0", "-5", "80x", " 80"}) EXPECT_EQ(kiv::app::wrap_width(bad, 0), 100U) << bad;
}

// NO_COLOR, then CLICOLOR_FORCE, then CLICOLOR, then the terminal and TERM.
TEST(WantsColour, TheConventionsInTheirOrder) {
  struct Row {
    const char* no_color;
    const char* force;
    const char* clicolor;
    const char* term;
    bool terminal;
    bool colour;
  };
  const Row rows[] = {
      {nullptr, nullptr, nullptr, nullptr, true, true},
      {nullptr, nullptr, nullptr, nullptr, false, false},
      {nullptr, nullptr, nullptr, "dumb", true, false},
      {nullptr, nullptr, nullptr, "", true, true},
      {"1", "1", nullptr, nullptr, true, false},
      {"", nullptr, nullptr, nullptr, true, true},
      {nullptr, "1", nullptr, "dumb", false, true},
      {nullptr, "0", nullptr, nullptr, false, false},
      {nullptr, "", nullptr, nullptr, false, false},
      {nullptr, "yes", "0", nullptr, false, true},
      {nullptr, nullptr, "0", nullptr, true, false},
      {nullptr, nullptr, "", nullptr, true, true},
      {nullptr, nullptr, "1", nullptr, false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(kiv::app::wants_colour(row.no_color, row.force, row.clicolor, row.term, row.terminal), row.colour)
        << (row.no_color ? row.no_color : "-") << " " << (row.force ? row.force : "-") << " "
        << (row.clicolor ? row.clicolor : "-") << " " << (row.term ? row.term : "-") << " " << row.terminal;
  }
}

TEST(Run, HelpIsWrappedToTheWidthAndOtherTextsAreNot) {
  const std::string_view argv[] = {"kiv", "help", "list"};
  const auto narrow = kiv::app::run(argv, 50);
  EXPECT_NE(narrow.out.find("Show only offline perches\n"), std::string::npos) << narrow.out;
  const auto wide = kiv::app::run(argv, 0);
  EXPECT_NE(wide.out.find("Show only offline perches (mutually exclusive with --all)\n"), std::string::npos);
}

TEST(Run, TheVersionLineNamesTheProgramAsTheRootDoes) {
  for (const std::string_view program : {"kiv", "/opt/bin/kiv-1.10", "C:\\tools\\KIV"}) {
    const std::string_view argv[] = {program, "--version"};
    const auto outcome = kiv::app::run(argv, 100);
    EXPECT_EQ(outcome.out, "kiv 1.10.15\n") << program;
    EXPECT_EQ(outcome.status, 0);
  }
}

// A program name that would set the terminal's title shows escaped in help
// paths, usage lines and hints; the version line names kiv.
TEST(Run, AProgramNameShowsEscapedWhereverItShows) {
  const std::string_view help_argv[] = {"/tmp/k\x1b]0;t\x07", "live", "help", "start"};
  const auto help = kiv::app::run(help_argv, 100);
  EXPECT_TRUE(help.out.starts_with("Start a live agent\n\nUsage: k\\u{1b}]0;t\\u{7} live start [OPTIONS] <ID>\n"))
      << help.out;
  const std::string_view missing_argv[] = {"k\r", "live"};
  const auto missing = kiv::app::run(missing_argv, 100);
  EXPECT_NE(missing.err.find("\nUsage: k\\r live <COMMAND>\n"), std::string::npos) << missing.err;
  const std::string_view failure_argv[] = {"k\r", "sned"};
  const auto failure = kiv::app::run(failure_argv, 100);
  EXPECT_TRUE(failure.err.ends_with("\n\nUsage: k\\r <COMMAND>\n\nFor more information, try '--help'.\n"))
      << failure.err;
  const std::string_view version_argv[] = {"k\x1b[31m", "-V"};
  EXPECT_EQ(kiv::app::run(version_argv, 100).out, "kiv 1.10.15\n");
}

// nushell hands over each word as it was typed, quotes and all: the word
// under the cursor is read as nushell reads it before files are asked for.
TEST(Complete, NushellWordsAreReadAsNushellQuotesThem) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"plain", "plain"},
      {R"("a\"b)", "a\"b"},
      {R"("tab\there")", "tab\there"},
      {R"("a\\b")", "a\\b"},
      {R"("open)", "open"},
      {R"("end\)", "end\\"},
      {R"('it\"s')", "it\\\"s"},
      {"`x y`", "x y"},
  };
  for (const auto& [typed, read] : rows) {
    const std::string_view words[] = {"kiv", "new-alarm", "a", "b", "--message-file", typed};
    const auto outcome = kiv::app::complete("nu", words);
    EXPECT_EQ(outcome.status, 0) << typed;
    EXPECT_EQ(outcome.out, ":files\n\n" + std::string(read) + "\n") << typed;
    // As the program writes it: the way out keeps the word as it is.
    EXPECT_EQ(kiv::app::write_safe(outcome).out, outcome.out) << typed;
  }
}

// bash hands over the line up to the cursor and the part readline replaces;
// assignments before the command are not its words.
TEST(Complete, BashLinesAreReadAsBashSplitsThem) {
  struct Row {
    std::string_view line;
    std::string_view replaced;  // what readline replaces
    std::string_view out;
  };
  const Row rows[] = {
      {"kiv live sto", "sto", "stop\n"},
      {"LANG=C kiv live sto", "sto", "stop\n"},
      {"LANG=C A_1=x kiv live sto", "sto", "stop\n"},
      {"kiv LANG=C sto", "sto", ""},  // after the command, a word like any other
      {"kiv  live \t sto", "sto", "stop\n"},
      // A program whose path holds '=' is the program, not an assignment.
      {"/opt/x=y/kiv live st", "st", "start\nstop\n"},
      // Inside double quotes a backslash escapes only $ ` " \ and a newline:
      // `"l\iv` is l, a backslash and iv, which begins no command.
      {"kiv \"liv", "liv", "live\n"},
      {"kiv \"l\\iv", "l\\iv", ""},
      {"kiv l\\iv", "l\\iv", "live\n"},  // unquoted, it escapes any character
      // A word whose name is letters of either case, digits and _, not led
      // by a digit, then =, is an assignment; each before the command is skipped.
      {"ZONE=1 kiv li", "li", "list\nlive\nlist-working\n"},
      {"Z=1 kiv live sto", "sto", "stop\n"},
      {"zone=1 kiv live sto", "sto", "stop\n"},
      {"_=1 kiv live sto", "sto", "stop\n"},
      {"AZaz09_=1 kiv live sto", "sto", "stop\n"},
      {"a9=1 _Z= z_0='x y' kiv live sto", "sto", "stop\n"},
      // Words that only look like one are the command, which is not kiv.
      {"1A=1 kiv live sto", "sto", ""},
      {"=1 kiv live sto", "sto", ""},
      {"A-B=1 kiv live sto", "sto", ""},
      {"A@=1 kiv live sto", "sto", ""},
      {"A[=1 kiv live sto", "sto", ""},
      {"A`=1 kiv live sto", "sto", ""},
      {"A{=1 kiv live sto", "sto", ""},
      {"A/=1 kiv live sto", "sto", ""},
      {"A:=1 kiv live sto", "sto", ""},
      {"A kiv live sto", "sto", ""},
      // An open quote: readline replaces what follows it.
      {"kiv 'li", "li", "list\nlive\nlist-working\n"},
      {"kiv \"li", "li", "list\nlive\nlist-working\n"},
      {"kiv $'li", "li", "list\nlive\nlist-working\n"},
      {"kiv $\"li", "li", "list\nlive\nlist-working\n"},
      {"kiv live 'st", "st", "start\nstop\n"},
      {"ZONE=1 kiv 'live' $'sto", "sto", "stop\n"},
      // Quoted words before it, read as bash reads them.
      {"kiv 'li've sto", "sto", "stop\n"},
      {"kiv $'live' sto", "sto", "stop\n"},
      {"kiv $'l\\x69ve' sto", "sto", "stop\n"},
      {"kiv $'\\154\\151ve' sto", "sto", "stop\n"},
      {"kiv $'\\u006cive' sto", "sto", "stop\n"},
      {"kiv $'li\\ve' sto", "sto", ""},  // \v is a control character
      {"kiv $'l\\'ive' sto", "sto", ""},
      {"kiv $\"live\" sto", "sto", "stop\n"},
      {"kiv \"$'live'\" sto", "sto", ""},  // within double quotes $' is as it is
  };
  for (const auto& [line, replaced, out] : rows) {
    const std::string_view arguments[] = {line, replaced};
    const auto outcome = kiv::app::complete("bash", arguments);
    EXPECT_EQ(outcome.status, 0) << line;
    EXPECT_EQ(outcome.out, out) << line;
  }
}

// With no words, each shell gets the script that it sources.
TEST(Complete, EachShellGetsItsScript) {
  const std::pair<std::string_view, std::string_view> shells[] = {
      {"bash", "bash"}, {"zsh", "zsh"}, {"fish", "fish"}, {"nu", "nushell"}, {"elvish", "elvish"}};
  for (const auto& [shell, name] : shells) {
    const auto outcome = kiv::app::complete(shell, {});
    EXPECT_EQ(outcome.status, 0) << shell;
    EXPECT_NE(outcome.out.find("# " + std::string(name) + " completion for kiv:"), std::string::npos) << shell;
    EXPECT_EQ(outcome.err, "") << shell;
  }
}

TEST(Complete, AShellItDoesNotKnowIsNamedEscaped) {
  const auto outcome = kiv::app::complete("ba\x1b]0;t\x07sh", {});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "kiv: KIV_COMPLETE names no shell kiv completes for: 'ba\\u{1b}]0;t\\u{7}sh' (use bash, zsh, fish, nu or "
            "elvish)\n");
}

TEST(Run, TheHelpOfHelpIsRenderedToo) {
  const std::string_view argv[] = {"kiv", "live", "help", "help"};
  const auto outcome = kiv::app::run(argv, 100);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(
      outcome.out.starts_with("Print this message or the help of the given subcommand(s)\n\nUsage: kiv live "
                              "help [COMMAND]...\n"))
      << outcome.out;
}

}  // namespace
