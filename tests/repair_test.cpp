// The command line that was meant: subcommands given at the wrong level of
// the tree, near names, and the corrected argument vector a failure carries.
#include "cmdline/engine/repair.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/cli/command_line.hpp"
#include "kiv/cli/root.hpp"
#include "kiv/cmdline/matcher.hpp"
#include "kiv/cmdline/validate.hpp"
#include "parse_support.hpp"
#include "value_generator.hpp"

namespace {

using kiv::cmdline::ArgDesc;
using kiv::cmdline::CommandDesc;
using kiv::cmdline::ParseErrorKind;
using Words = std::vector<std::string>;

// A tree of its own: two groups that both have a `get`, one group inside
// another, a top-level command and a hidden group.
constexpr std::array<ArgDesc, 1> item_required{{{.id = "item", .value_name = "ITEM", .index = 1, .required = true}}};
constexpr std::array<ArgDesc, 1> item_optional{{{.id = "item", .value_name = "ITEM", .index = 1}}};
constexpr std::array<CommandDesc, 1> inner_commands{{{.name = "zap", .help = "Zap", .args = item_optional}}};
constexpr std::array<CommandDesc, 2> alpha_commands{{
    {.name = "get", .help = "Get one", .args = item_required},
    {.name = "inner", .help = "A group inside a group", .subcommand_required = true, .subcommands = inner_commands},
}};
constexpr std::array<CommandDesc, 2> beta_commands{{
    {.name = "get", .help = "Get any", .args = item_optional},
    {.name = "wipe", .help = "Wipe", .args = item_optional},
}};
constexpr std::array<CommandDesc, 1> secret_commands{{{.name = "reveal", .help = "Reveal"}}};
constexpr std::array<CommandDesc, 4> tool_commands{{
    {.name = "alpha", .help = "Alpha", .subcommand_required = true, .subcommands = alpha_commands},
    {.name = "beta", .help = "Beta", .subcommand_required = true, .subcommands = beta_commands},
    {.name = "show", .help = "Show", .args = item_optional},
    {.name = "secret", .help = "Secret", .hidden = true, .subcommands = secret_commands},
}};
constexpr CommandDesc tool{.name = "tool", .help = "A tool", .subcommands = tool_commands};
static_assert(kiv::cmdline::validate(tool).empty());

struct Row {
  Words argv;
  std::string tip;
  Words corrected;  // empty: none
};

TEST(Repair, AnyTreeAnyDepth) {
  const Row rows[] = {
      // Under a group inside a group, from the root: both group words go in.
      {{"tool", "zap", "x"},
       "'zap' is a subcommand of 'tool alpha inner': 'tool alpha inner zap'",
       {"tool", "alpha", "inner", "zap", "x"}},
      // Under a sibling group.
      {{"tool", "alpha", "wipe"}, "'wipe' is a subcommand of 'tool beta': 'tool beta wipe'", {"tool", "beta", "wipe"}},
      // At a higher level: both group words go out.
      {{"tool", "alpha", "inner", "show", "x"}, "'show' is a top-level subcommand: 'tool show'", {"tool", "show", "x"}},
      // Several: the one whose line parses first, then the nearest.
      {{"tool", "get"},
       "'get' is a subcommand of several commands: 'tool beta get', 'tool alpha get'",
       {"tool", "beta", "get"}},
      {{"tool", "get", "x"},
       "'get' is a subcommand of several commands: 'tool alpha get', 'tool beta get'",
       {"tool", "alpha", "get", "x"}},
      {{"tool", "alpha", "inner", "get", "x"},
       "'get' is a subcommand of several commands: 'tool alpha get', 'tool beta get'",
       {"tool", "alpha", "get", "x"}},
      // Misspelt and at the wrong level.
      {{"tool", "beta", "zpa"},
       "a similar subcommand exists: 'tool alpha inner zap'",
       {"tool", "alpha", "inner", "zap"}},
      {{"tool", "gte", "x"},
       "similar subcommands exist: 'tool alpha get', 'tool beta get'",
       {"tool", "alpha", "get", "x"}},
      // Never the commands on the way to the word.
      {{"tool", "alpha", "alpah"}, "", {}},
      // Through `help`.
      {{"tool", "help", "zap"},
       "'zap' is a subcommand of 'tool alpha inner': 'tool alpha inner zap'",
       {"tool", "help", "alpha", "inner", "zap"}},
      // A tip, but the line it gives does not parse: no corrected line.
      {{"tool", "alpha", "show", "x", "y"}, "'show' is a top-level subcommand: 'tool show'", {}},
      // Hidden commands are never proposed.
      {{"tool", "reveal"}, "", {}},
      {{"tool", "alpha", "secret"}, "", {}},
  };
  for (const Row& row : rows) {
    const std::vector<std::string_view> argv(row.argv.begin(), row.argv.end());
    kiv::cmdline::MatchResult match;
    const auto error = kiv::cmdline::match(tool, argv, match);
    ASSERT_TRUE(error.has_value()) << kiv::testing_support::joined(argv);
    EXPECT_EQ(error->kind, ParseErrorKind::UnknownSubcommand) << kiv::testing_support::joined(argv);
    EXPECT_EQ(error->tip, row.tip) << kiv::testing_support::joined(argv);
    EXPECT_EQ(error->corrected, row.corrected) << kiv::testing_support::joined(argv);
  }
}

// The nearest of several first, whatever their order in the tree: a cousin
// (one group word changed) before a command under another top-level group
// (both changed).
TEST(Repair, TheNearestFirst) {
  static constexpr std::array<CommandDesc, 1> x{{{.name = "x", .help = "X"}}};
  static constexpr std::array<CommandDesc, 1> y{{{.name = "y", .help = "Y"}}};
  static constexpr std::array<CommandDesc, 2> a_commands{{
      {.name = "b", .help = "B", .subcommand_required = true, .subcommands = y},
      {.name = "d", .help = "D", .subcommand_required = true, .subcommands = x},
  }};
  static constexpr std::array<CommandDesc, 2> top{{
      {.name = "c", .help = "C", .subcommand_required = true, .subcommands = x},
      {.name = "a", .help = "A", .subcommand_required = true, .subcommands = a_commands},
  }};
  static constexpr CommandDesc t{.name = "t", .help = "T", .subcommands = top};
  static_assert(kiv::cmdline::validate(t).empty());
  const std::string_view argv[] = {"t", "a", "b", "x"};
  kiv::cmdline::MatchResult match;
  const auto error = kiv::cmdline::match(t, argv, match);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->tip, "'x' is a subcommand of several commands: 't a d x', 't c x'");
  EXPECT_EQ(error->corrected, (Words{"t", "a", "d", "x"}));
}

TEST(Repair, KivCommandsAtTheWrongLevel) {
  const Row rows[] = {
      {{"start", "x"}, "'start' is a subcommand of 'kiv live': 'kiv live start'", {"kiv", "live", "start", "x"}},
      {{"start", "--period", "600", "w"},
       "'start' is a subcommand of 'kiv live': 'kiv live start'",
       {"kiv", "live", "start", "--period", "600", "w"}},
      {{"context-save", "me"},
       "'context-save' is a subcommand of 'kiv live': 'kiv live context-save'",
       {"kiv", "live", "context-save", "me"}},
      {{"live", "poll", "x", "--timeout=5"},
       "'poll' is a top-level subcommand: 'kiv poll'",
       {"kiv", "poll", "x", "--timeout=5"}},
      {{"live", "send", "--deferred", "t"},
       "'send' is a top-level subcommand: 'kiv send'",
       {"kiv", "send", "--deferred", "t"}},
      {{"help", "revive"},
       "'revive' is a subcommand of 'kiv live': 'kiv live revive'",
       {"kiv", "help", "live", "revive"}},
      {{"live", "help", "poll"}, "'poll' is a top-level subcommand: 'kiv poll'", {"kiv", "help", "poll"}},
      // Misspelt as well.
      {{"strt", "x"}, "a similar subcommand exists: 'kiv live start'", {"kiv", "live", "start", "x"}},
      {{"live", "sned", "t", "me"}, "a similar subcommand exists: 'kiv send'", {"kiv", "send", "t", "me"}},
      // Misspelt where it stands: the tip of old, and the line it gives.
      {{"sned", "x"}, "a similar subcommand exists: 'send'", {"kiv", "send", "x"}},
      {{"live", "strat", "x"}, "a similar subcommand exists: 'start'", {"kiv", "live", "start", "x"}},
      {{"poll", "x", "--timout=5"}, "a similar argument exists: '--timeout'", {"kiv", "poll", "x", "--timeout=5"}},
      {{"poll", "x", "--timout", "5"},
       "a similar argument exists: '--timeout'",
       {"kiv", "poll", "x", "--timeout", "5"}},
      {{"--verison"}, "a similar argument exists: '--version'", {"kiv", "--version"}},
      // The line the tip gives lacks an argument: a tip, no corrected line.
      {{"live", "poll"}, "'poll' is a top-level subcommand: 'kiv poll'", {}},
      // Hidden commands and aliases are never proposed.
      {{"live", "stash", "x"}, "", {}},
      {{"live", "deliver", "x"}, "", {}},
  };
  for (const Row& row : rows) {
    const std::vector<std::string_view> words(row.argv.begin(), row.argv.end());
    const auto result = kiv::testing_support::parse(words);
    ASSERT_FALSE(result) << kiv::testing_support::joined(words);
    const kiv::cli::ParseError& error = result.error();
    EXPECT_EQ(error.tip, row.tip) << kiv::testing_support::joined(words);
    EXPECT_EQ(error.corrected, row.corrected) << kiv::testing_support::joined(words);
  }
}

// The kind and the first line stay; the tip and the corrected line are data
// beside them.
TEST(Repair, KindAndMessageStay) {
  const auto result = kiv::testing_support::parse({"live", "poll", "x"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ParseErrorKind::UnknownSubcommand);
  EXPECT_EQ(result.error().message, "unrecognized subcommand 'poll'");
  EXPECT_EQ(result.error().command, Words{"live"});
  EXPECT_EQ(result.error().word, 2U);
  EXPECT_EQ(result.error().suggestion, "kiv poll");
}

// One fault put into a valid command line.
enum class Fault : std::uint8_t { NameTypo, OptionTypo, WrongLevel, WrongLevelTypo };

struct Tally {
  std::string_view family;
  std::size_t broken = 0;     // lines that fail to parse once the fault is in
  std::size_t left_out = 0;   // lines the fault turns into those of another command
  std::size_t named = 0;      // the tip's first proposal is what was meant
  std::size_t corrected = 0;  // the corrected line parses to the command of the original line
};

class FaultMaker {
 public:
  explicit FaultMaker(std::uint64_t seed) : rng_(seed) {}

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  // One letter inserted, deleted or replaced, or two adjacent ones swapped.
  std::string typo(std::string_view word) {
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz";
    for (;;) {
      std::string out(word);
      const char letter = letters[below(letters.size())];
      switch (below(4)) {
        case 0: out.insert(below(out.size() + 1), 1, letter); break;
        case 1: out.erase(below(out.size()), 1); break;
        case 2: out[below(out.size())] = letter; break;
        default:
          if (out.size() >= 2) {
            const std::size_t i = below(out.size() - 1);
            std::swap(out[i], out[i + 1]);
          }
      }
      if (out != word && !out.empty()) return out;
    }
  }

 private:
  std::mt19937_64 rng_;
};

std::string shown(const Words& words) {
  std::string out;
  for (const std::string& word : words) (out += out.empty() ? "" : " ") += kiv::cli::render_value(word);
  return out;
}

kiv::cli::ParseResult parse_words(const Words& words) {
  const std::vector<std::string_view> argv(words.begin(), words.end());
  return kiv::cli::parse_command_line(argv);
}

// Valid lines of every visible command (options as --name=value or, now and
// then, as --name value), each broken by one fault of each family that
// applies: the corrected line a failure carries always parses, and where the
// tip names what was meant, it is the original line.
TEST(Repair, OneFaultInGeneratedLines) {
  const CommandDesc tree = kiv::cli::build_command_tree();
  kiv::testing_support::ValueGenerator generate(20260211);
  FaultMaker faults(7);
  std::array<Tally, 4> tallies{{{"typo in a subcommand name"},
                                {"typo in a long option"},
                                {"subcommand at the wrong level"},
                                {"misspelt subcommand at the wrong level"}}};
  const CommandDesc& live = *kiv::cmdline::find_subcommand(tree, "live");
  for (int i = 0; i < 6000; ++i) {
    const kiv::cli::Commands command = generate.command();
    Words line = kiv::cli::to_command_line(command);
    const std::size_t path_end = line[1] == "live" ? 3 : 2;
    const std::vector<std::string> names(line.begin() + 1, line.begin() + static_cast<std::ptrdiff_t>(path_end));
    if (names.size() == 2 && kiv::cmdline::find_command(tree, std::span(names).first(1))->hidden) continue;
    if (kiv::cmdline::find_command(tree, names)->hidden) continue;
    std::vector<std::size_t> options;
    for (std::size_t at = path_end; at < line.size() && line[at] != "--"; ++at) {
      if (!line[at].starts_with("--")) continue;
      const std::size_t eq = line[at].find('=');
      if (eq != std::string::npos && faults.below(2) == 0 && eq + 1 < line[at].size() &&
          !kiv::cmdline::is_option_word(line[at].substr(eq + 1))) {
        line.insert(line.begin() + static_cast<std::ptrdiff_t>(at) + 1, line[at].substr(eq + 1));
        line[at].resize(eq);
        options.push_back(at++);
      } else {
        options.push_back(at);
      }
    }
    const auto original = parse_words(line);
    ASSERT_TRUE(original && *original->command == command) << shown(line);

    for (const Fault fault : {Fault::NameTypo, Fault::OptionTypo, Fault::WrongLevel, Fault::WrongLevelTypo}) {
      Words broken = line;
      std::string meant;
      const std::string& leaf = names.back();
      switch (fault) {
        case Fault::NameTypo: {
          const std::size_t at = 1 + faults.below(names.size());
          meant = broken[at];
          broken[at] = faults.typo(broken[at]);
          break;
        }
        case Fault::OptionTypo: {
          if (options.empty()) continue;
          std::string& word = broken[options[faults.below(options.size())]];
          const std::size_t end = std::min(word.find('='), word.size());
          meant = word.substr(0, end);
          word = "--" + faults.typo(word.substr(2, end - 2)) + word.substr(end);
          break;
        }
        case Fault::WrongLevel:
        case Fault::WrongLevelTypo:
          if (names.size() == 1 && leaf == "live") continue;
          // Moved onto a command of the same name (`live stop`, `stop`): that
          // command's line, or a misspelling of it.
          if (kiv::cmdline::find_subcommand(names.size() == 2 ? tree : live, leaf) != nullptr) {
            ++tallies[static_cast<std::size_t>(fault)].left_out;
            continue;
          }
          meant = "kiv " + (names.size() == 2 ? "live " + leaf : leaf);
          if (names.size() == 2) {
            broken.erase(broken.begin() + 1);
          } else {
            broken.insert(broken.begin() + 1, "live");
          }
          if (fault == Fault::WrongLevelTypo) broken[names.size() == 2 ? 1 : 2] = faults.typo(leaf);
          break;
      }
      Tally& tally = tallies[static_cast<std::size_t>(fault)];
      const auto result = parse_words(broken);
      if (result || kiv::cmdline::is_request(result.error().kind)) {
        ++tally.left_out;
        continue;
      }
      ++tally.broken;
      const kiv::cli::ParseError& error = result.error();
      if (!error.corrected.empty()) {
        const auto corrected = parse_words(error.corrected);
        ASSERT_TRUE(corrected || kiv::cmdline::is_request(corrected.error().kind)) << shown(broken) << "\n"
                                                                                   << error.tip;
        if (corrected && *corrected->command == command) ++tally.corrected;
      }
      if (error.suggestion == meant) {
        ++tally.named;
        EXPECT_EQ(error.corrected, line) << shown(broken) << "\n" << error.tip;
      }
    }
  }
  for (const Tally& tally : tallies) {
    ASSERT_GT(tally.broken, 0U) << tally.family;
    const auto percent = [&](std::size_t n) {
      return 100.0 * static_cast<double>(n) / static_cast<double>(tally.broken);
    };
    std::cout << std::fixed << std::setprecision(1) << "[ figures  ] " << tally.family << ": " << tally.broken
              << " lines broken (" << tally.left_out
              << " left out: another command's); the tip names what was meant in " << percent(tally.named)
              << "%, the corrected line parses to the original command in " << percent(tally.corrected) << "%\n";
    // What callers are promised: nearly every such fault is named, and its
    // corrected line is the one that was meant.
    EXPECT_GE(percent(tally.named), 95.0) << tally.family;
    EXPECT_GE(percent(tally.corrected), 95.0) << tally.family;
  }
}

}  // namespace
