// Whatever the command line holds, what kiv prints leaves the terminal alone:
// in plain text no control character but the newline, styled nothing but the
// styles' own sequences. Command lines are generated from the grammar with
// hostile bytes mixed in, so that every kind of failure quotes them.
#include "terminal_safety.hpp"

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hostile.hpp"
#include "kiv/app.hpp"
#include "kiv/cli/parse.hpp"
#include "kiv/cli/root.hpp"
#include "kiv/cmdline/detail/text/escape.hpp"

namespace {

using kiv::cmdline::CommandDesc;
using kiv::testing_support::first_unsafe;

constexpr auto npos = std::string_view::npos;

using kiv::testing_support::hostile_fragments;

constexpr std::array<std::string_view, 14> common = {"-h",
                                                     "--help",
                                                     "help",
                                                     "-V",
                                                     "--version",
                                                     "--",
                                                     "",
                                                     "x",
                                                     "5",
                                                     "+7",
                                                     "-1",
                                                     "4294967296",
                                                     "18446744073709551616",
                                                     "12x"};

class CommandLines {
 public:
  explicit CommandLines(std::uint64_t seed) : rng_(seed) {}

  std::vector<std::string> next() {
    std::vector<std::string> words{below(5) == 0 ? "/bin/k" + fragments() + "iv" : "kiv"};
    const CommandDesc* command = &tree_;
    while (command->has_subcommands() && below(10) < 8) {
      const CommandDesc& sub = command->subcommands[below(command->subcommands.size())];
      words.emplace_back(below(8) == 0 && !sub.aliases.empty() ? sub.aliases.front() : sub.name);
      command = &sub;
    }
    for (std::size_t n = below(5); n > 0; --n) words.push_back(word(*command));
    return words;
  }

 private:
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  std::string fragments() {
    std::string out;
    for (std::size_t n = 1 + below(3); n > 0; --n) out += hostile_fragments[below(hostile_fragments.size())];
    return out;
  }

  std::string bytes() {
    std::string out;
    for (std::size_t n = below(7); n > 0; --n) out += static_cast<char>(below(256));
    return out;
  }

  // An option of `command` by either of its names, or a word every command knows.
  std::string grammar_word(const CommandDesc& command) {
    if (command.args.empty() || below(3) == 0) return std::string(common[below(common.size())]);
    const auto& arg = command.args[below(command.args.size())];
    if (arg.positional()) return std::string(common[below(common.size())]);
    if (arg.short_name != '\0' && below(2) == 0) return std::string{'-', arg.short_name};
    return "--" + std::string(arg.long_name);
  }

  std::string value() {
    switch (below(3)) {
      case 0: return std::string(common[below(common.size())]);
      case 1: return fragments();
      default: return bytes();
    }
  }

  std::string word(const CommandDesc& command) {
    switch (below(6)) {
      case 0: return grammar_word(command);
      case 1: return grammar_word(command) + '=' + value();
      case 2: {
        // A hostile part inside a name.
        std::string out = grammar_word(command);
        return out.insert(below(out.size() + 1), fragments());
      }
      case 3: return bytes();
      case 4: return fragments();
      default: return value();
    }
  }

  std::mt19937_64 rng_;
  const CommandDesc tree_ = kiv::cli::build_command_tree();
};

std::string words_shown(const std::vector<std::string>& words) {
  std::string out = "$";
  for (const std::string& word : words) kiv::cmdline::detail::text::append_quoted(out += ' ', word);
  return out;
}

TEST(TerminalSafety, WhatTheProgramPrintsForGeneratedCommandLines) {
  constexpr auto ansi = kiv::cmdline::Styles::ansi();
  CommandLines lines(1);
  std::array<bool, 12> kinds_seen{};
  bool success_seen = false;
  for (int n = 0; n < 4000; ++n) {
    const std::vector<std::string> words = lines.next();
    const std::vector<std::string_view> argv(words.begin(), words.end());
    const auto result = kiv::cli::parse_command_line(argv);
    if (result) {
      success_seen = true;
    } else {
      kinds_seen.at(static_cast<std::size_t>(result.error().kind)) = true;
    }
    const std::size_t width = n % 3 == 0 ? 0 : 30 + static_cast<std::size_t>(n % 90);
    const kiv::app::Outcome plain = kiv::app::run(argv, width);
    const kiv::app::Outcome styled = kiv::app::run(argv, width, {.out = true, .err = true});
    for (const std::string& text : {plain.out, plain.err}) {
      const std::size_t at = first_unsafe(text);
      ASSERT_EQ(at, npos) << words_shown(words) << "\nat " << at << " of " << testing::PrintToString(text);
    }
    for (const std::string& text : {styled.out, styled.err}) {
      const std::size_t at = first_unsafe(text, ansi);
      ASSERT_EQ(at, npos) << words_shown(words) << "\nat " << at << " of " << testing::PrintToString(text);
    }
    // Styles mark the text; they change nothing else.
    EXPECT_EQ(kiv::testing_support::without_styles(styled.out + styled.err, ansi), plain.out + plain.err)
        << words_shown(words);
    // The completion's refusal of a shell it does not know names the shell.
    const kiv::app::Outcome completion = kiv::app::complete(words.back(), {});
    ASSERT_EQ(first_unsafe(completion.err), npos) << words_shown(words) << testing::PrintToString(completion.err);
  }
  EXPECT_TRUE(success_seen);
  // No kiv command line ends in NoSubcommand: `live`, the one command that
  // requires a subcommand, has no argument of its own, so without a
  // subcommand it answers with its help (the engine's tests show that message).
  kinds_seen.at(static_cast<std::size_t>(kiv::cmdline::ParseErrorKind::NoSubcommand)) = true;
  for (std::size_t kind = 0; kind < kinds_seen.size(); ++kind) {
    EXPECT_TRUE(kinds_seen.at(kind)) << "no line ended in "
                                     << kiv::cmdline::to_string(static_cast<kiv::cmdline::ParseErrorKind>(kind));
  }
}

// Each stream of an outcome, as the program writes it: safe as it is, so that
// the way out (write_safe) changes nothing; a JSON stream is a JSON document
// a line.
void expect_safe(const kiv::app::Outcome& outcome, const std::string& what, bool json = false) {
  constexpr auto ansi = kiv::cmdline::Styles::ansi();
  const std::pair<const std::string*, bool> streams[] = {{&outcome.out, outcome.styled.out},
                                                         {&outcome.err, outcome.styled.err}};
  for (const auto& [text, styled] : streams) {
    const std::size_t at = first_unsafe(*text, styled ? ansi : kiv::cmdline::Styles{}, outcome.fields);
    ASSERT_EQ(at, npos) << what << "\nat " << at << " of " << testing::PrintToString(*text);
    ASSERT_EQ(kiv::app::terminal_safe(*text, styled, outcome.fields), *text) << what;
    if (!json) continue;
    for (std::size_t start = 0; start < text->size();) {
      const std::size_t end = text->find('\n', start);
      ASSERT_NE(end, npos) << what << "\n" << *text;
      EXPECT_TRUE(nlohmann::json::accept(text->substr(start, end - start))) << what << "\n" << *text;
      start = end + 1;
    }
  }
}

// Every door: the command line with JSON output, JSON calls with either
// output, the description, completion for every shell, and the refusals of
// every environment variable's value. Nothing reaches a terminal raw, and
// nothing relies on the way out to make it so.
TEST(TerminalSafety, EveryModeAndDoorWithGeneratedHostileInput) {
  using kiv::app::Output;
  const CommandDesc tree = kiv::cli::build_command_tree();
  kiv::testing_support::Hostile hostile(7);
  CommandLines lines(2);
  for (int n = 0; n < 1500; ++n) {
    const std::vector<std::string> words = lines.next();
    const std::vector<std::string_view> argv(words.begin(), words.end());
    const kiv::app::Colour colour{n % 2 == 0, n % 3 == 0};
    expect_safe(kiv::app::run(argv, 80, colour, Output::json), words_shown(words), true);

    const std::string call = hostile.call(tree);
    const auto input = [&](std::size_t) { return std::optional<std::string>(call); };
    const std::string_view program[] = {"kiv"};
    std::string what = "$ kiv <<< ";
    kiv::cmdline::detail::text::append_quoted(what, call);
    expect_safe(kiv::app::run_input("json", input, program, 60, colour, Output::text), what);
    expect_safe(kiv::app::run_input("json", input, program, 60, colour, Output::json), what, true);

    const std::string value = hostile.word();
    kiv::cmdline::detail::text::append_quoted(what = "value ", value);
    expect_safe(kiv::app::run_input(value, input, program, 60, colour), what);
    expect_safe(kiv::app::describe(value, {}), what);
    expect_safe(kiv::app::unknown_output(value), what);
    expect_safe(kiv::app::complete(value, argv), what);
    expect_safe(kiv::app::complete(value, {}), what);

    // Completion: the words of a line (the last under the cursor), and for
    // bash the line itself and the part readline replaces.
    std::vector<std::string_view> typed = argv;
    typed.push_back(value);
    std::string line;
    for (const std::string_view word : typed) (line += word) += ' ';
    line.pop_back();
    const std::string_view bash[] = {line, value};
    expect_safe(kiv::app::complete("bash", bash), what + " in bash");
    for (const std::string_view shell : {"zsh", "fish", "nu", "elvish"}) {
      expect_safe(kiv::app::complete(shell, typed), what + " in " + std::string(shell));
    }
  }
  const kiv::app::Outcome description = kiv::app::describe("json", {});
  expect_safe(description, "the description");
  EXPECT_TRUE(nlohmann::json::accept(description.out));
  const std::string_view argument[] = {"\x1b]0;t\x07"};
  expect_safe(kiv::app::describe("json", argument), "the description with an argument");
}

// The way out itself: what it keeps and what it writes instead.
TEST(TerminalSafety, TheWayOutWritesWhatIsNotSafeAsText) {
  struct Row {
    std::string_view text;
    bool styled;
    bool fields;
    std::string_view out;
  };
  const Row rows[] = {
      {"plain\ntext \xc3\xa9", false, false, "plain\ntext \xc3\xa9"},
      {"\x1b]0;t\x07", false, false, "\\u{1b}]0;t\\u{7}"},
      {"a\tb\rc", false, false, "a\\tb\\rc"},
      {"a\tb", false, true, "a\tb"},
      {"\x7f\xc2\x9b\x9b\xff", false, false, "\\u{7f}\\u{9b}\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\x8b", false, false, "\\u{2028}\\u{2029}\\u{200b}"},
      {"\xed\xa0\x80", false, false, "\xef\xbf\xbd"},
      {"\x1b[33mword\x1b[0m", true, false, "\x1b[33mword\x1b[0m"},
      {"\x1b[33mword\x1b[0m", false, false, "\\u{1b}[33mword\\u{1b}[0m"},
      {"\x1b[2J", true, false, "\\u{1b}[2J"},
      {std::string_view("a\0b", 3), false, false, "a\\0b"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(kiv::app::terminal_safe(row.text, row.styled, row.fields), row.out) << testing::PrintToString(row.text);
  }
  const kiv::app::Outcome safe =
      kiv::app::write_safe({2, "\x1b[1mout\x1b[0m\t", "\x1b[1merr\x1b[0m\t", {.out = true, .err = false}, true});
  EXPECT_EQ(safe.out, "\x1b[1mout\x1b[0m\t");
  EXPECT_EQ(safe.err, "\\u{1b}[1merr\\u{1b}[0m\t");
  EXPECT_EQ(safe.status, 2);
}

// The checker itself: it finds what a terminal would act on.
TEST(TerminalSafety, TheCheckFindsWhatATerminalActsOn) {
  constexpr auto ansi = kiv::cmdline::Styles::ansi();
  EXPECT_EQ(first_unsafe("plain\ntext \xc3\xa9 \\u{1b}"), npos);
  EXPECT_EQ(first_unsafe("\x1b[33mword\x1b[0m", ansi), npos);
  for (const std::string_view unsafe :
       {"a\x1b[33m", "a\r", "a\t", "a\x07", "a\x7f", "a\xc2\x9b", "a\x9b", "a\xff", "a\x1b]0;t\x07"}) {
    EXPECT_EQ(first_unsafe(unsafe), 1U) << testing::PrintToString(unsafe);
  }
  EXPECT_EQ(first_unsafe("a\x1b[2J", ansi), 1U);
  EXPECT_EQ(first_unsafe("a\x1b[1m\x1b]0;t\x07", ansi), 5U);
}

}  // namespace
