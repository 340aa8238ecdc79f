// The engine on a small grammar of its own, and the rules it holds a tree to.
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "kiv/cli/engine/help.hpp"
#include "kiv/cli/engine/matcher.hpp"
#include "kiv/cli/engine/validate.hpp"
#include "kiv/cli/root.hpp"

namespace {

using kiv::cmdline::ArgDesc;
using kiv::cmdline::CommandDesc;
using kiv::cmdline::ValueKind;

constexpr std::array<std::string_view, 1> conflict_with_quiet = {"quiet"};

constexpr std::array<ArgDesc, 4> copy_args{{
    {.id = "source", .value_name = "SOURCE", .index = 1, .required = true},
    {.id = "verbose",
     .value_name = "VERBOSE",
     .long_name = "verbose",
     .short_name = 'v',
     .kind = ValueKind::Flag,
     .conflicts = conflict_with_quiet},
    {.id = "quiet", .value_name = "QUIET", .long_name = "quiet", .kind = ValueKind::Flag},
    {.id = "level",
     .value_name = "LEVEL",
     .long_name = "level",
     .kind = ValueKind::U32,
     .has_default = true,
     .default_value = "3"},
}};
constexpr std::array<CommandDesc, 1> tool_commands{{{.name = "copy", .help = "Copy a thing", .args = copy_args}}};
constexpr CommandDesc tool{.name = "tool", .help = "A tool", .version = "0.1", .subcommands = tool_commands};

static_assert(kiv::cmdline::validate(tool).empty());
static_assert(kiv::cmdline::validate(kiv::cli::build_command_tree()).empty());

TEST(Engine, MatchesAGrammarItKnowsNothingAbout) {
  const std::array<std::string_view, 4> argv = {"tool", "copy", "-v", "a"};
  kiv::cmdline::MatchResult match;
  ASSERT_FALSE(kiv::cmdline::match(tool, argv, match).has_value());
  const auto selected = match.root().subcommand();
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->name, "copy");
  EXPECT_EQ(selected->match->take("source", ValueKind::Text)->text, "a");
  EXPECT_EQ(selected->match->take("verbose", ValueKind::Flag)->number, 1U);
  EXPECT_EQ(selected->match->take("quiet", ValueKind::Flag)->number, 0U);
  EXPECT_EQ(selected->match->take("level", ValueKind::U32)->number, 3U);
}

TEST(Engine, ConflictDeclaredOnOneSideHoldsInBothOrders) {
  for (const auto& argv : {std::array<std::string_view, 5>{"tool", "copy", "a", "--quiet", "-v"},
                           std::array<std::string_view, 5>{"tool", "copy", "a", "-v", "--quiet"}}) {
    kiv::cmdline::MatchResult match;
    const auto error = kiv::cmdline::match(tool, argv, match);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, kiv::cmdline::ParseErrorKind::ConflictingArguments);
    EXPECT_EQ(error->message, "the argument '--verbose' cannot be used with '--quiet'");
  }
}

TEST(Engine, VersionUsesTheProgramName) {
  const std::array<std::string_view, 2> argv = {"/bin/mytool", "-V"};
  kiv::cmdline::MatchResult match;
  const auto error = kiv::cmdline::match(tool, argv, match);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message, "mytool 0.1");
}

// Trees that break one rule each.
constexpr std::array<ArgDesc, 2> flag_positional{{
    {.id = "a", .value_name = "A", .index = 1, .kind = ValueKind::Flag},
    {.id = "b", .value_name = "B", .index = 2},
}};
constexpr std::array<ArgDesc, 2> required_after_optional{{
    {.id = "a", .value_name = "A", .index = 1},
    {.id = "b", .value_name = "B", .index = 2, .required = true},
}};
constexpr std::array<ArgDesc, 2> list_not_last{{
    {.id = "a", .value_name = "A", .index = 1, .list = true},
    {.id = "b", .value_name = "B", .index = 2},
}};
constexpr std::array<ArgDesc, 1> bad_default{{
    {.id = "n", .value_name = "N", .long_name = "n", .kind = ValueKind::U64, .has_default = true, .default_value = "x"},
}};
constexpr std::array<ArgDesc, 1> reserved_short{{
    {.id = "h", .value_name = "H", .long_name = "host", .short_name = 'h'},
}};
constexpr std::array<std::string_view, 1> unknown_id = {"nothing"};
constexpr std::array<ArgDesc, 1> bad_conflict{{
    {.id = "a", .value_name = "A", .long_name = "a", .kind = ValueKind::Flag, .conflicts = unknown_id},
}};
constexpr std::array<ArgDesc, 2> duplicate_ids{{
    {.id = "a", .value_name = "A", .long_name = "a", .kind = ValueKind::Flag},
    {.id = "a", .value_name = "A", .long_name = "b", .kind = ValueKind::Flag},
}};
constexpr std::array<CommandDesc, 2> same_names{{{.name = "x"}, {.name = "x"}}};
constexpr std::array<CommandDesc, 1> reserved_help{{{.name = "help"}}};

TEST(Validate, RefusesTreesThatBreakARule) {
  const CommandDesc broken[] = {
      {.name = "t", .args = flag_positional},
      {.name = "t", .args = required_after_optional},
      {.name = "t", .args = list_not_last},
      {.name = "t", .args = bad_default},
      {.name = "t", .args = reserved_short},
      {.name = "t", .args = bad_conflict},
      {.name = "t", .args = duplicate_ids},
      {.name = "t", .group = kiv::cmdline::ArgGroup{.id = "a", .members = {}}, .args = bad_conflict},
      {.name = "t", .subcommands = same_names},
      {.name = "t", .subcommands = reserved_help},
  };
  for (const CommandDesc& tree : broken) EXPECT_FALSE(kiv::cmdline::validate(tree).empty());
}

}  // namespace
