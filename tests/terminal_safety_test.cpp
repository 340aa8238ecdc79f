// Whatever the command line holds, what kiv prints leaves the terminal alone:
// in plain text no control character but the newline, styled nothing but the
// styles' own sequences. Command lines are generated from the grammar with
// hostile bytes mixed in, so that every kind of failure quotes them.
#include "terminal_safety.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/app.hpp"
#include "kiv/cli/parse.hpp"
#include "kiv/cli/root.hpp"
#include "kiv/cli/text/escape.hpp"

namespace {

using kiv::cmdline::CommandDesc;
using kiv::testing_support::first_unsafe;

constexpr auto npos = std::string_view::npos;

// What a terminal acts on, and what else a message must show with care.
constexpr std::array<std::string_view, 19> hostile = {"\x1b]0;pwned\x07",
                                                      "\x1b[31m",
                                                      "\x1b[2J",
                                                      "\x1b",
                                                      "\r",
                                                      "\n",
                                                      "\t",
                                                      std::string_view("\0", 1),
                                                      "\x7f",
                                                      "\xc2\x9b",  // C1 CSI, as UTF-8
                                                      "\x9b",      // C1 CSI, as a raw byte
                                                      "\xed\xa0\x80",
                                                      "\xe2\x80\xae",
                                                      "\xe2\x80\x8b",
                                                      "\xff",
                                                      "'",
                                                      "\\",
                                                      "\"",
                                                      "\xc3\xa9"};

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
    for (std::size_t n = 1 + below(3); n > 0; --n) out += hostile[below(hostile.size())];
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
  for (const std::string& word : words) kiv::cmdline::text::append_quoted(out += ' ', word);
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
