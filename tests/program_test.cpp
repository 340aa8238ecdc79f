// The program layer for a program that is not kiv: its variables, its
// completion scripts and answers come from its own name and grammar.
#include "kiv/cmdline/program.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kiv::cmdline::ArgDesc;
using kiv::cmdline::CommandDesc;

constexpr std::array<ArgDesc, 1> my_tool_fetch_args{{{.id = "url", .value_name = "URL", .index = 1, .required = true}}};
constexpr std::array<CommandDesc, 2> my_tool_commands{{
    {.name = "fetch", .help = "Fetch a page", .args = my_tool_fetch_args},
    {.name = "fsck", .help = "Check the store"},
}};
constexpr CommandDesc my_tool{.name = "my-tool", .help = "A tool", .version = "2.0", .subcommands = my_tool_commands};

TEST(ProgramLayer, VariablesAreNamedAfterTheProgram) {
  EXPECT_EQ(kiv::cmdline::mode_variable("kiv", "COMPLETE"), "KIV_COMPLETE");
  EXPECT_EQ(kiv::cmdline::mode_variable("my-tool", "OUTPUT"), "MY_TOOL_OUTPUT");
  EXPECT_EQ(kiv::cmdline::mode_variable("x.2", "INPUT"), "X_2_INPUT");
  const kiv::cmdline::Outcome refused = kiv::cmdline::unknown_output("my-tool", "yaml");
  EXPECT_EQ(refused.err, "my-tool: MY_TOOL_OUTPUT names no format my-tool writes: 'yaml' (use text or json)\n");
  const std::vector<std::string_view> none;
  const kiv::cmdline::Outcome shell = kiv::cmdline::complete_for_shell(my_tool, "tcsh", none);
  EXPECT_EQ(shell.status, 2);
  EXPECT_EQ(shell.err,
            "my-tool: MY_TOOL_COMPLETE names no shell my-tool completes for: 'tcsh' (use bash, zsh, fish, "
            "nu or elvish)\n");
}

TEST(ProgramLayer, EachShellsScriptCallsTheProgramByItsName) {
  // What each script must hold to register for my-tool and call it back.
  const std::pair<std::string_view, std::vector<std::string_view>> scripts[] = {
      {"bash", {"complete -F _my_tool my-tool", "MY_TOOL_COMPLETE=bash"}},
      {"zsh", {"#compdef my-tool", "compdef _my_tool my-tool", "MY_TOOL_COMPLETE=zsh"}},
      {"fish", {"complete -c my-tool", "MY_TOOL_COMPLETE=fish", "function __my_tool_answer"}},
      {"nu", {"!= 'my-tool'", "MY_TOOL_COMPLETE: nu", "let my_tool_other_completer"}},
      {"elvish", {"arg-completer[my-tool]", "MY_TOOL_COMPLETE=elvish"}},
  };
  for (const auto& [shell, needles] : scripts) {
    const std::string script = kiv::cmdline::completion_script(shell, "my-tool");
    for (const std::string_view needle : needles)
      EXPECT_NE(script.find(needle), std::string::npos) << shell << ": " << needle;
    for (const std::string_view left : {"@NAME@", "@IDENT@", "@VAR@", "kiv", "KIV"}) {
      EXPECT_EQ(script.find(left), std::string::npos) << shell << " keeps " << left;
    }
    // Printed with no arguments, as a shell's set-up reads it.
    const std::vector<std::string_view> none;
    EXPECT_EQ(kiv::cmdline::complete_for_shell(my_tool, shell, none).out, script);
  }
  EXPECT_EQ(kiv::cmdline::completion_script("tcsh", "my-tool"), "");
}

TEST(ProgramLayer, CompletionAnswersFromTheProgramsGrammar) {
  const std::vector<std::string_view> fish_words{"my-tool", "f"};
  EXPECT_EQ(kiv::cmdline::complete_for_shell(my_tool, "fish", fish_words).out,
            "fetch\tFetch a page\nfsck\tCheck the store\n");
  const std::vector<std::string_view> bash_line{"my-tool fs", "fs"};
  EXPECT_EQ(kiv::cmdline::complete_for_shell(my_tool, "bash", bash_line).out, "fsck\n");
}

// Names that each of bash's quotings must write otherwise: a quote, a space,
// $, a backslash, a control character, a double quote and a backquote.
constexpr std::array<CommandDesc, 7> odd_commands{{
    {.name = "it's"},
    {.name = "a b"},
    {.name = "d$x"},
    {.name = "b\\s"},
    {.name = "t\tx"},
    {.name = "q\"d"},
    {.name = "k`x"},
}};
constexpr CommandDesc odd_tool{.name = "odd", .help = "Odd names", .subcommands = odd_commands};

// bash hands over the line up to the cursor and the part readline replaces
// (after the quote that is open, or the whole word): each candidate comes back
// for the quoting that holds there, and readline closes the quote after it.
TEST(ProgramLayer, BashCandidatesAreQuotedForTheQuoteLeftOpen) {
  struct Row {
    std::string_view line;
    std::string_view replaced;
    std::string_view out;
  };
  const Row rows[] = {
      // No quote open: a backslash before each character bash would read otherwise.
      {"odd it", "it", "it\\'s\n"},
      {"odd a", "a", "a\\ b\n"},
      {"odd d", "d", "d\\$x\n"},
      {"odd b", "b", "b\\\\s\n"},
      {"odd t", "t", "t$'\\011'x\n"},
      {"odd q", "q", "q\\\"d\n"},
      {"odd k", "k", "k\\`x\n"},
      // 'single: only the quote itself and control characters leave it.
      {"odd 'it", "it", "it'\\''s\n"},
      {"odd 'a", "a", "a b\n"},
      {"odd 'd", "d", "d$x\n"},
      {"odd 'b", "b", "b\\s\n"},
      {"odd 't", "t", "t'$'\\011''x\n"},
      {"odd 'q", "q", "q\"d\n"},
      {"odd 'k", "k", "k`x\n"},
      {"odd '", "", "it'\\''s\na b\nd$x\nb\\s\nt'$'\\011''x\nq\"d\nk`x\nhelp\n"},
      // "double: a backslash before \" \\ $ and `.
      {"odd \"it", "it", "it's\n"},
      {"odd \"a", "a", "a b\n"},
      {"odd \"d", "d", "d\\$x\n"},
      {"odd \"b", "b", "b\\\\s\n"},
      {"odd \"t", "t", "t\"$'\\011'\"x\n"},
      {"odd \"q", "q", "q\\\"d\n"},
      {"odd \"k", "k", "k\\`x\n"},
      // $'ansi-c: a backslash before ' and \, an octal escape for a control character.
      {"odd $'it", "it", "it\\'s\n"},
      {"odd $'a", "a", "a b\n"},
      {"odd $'d", "d", "d$x\n"},
      {"odd $'b", "b", "b\\\\s\n"},
      {"odd $'t", "t", "t\\011x\n"},
      {"odd $'q", "q", "q\"d\n"},
      {"odd $'k", "k", "k`x\n"},
      // $"…" is read as "…".
      {"odd $\"d", "d", "d\\$x\n"},
      // Within a word the quote opened last decides; what came before it stays.
      {"odd 'it'\\''", "", "s\n"},
      {"odd it\\''", "", "s\n"},
      {"odd $'it\\'", "it\\'", "it\\'s\n"},
      {"odd \"b\\\\", "b\\\\", "b\\\\s\n"},
      {"odd $'b\\\\", "b\\\\", "b\\\\s\n"},
      {"odd $'\\x74\\t", "\\x74\\t", "t\\011x\n"},
      {"odd a' ", "", "b\n"},
  };
  for (const auto& [line, replaced, out] : rows) {
    const std::vector<std::string_view> arguments{line, replaced};
    const kiv::cmdline::Outcome outcome = kiv::cmdline::complete_for_shell(odd_tool, "bash", arguments);
    EXPECT_EQ(outcome.status, 0) << line;
    EXPECT_EQ(outcome.out, out) << line;
  }
}

TEST(ProgramLayer, DocumentsComeFromTheGrammar) {
  const std::vector<std::string_view> fetch{"fetch"};
  const kiv::cmdline::Outcome page = kiv::cmdline::documents(my_tool, "man", fetch, "2026-01-02");
  EXPECT_EQ(page.status, 0);
  EXPECT_EQ(page.out.substr(0, page.out.find('\n', page.out.find('\n') + 1)),
            ".\\\" Generated from my-tool's command tree; edit the grammar, not this page.\n"
            ".TH MY\\-TOOL\\-FETCH 1 2026-01-02 \"my-tool 2.0\" \"User Commands\"");
  const std::vector<std::string_view> none;
  EXPECT_TRUE(kiv::cmdline::documents(my_tool, "markdown", none, "").out.starts_with("# The my-tool command line"));
  const std::vector<std::string_view> unknown{"fetch", "now"};
  EXPECT_EQ(kiv::cmdline::documents(my_tool, "man", unknown, "2026-01-02").err,
            "my-tool: MY_TOOL_DOCS=man: no visible command is named 'my-tool fetch now'\n");
  EXPECT_EQ(kiv::cmdline::documents(my_tool, "pdf", none, "").err,
            "my-tool: MY_TOOL_DOCS names no document my-tool writes: 'pdf' (use man or markdown)\n");
}

}  // namespace
