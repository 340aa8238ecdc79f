// Completion of partial kiv command lines by the engine.
#include "kiv/cli/engine/complete.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kiv/cli/command_line.hpp"
#include "kiv/cli/engine/help.hpp"
#include "kiv/cli/root.hpp"
#include "parse_support.hpp"
#include "value_generator.hpp"

namespace {

using kiv::cli::ParseErrorKind;
using Words = std::vector<std::string_view>;

struct Row {
  Words line;  // the program name first; the last word is under the cursor
  std::vector<std::string> values;
  bool files = false;
  std::string prefix{};
};

std::vector<std::string> values_of(const kiv::cmdline::Completion& completion) {
  std::vector<std::string> values;
  for (const auto& candidate : completion.candidates) values.push_back(candidate.value);
  return values;
}

std::string shown(const Words& line) {
  std::string out;
  for (const std::string_view word : line) (out += '[') += std::string(word) + "] ";
  return out;
}

TEST(Complete, WhatMayStandAtTheCursor) {
  const std::vector<Row> rows = {
      // subcommand position: visible names and help, never hidden names or aliases
      {{"kiv", "se"}, {"setup", "send", "session-resume"}},
      {{"kiv", "he"}, {"help"}},
      {{"kiv", "_"}, {}},
      {{"kiv", "deli"}, {}},
      {{"kiv", "live", "st"}, {"start", "stop"}},
      {{"kiv", "live", "h"}, {"help"}},
      {{"kiv", "help", "live", "st"}, {"start", "stop"}},
      {{"kiv", "help", "l"}, {"list", "live", "list-working"}},
      {{"kiv", "help", "poll", ""}, {}},
      {{"kiv", "help", "help", ""}, {}},
      // options of the command reached, not given twice, none in conflict
      {{"kiv", "poll", "x", "--ti"}, {"--timeout"}},
      {{"kiv", "list", "--all", "--"}, {"--here", "--help"}},
      {{"kiv", "list", "--all", "--o"}, {}},
      {{"kiv", "live", "list", "--offline", "-"}, {"--here", "--help"}},
      {{"kiv", "--v"}, {"--version"}},
      {{"kiv", "live", "--v"}, {}},
      {{"kiv", "_psyche-wrapper", "--"}, {"--help"}},    // a hidden command typed out in full
      {{"kiv", "deliver", "t", "--d"}, {"--deferred"}},  // an alias typed out in full
      {{"kiv", "live", "signoff", "me", "-m", "x", "--"}, {"--help"}},
      // values: nothing to invent, files for a path
      {{"kiv", "poll", "x", "--timeout", ""}, {}},
      {{"kiv", "poll", "x", "--timeout="}, {}},
      {{"kiv", "new-alarm", "a", "b", "--message-file", ""}, {}, true},
      {{"kiv", "new-alarm", "a", "b", "--message-file=no"}, {}, true, "--message-file="},
      {{"kiv", "poll", "x", "--session-id=ab"}, {}},  // text: nothing to invent, no files either
      // positionals, lists and "--"
      {{"kiv", "send", ""}, {}},
      {{"kiv", "send", "--", "-"}, {}},
      {{"kiv", "live", "context-save", "s", "a", "--"}, {}},
      {{"kiv", "new-alarm", "a", "b", "wake", "--"}, {}},
      // lines that fail before the cursor, or ask for a text
      {{"kiv", "sned", "x", ""}, {}},
      {{"kiv", "setup", "a", "b", "c", "--"}, {}},  // one positional too many
      {{"kiv", "poll", "x", "--bogus", "--"}, {}},
      {{"kiv", "list", "--all", "--all", "--"}, {}},
      {{"kiv", "--help", ""}, {}},
      {{"kiv", "send", "t\xc3\xa9", "f\xe6\x97\xa5", "--re"}, {"--reply-to"}},
  };
  const kiv::cmdline::CommandDesc tree = kiv::cli::build_command_tree();
  for (const Row& row : rows) {
    const auto completion = kiv::cmdline::complete(tree, row.line, row.line.size() - 1);
    EXPECT_EQ(values_of(completion), row.values) << shown(row.line);
    EXPECT_EQ(completion.files, row.files) << shown(row.line);
    EXPECT_EQ(completion.prefix, row.prefix) << shown(row.line);
  }
}

TEST(Complete, DescriptionsAreTheFirstSentenceOfTheHelp) {
  const kiv::cmdline::CommandDesc tree = kiv::cli::build_command_tree();
  const Words line = {"kiv", "poll", "x", "--on"};
  const auto completion = kiv::cmdline::complete(tree, line, 3);
  ASSERT_EQ(completion.candidates.size(), 1U);
  EXPECT_EQ(completion.candidates[0].description,
            "Exit after delivering one event (legacy one-shot mode for Bash fallback callers)");
  EXPECT_EQ(kiv::cmdline::first_sentence("One. Two."), "One");
  EXPECT_EQ(kiv::cmdline::first_sentence("Only one."), "Only one");
  EXPECT_EQ(kiv::cmdline::first_sentence("v1.10.9 is old"), "v1.10.9 is old");
  EXPECT_EQ(kiv::cmdline::first_sentence("A (b. c) d. E"), "A (b. c) d");
}

// The cursor in the middle of a line: the words after it play no part.
TEST(Complete, WordsAfterTheCursorAreIgnored) {
  const kiv::cmdline::CommandDesc tree = kiv::cli::build_command_tree();
  const Words line = {"kiv", "live", "st", "myid", "--bogus"};
  EXPECT_EQ(values_of(kiv::cmdline::complete(tree, line, 2)), (std::vector<std::string>{"start", "stop"}));
  EXPECT_EQ(values_of(kiv::cmdline::complete(tree, line, 5)), std::vector<std::string>{});  // a new word past the end
}

// Every candidate offered for a word, put in its place, leads the parser past
// that word: the line may still lack something, but never fails on it.
TEST(Complete, EveryCandidateParsesInItsPlace) {
  const kiv::cmdline::CommandDesc tree = kiv::cli::build_command_tree();
  kiv::testing_support::ValueGenerator generate(20261216);
  std::size_t offered = 0;
  for (int n = 0; n < 400; ++n) {
    const std::vector<std::string> words = kiv::cli::to_command_line(generate.any<kiv::cli::Commands>());
    for (std::size_t index = 1; index < words.size(); ++index) {
      for (const std::string_view typed :
           {std::string_view{}, std::string_view(words[index]).substr(0, 1), std::string_view("--")}) {
        Words line(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(index));
        line.push_back(typed);
        for (const auto& candidate : kiv::cmdline::complete(tree, line, index).candidates) {
          ++offered;
          line.back() = candidate.value;
          const auto result = kiv::cli::parse_command_line(line);
          if (result) continue;
          const ParseErrorKind kind = result.error().kind;
          EXPECT_TRUE(kind == ParseErrorKind::HelpRequested || kind == ParseErrorKind::VersionRequested ||
                      kind == ParseErrorKind::HelpOnMissing || kind == ParseErrorKind::MissingArgument ||
                      kind == ParseErrorKind::MissingValue || kind == ParseErrorKind::NoSubcommand)
              << shown(line) << result.error();
        }
      }
    }
  }
  EXPECT_GT(offered, 1000U);
}

}  // namespace
