// Completion of partial kiv command lines by the engine.
#include "kiv/cmdline/complete.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/cli/command_line.hpp"
#include "kiv/cli/root.hpp"
#include "kiv/cmdline/help.hpp"
#include "kiv/cmdline/matcher.hpp"
#include "kiv/cmdline/validate.hpp"
#include "parse_support.hpp"
#include "value_generator.hpp"

namespace {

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
      {{"kiv", "send", "t", "--reply-to", "--deferred", "--"}, {}},  // the value is missing: no option can follow
      {{"kiv", "send", "t", "--reply-to", "--"}, {}},
      {{"kiv", "new-alarm", "a", "b", "--message-file", "-"}, {}, true},  // a lone "-" is a value
      {{"kiv", "new-alarm", "a", "b", "--message-file", "-x"}, {}},
      {{"kiv", "help", "-"}, {"--help"}},
      {{"kiv", "help", "live", "--"}, {"--help"}},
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
}

// The cursor in the middle of a line: the words after it play no part.
TEST(Complete, WordsAfterTheCursorAreIgnored) {
  const kiv::cmdline::CommandDesc tree = kiv::cli::build_command_tree();
  const Words line = {"kiv", "live", "st", "myid", "--bogus"};
  EXPECT_EQ(values_of(kiv::cmdline::complete(tree, line, 2)), (std::vector<std::string>{"start", "stop"}));
}

// The parser, given `line`, gets past its word at `index`: the line parses,
// or it fails only for want of more words (or with the text it asks for).
bool passes(const kiv::cmdline::CommandDesc& tree, const Words& line, std::size_t index) {
  return kiv::testing_support::gets_past(tree, line, index);
}

// Every name and long option anywhere in the tree, and the words a parse
// meets besides: the words partial lines are made of.
void collect_words(const kiv::cmdline::CommandDesc& command,
                   std::vector<std::string>& names,
                   std::vector<std::string>& other) {
  for (const auto& arg : command.args) {
    if (arg.positional()) continue;
    names.push_back("--" + std::string(arg.long_name));
    other.push_back("--" + std::string(arg.long_name) + "=7");
    if (arg.short_name != '\0') other.push_back(std::string{'-', arg.short_name});
  }
  for (const auto& sub : command.subcommands) {
    if (!sub.hidden) names.emplace_back(sub.name);
    for (const auto alias : sub.aliases) other.emplace_back(alias);
    collect_words(sub, names, other);
  }
}

// Partial lines, from valid ones and from valid ones with words inserted or
// dropped, each with every index; both directions hold at each:
// - every candidate offered for a word, put in its place, takes the parser
//   past that word;
// - every visible subcommand name and long option that the parser would take
//   there as a name (where a word made unknown from it fails) is offered for
//   its first character, and for the whole of it.
TEST(Complete, OffersExactlyWhatTheParserTakes) {
  const kiv::cmdline::CommandDesc tree = kiv::cli::build_command_tree();
  std::vector<std::string> names{"help", "--help", "--version"};
  std::vector<std::string> other{"--", "-", "-h", "-V", "x", "5", "", "--bogus"};
  collect_words(tree, names, other);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  kiv::testing_support::ValueGenerator generate(20261216);
  std::mt19937 rng(7);
  const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  std::size_t offered = 0;
  std::size_t named = 0;
  for (int n = 0; n < 300; ++n) {
    std::vector<std::string> words = kiv::cli::to_command_line(generate.command());
    for (std::size_t edits = n % 3; edits > 0; --edits) {
      const auto at = static_cast<std::ptrdiff_t>(1 + below(words.size()));
      if (below(3) == 0 && words.size() > 1) {
        words.erase(words.begin() + std::min<std::ptrdiff_t>(at, static_cast<std::ptrdiff_t>(words.size()) - 1));
      } else {
        const auto& pool = below(2) == 0 ? names : other;
        words.insert(words.begin() + at, pool[below(pool.size())]);
      }
    }
    for (std::size_t index = 1; index <= words.size(); ++index) {
      Words line(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(index));
      line.emplace_back();
      const std::string_view real = index < words.size() ? std::string_view(words[index]) : std::string_view{};
      for (const std::string_view typed :
           {std::string_view{}, real.substr(0, 1), std::string_view("-"), std::string_view("--")}) {
        line.back() = typed;
        for (const auto& candidate : kiv::cmdline::complete(tree, line, index).candidates) {
          ++offered;
          line.back() = candidate.value;
          EXPECT_TRUE(passes(tree, line, index)) << shown(line);
          line.back() = typed;
        }
      }
      for (const std::string& name : names) {
        line.back() = name;
        if (!passes(tree, line, index)) continue;
        const std::string unknown = name + "\x01";
        line.back() = unknown;
        if (passes(tree, line, index)) continue;  // any word goes there: not a place for names
        // A hidden command, or an alias, of the command reached is taken but never offered.
        if (const auto at = kiv::cmdline::reach(tree, Words(line.begin(), line.end() - 1)); at) {
          const kiv::cmdline::CommandDesc* sub = kiv::cmdline::find_subcommand(*at->command, name);
          if (sub != nullptr && (sub->hidden || sub->name != name)) continue;
        }
        ++named;
        for (const std::size_t length : {std::size_t{1}, name.size()}) {
          line.back() = std::string_view(name).substr(0, length);
          const auto values = values_of(kiv::cmdline::complete(tree, line, index));
          EXPECT_NE(std::find(values.begin(), values.end(), name), values.end())
              << "'" << name << "' not offered for " << shown(line);
        }
      }
    }
  }
  EXPECT_GT(offered, 1000U);
  EXPECT_GT(named, 1000U);
}

// complete() is total: any index, any words, and a tree that breaks the
// engine's rules (here two options of one name) gives nothing.
TEST(Complete, AnyIndexAndAnyTree) {
  const kiv::cmdline::CommandDesc tree = kiv::cli::build_command_tree();
  const Words line = {"kiv", "live", "st"};
  for (const std::size_t index : {std::size_t{0}, std::size_t{3}, std::size_t{4}, std::size_t{1000}}) {
    EXPECT_EQ(kiv::cmdline::complete(tree, line, index), kiv::cmdline::Completion{}) << index;
  }
  EXPECT_EQ(kiv::cmdline::complete(tree, Words{}, 0), kiv::cmdline::Completion{});

  const kiv::cmdline::ArgDesc args[] = {
      {.id = "a", .value_name = "X", .long_name = "a", .kind = kiv::cmdline::ValueKind::Flag},
      {.id = "b", .value_name = "X", .long_name = "a", .kind = kiv::cmdline::ValueKind::Flag},
  };
  const kiv::cmdline::CommandDesc broken{.name = "broken", .args = args};
  ASSERT_FALSE(kiv::cmdline::validate(broken).empty());
  const Words flags = {"broken", "--b", "--"};
  EXPECT_EQ(kiv::cmdline::complete(broken, flags, 2), kiv::cmdline::Completion{});
}
}  // namespace
