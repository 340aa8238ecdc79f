// The engine on a small grammar of its own, and the rules it holds a tree to.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kiv/cli/root.hpp"
#include "kiv/cmdline/complete.hpp"
#include "kiv/cmdline/describe.hpp"
#include "kiv/cmdline/help.hpp"
#include "kiv/cmdline/matcher.hpp"
#include "kiv/cmdline/validate.hpp"

namespace {

using kiv::cmdline::ArgDesc;
using kiv::cmdline::CommandDesc;
using kiv::cmdline::ParseError;
using kiv::cmdline::ValueKind;

// Just "verbose" refers to this list, and "quiet" declares no conflict in return, so the conflict
// tests below depend on a relation stated from one side.
constexpr std::array<std::string_view, 1> conflict_with_quiet = {"quiet"};

// One argument of each shape the first tests need: a required positional, a flag with long and
// short names, a flag with a long name alone, and a number with a default. The default is written
// as text, "3", and read back as the number 3 once matched, so it has to convert to the declared
// kind.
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
// Both `tool` and `group` further down use this array, so a change to the copy command reaches the
// escaping tests as well.
constexpr std::array<CommandDesc, 1> tool_commands{{{.name = "copy", .help = "Copy a thing", .args = copy_args}}};
// The version given here is what "-V" prints. The name "tool" does not appear in that answer,
// because the program name comes from the first word of the line.
constexpr CommandDesc tool{.name = "tool", .help = "A tool", .version = "0.1", .subcommands = tool_commands};

// An empty string from `validate` means that no rule is broken; otherwise it is the text of a
// rule. Since it runs in a constant expression, a malformed tree here stops the build before a
// test can run.
static_assert(kiv::cmdline::validate(tool).empty());
// Holds the real program's own command tree to the same rules at compile time.
static_assert(kiv::cmdline::validate(kiv::cli::build_command_tree()).empty());

// Follows a line from its words to typed values. The root match gives the selected subcommand, and
// values are taken from that command's match by id and kind, not from the root.
TEST(Engine, MatchesAGrammarItKnowsNothingAbout) {
  const std::array<std::string_view, 4> argv = {"tool", "copy", "-v", "a"};
  kiv::cmdline::MatchResult match;
  // `match` returns an optional error, so an empty result is success. The assertion ends the test
  // on failure, which keeps the lines below from reading a match that was not made.
  ASSERT_FALSE(kiv::cmdline::match(tool, argv, match).has_value());
  const auto selected = match.root().subcommand();
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->name, "copy");
  EXPECT_EQ(selected->match->take("source", ValueKind::Text)->text, "a");
  EXPECT_EQ(selected->match->take("verbose", ValueKind::Flag)->number, 1U);
  // A flag that is absent from the line can still be taken and reads as 0, while "-v" reads as 1.
  EXPECT_EQ(selected->match->take("quiet", ValueKind::Flag)->number, 0U);
  // "--level" is not on the line, so this 3 comes from the declared default "3".
  EXPECT_EQ(selected->match->take("level", ValueKind::U32)->number, 3U);
}

// The two lines differ just in the order of their last two words. In one the declaring flag comes
// second and in the other first, so a check made only when the declaring flag is read, against
// what came before it, would miss one of them.
TEST(Engine, ConflictDeclaredOnOneSideHoldsInBothOrders) {
  for (const auto& argv : {std::array<std::string_view, 5>{"tool", "copy", "a", "--quiet", "-v"},
                           std::array<std::string_view, 5>{"tool", "copy", "a", "-v", "--quiet"}}) {
    kiv::cmdline::MatchResult match;
    const auto error = kiv::cmdline::match(tool, argv, match);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, kiv::cmdline::ParseErrorKind::ConflictingArguments);
    // The message puts the declaring argument first in both cases, whichever of the two was typed
    // first.
    EXPECT_EQ(error->message, "the argument '--verbose' cannot be used with '--quiet'");
  }
}

// The same, declared by the first argument of a command.
constexpr std::array<std::string_view, 1> conflict_with_safe = {"safe"};
// Here the declaring argument sits at index 0 of the array, where in `copy_args` it sat at index
// 1. This catches a lookup that confuses the first position with "none".
constexpr std::array<ArgDesc, 2> move_args{{
    {.id = "fast", .value_name = "FAST", .long_name = "fast", .kind = ValueKind::Flag, .conflicts = conflict_with_safe},
    {.id = "safe", .value_name = "SAFE", .long_name = "safe", .kind = ValueKind::Flag},
}};
// This command has no subcommands, so its options are matched at the root and the conflict is
// checked there.
constexpr CommandDesc mover{.name = "mover", .help = "Moves", .args = move_args};
static_assert(kiv::cmdline::validate(mover).empty());

TEST(Engine, ConflictDeclaredByTheFirstArgumentHolds) {
  // The declaring flag comes last, after the one it excludes.
  const std::array<std::string_view, 3> argv = {"mover", "--safe", "--fast"};
  kiv::cmdline::MatchResult match;
  const auto error = kiv::cmdline::match(mover, argv, match);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, kiv::cmdline::ParseErrorKind::ConflictingArguments);
  EXPECT_EQ(error->message, "the argument '--fast' cannot be used with '--safe'");
}

// The version text travels in the same optional as real failures, so a value there does not by
// itself mean that the line was wrong.
TEST(Engine, VersionUsesTheProgramName) {
  // The directory part is cut from the first word: "/bin/mytool" gives "mytool", and the version
  // "0.1" comes from the tree.
  const std::array<std::string_view, 2> argv = {"/bin/mytool", "-V"};
  kiv::cmdline::MatchResult match;
  const auto error = kiv::cmdline::match(tool, argv, match);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message, "mytool 0.1");
}

// A program name that a terminal would act on shows escaped, in every
// message that names it; the mark covers it whole.
constexpr std::array<ArgDesc, 1> dry_run{
    {{.id = "dry", .value_name = "DRY", .long_name = "dry", .kind = ValueKind::Flag}}};
// Because a subcommand is required, a line holding just "--dry" is read without complaint up to
// its end and then fails with a message that names the program. The version lets "-V" name it too.
constexpr CommandDesc group{
    .name = "group", .version = "0.2", .subcommand_required = true, .args = dry_run, .subcommands = tool_commands};

TEST(Engine, AProgramNameShowsEscaped) {
  for (const auto& [argv, message] : {
           std::pair{std::array<std::string_view, 2>{"/bin/k\x1b]0;t\x07", "--dry"},
                     "'k\\u{1b}]0;t\\u{7}' requires a subcommand but one was not provided"},
           std::pair{std::array<std::string_view, 2>{"k\r\xff", "-V"}, "k\\r\ufffd 0.2"},
       }) {
    kiv::cmdline::MatchResult match;
    const auto error = kiv::cmdline::match(group, argv, match);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message, message);
  }
  // No directory here, so the whole word is the name. The escape byte makes the name longer when
  // shown, which is what the check of the mark needs.
  const std::array<std::string_view, 2> argv = {"k\x1b[2J", "--dry"};
  kiv::cmdline::MatchResult match;
  const auto error = kiv::cmdline::match(group, argv, match);
  ASSERT_TRUE(error.has_value());
  // The mark's offset and size count within the finished message, not within the raw word. The
  // name is 5 bytes as typed but 10 once escaped, so a size taken from the raw word would cut the
  // marked part short.
  EXPECT_EQ(error->message.substr(error->mark.offset, error->mark.size), "k\\u{1b}[2J");
  // The usage line is a separate field and has to escape the name in the same way as the message.
  EXPECT_EQ(error->usage, "Usage: k\\u{1b}[2J [OPTIONS] <COMMAND>");
}

// A misspelt long option is answered with the long name meant; a short one
// is not, even when a long name is as near: "-t" is not "--to" misspelt.
constexpr std::array<ArgDesc, 1> to_arg{{{.id = "to", .value_name = "TO", .long_name = "to", .kind = ValueKind::Text}}};
// The option has no short name, so "-t" is unknown to this command and reaches the code that looks
// for a tip.
constexpr CommandDesc sender{.name = "send", .help = "Sends", .args = to_arg};

TEST(Engine, OnlyALongOptionIsAnsweredWithALongName) {
  // "--tp" is one letter away from "--to" and gets the tip; "-t" expects an empty one.
  for (const auto& [word, tip] : {std::pair{"--tp", "a similar argument exists: '--to'"}, std::pair{"-t", ""}}) {
    const std::array<std::string_view, 2> argv = {"send", word};
    kiv::cmdline::MatchResult match;
    const auto error = kiv::cmdline::match(sender, argv, match);
    ASSERT_TRUE(error.has_value());
    // Both words fail with the same kind of error, so the tip is the one thing that tells the two
    // cases apart.
    EXPECT_EQ(error->kind, kiv::cmdline::ParseErrorKind::UnexpectedArgument) << word;
    EXPECT_EQ(error->tip, tip) << word;
  }
}

// How an option word reads: its form, its name (the long name, or the one
// letter of a short option, whatever follows it), what is attached, and the
// option it names.
constexpr std::array<ArgDesc, 1> to_args{
    {{.id = "to", .value_name = "TO", .long_name = "to", .short_name = 't', .kind = ValueKind::Text}}};
// Like `sender`, but with the short name 't', so that "-t" now finds the option.
constexpr CommandDesc short_sender{.name = "send", .help = "Sends", .args = to_args};

TEST(Engine, AnOptionWordIsReadIntoItsParts) {
  // One word and the parts expected from it. `names_to` says whether the word should resolve to
  // the single option of `short_sender`.
  struct Row {
    std::string_view word;
    bool long_form;
    std::string_view name;
    std::optional<std::string_view> attached;
    bool names_to;
  };
  // A long word splits at its first '=', so "--to=a=b" keeps "a=b" as its value. A short word
  // takes one letter as its name and attaches the rest, dropping a leading '=': "-tx" and "-t=x"
  // both give "x". "--t" is neither the short option nor an abbreviation of "--to", and the
  // unknown "-mx" is still split into its parts.
  const Row rows[] = {
      {"--to", true, "to", std::nullopt, true},
      {"--to=a=b", true, "to", "a=b", true},
      {"--t", true, "t", std::nullopt, false},
      {"-t", false, "t", std::nullopt, true},
      {"-tx", false, "t", "x", true},
      {"-t=x", false, "t", "x", true},
      {"-mx", false, "m", "x", false},
  };
  for (const Row& row : rows) {
    const kiv::cmdline::OptionWord option = kiv::cmdline::read_option_word(short_sender, row.word);
    // The row's word is printed with a failed check, since the loop gives no other sign of which
    // row failed.
    EXPECT_EQ(option.long_form, row.long_form) << row.word;
    EXPECT_EQ(option.name, row.name) << row.word;
    EXPECT_EQ(option.attached, row.attached) << row.word;
    // Compares addresses, not contents: the option returned has to be the element inside the
    // tree's own argument array, not a copy of it.
    EXPECT_EQ(option.arg == &to_args[0], row.names_to) << row.word;
  }
}

// A record known by two aliases, as many as its grammar holds.
struct Remove {
  // The record carries its own grammar as a static constant, from which `describe` makes a command
  // description at compile time.
  static constexpr auto grammar = kiv::cmdline::grammar(
      {.name = "remove", .variant = "Remove", .help = "Remove a thing", .aliases = {"rm", "del"}});
};
// The described command is stored in a named array because a parent command refers to its
// subcommands as a range.
constexpr std::array<CommandDesc, 1> remove_commands{kiv::cmdline::describe<Remove>()};
constexpr CommandDesc remover{.name = "remover", .help = "Removes", .subcommands = remove_commands};

TEST(Describe, ARecordIsCalledByEachOfItsAliases) {
  // Compares count and order as well as the words, so an alias that is lost, repeated or left
  // blank would show here.
  EXPECT_EQ(std::vector<std::string_view>(remove_commands[0].aliases.begin(), remove_commands[0].aliases.end()),
            (std::vector<std::string_view>{"rm", "del"}));
  // The command's own name is tried along with its aliases, so that adding aliases cannot cost the
  // name itself.
  for (const std::string_view word : {"remove", "rm", "del"}) {
    const std::array<std::string_view, 2> argv = {"remover", word};
    kiv::cmdline::MatchResult match;
    EXPECT_FALSE(kiv::cmdline::match(remover, argv, match).has_value()) << word;
  }
}

// Trees that break one rule each.
constexpr std::array<ArgDesc, 2> flag_positional{{
    {.id = "a", .value_name = "A", .index = 1, .kind = ValueKind::Flag},
    {.id = "b", .value_name = "B", .index = 2},
}};
// Positionals are filled in order, so the required "b" could not be given without also giving the
// optional "a".
constexpr std::array<ArgDesc, 2> required_after_optional{{
    {.id = "a", .value_name = "A", .index = 1},
    {.id = "b", .value_name = "B", .index = 2, .required = true},
}};
// A list at index 1 could take the words meant for the positional at index 2.
constexpr std::array<ArgDesc, 2> list_not_last{{
    {.id = "a", .value_name = "A", .index = 1, .list = true},
    {.id = "b", .value_name = "B", .index = 2},
}};
// The default "x" is not a number, so it cannot be converted to the declared U64.
constexpr std::array<ArgDesc, 1> bad_default{{
    {.id = "n", .value_name = "N", .long_name = "n", .kind = ValueKind::U64, .has_default = true, .default_value = "x"},
}};
// The short name 'h' alone breaks the rule; the long name "host" is free to use.
constexpr std::array<ArgDesc, 1> reserved_short{{
    {.id = "h", .value_name = "H", .long_name = "host", .short_name = 'h'},
}};
constexpr std::array<std::string_view, 1> unknown_id = {"nothing"};
// Used twice in the table below: once for its conflict with an id that does not exist, and once
// under a group whose id is also "a". In the second use both rules are broken and the group's is
// the one expected, so the order in which `validate` checks them matters to that row.
constexpr std::array<ArgDesc, 1> bad_conflict{{
    {.id = "a", .value_name = "A", .long_name = "a", .kind = ValueKind::Flag, .conflicts = unknown_id},
}};
// The long names differ, so the shared id is the sole clash.
constexpr std::array<ArgDesc, 2> duplicate_ids{{
    {.id = "a", .value_name = "A", .long_name = "a", .kind = ValueKind::Flag},
    {.id = "a", .value_name = "A", .long_name = "b", .kind = ValueKind::Flag},
}};
// The same faults between two arguments after the first.
constexpr std::array<ArgDesc, 3> duplicate_ids_later{{
    {.id = "c", .value_name = "C", .long_name = "c", .kind = ValueKind::Flag},
    {.id = "a", .value_name = "A", .long_name = "a", .kind = ValueKind::Flag},
    {.id = "a", .value_name = "A", .long_name = "b", .kind = ValueKind::Flag},
}};
// The ids differ and the long name "a" is shared. The unrelated "c" in front puts the clashing
// pair at indexes 1 and 2, which a comparison against the first argument alone would miss.
constexpr std::array<ArgDesc, 3> same_long_names_later{{
    {.id = "c", .value_name = "C", .long_name = "c", .kind = ValueKind::Flag},
    {.id = "a", .value_name = "A", .long_name = "a", .kind = ValueKind::Flag},
    {.id = "b", .value_name = "B", .long_name = "a", .kind = ValueKind::Flag},
}};
// Ids and long names are all different here; the clash is the short name 's' at indexes 1 and 2.
constexpr std::array<ArgDesc, 3> same_short_names_later{{
    {.id = "c", .value_name = "C", .long_name = "c", .kind = ValueKind::Flag},
    {.id = "a", .value_name = "A", .long_name = "a", .short_name = 's', .kind = ValueKind::Flag},
    {.id = "b", .value_name = "B", .long_name = "b", .short_name = 's', .kind = ValueKind::Flag},
}};
constexpr std::array<ArgDesc, 1> global_positional{{{.id = "a", .value_name = "A", .index = 1, .global = true}}};
// Taking the rest of the line can yield several words, which an argument that is not a list has no
// room for.
constexpr std::array<ArgDesc, 1> rest_not_list{{{.id = "a", .value_name = "A", .index = 1, .takes_rest = true}}};
// It has a long name and no index, so it is an option, while a list that follows '--' has to be
// positional.
constexpr std::array<ArgDesc, 1> separated_option{
    {{.id = "a", .value_name = "A", .long_name = "a", .list = true, .after_separator = true}}};
// The optional "b" at index 1 comes before the separated list at index 2; that order alone is the
// fault.
constexpr std::array<ArgDesc, 2> separated_after_optional{{
    {.id = "b", .value_name = "B", .index = 1},
    {.id = "a", .value_name = "A", .index = 2, .list = true, .after_separator = true},
}};
// The two marks ask for different ways of reading '--', so one list may not carry both.
constexpr std::array<ArgDesc, 1> separated_rest{
    {{.id = "a", .value_name = "A", .index = 1, .list = true, .takes_rest = true, .after_separator = true}}};
// Serves as the upper half of two clashes: the id "repo" with `repo_below`, and the short name 'r'
// with `short_r_below`.
constexpr std::array<ArgDesc, 1> repo_global{{
    {.id = "repo", .value_name = "REPO", .long_name = "repo", .short_name = 'r', .global = true},
}};
// Shares just the id with the global option. The long name "where" is different, so the rule about
// ids is the one reported.
constexpr std::array<ArgDesc, 1> repo_below{{{.id = "repo", .value_name = "R", .long_name = "where"}}};
// Shares just the short name 'r' with the global option; its id and long name are different.
constexpr std::array<ArgDesc, 1> short_r_below{
    {{.id = "rate", .value_name = "RATE", .long_name = "rate", .short_name = 'r'}}};
constexpr std::array<CommandDesc, 1> id_clash_below{{{.name = "x", .args = repo_below}}};
constexpr std::array<CommandDesc, 1> deep_name_clash{{{.name = "y", .args = short_r_below}}};
// The clash lies two levels down, in t, then x, then y, with nothing wrong in x itself. A check
// that compared a command with its direct subcommands alone would not find it.
constexpr std::array<CommandDesc, 1> name_clash_below{{{.name = "x", .subcommands = deep_name_clash}}};
constexpr std::array<CommandDesc, 2> same_names{{{.name = "x"}, {.name = "x"}}};
constexpr std::array<std::string_view, 1> alias_y = {"y"};
constexpr std::array<std::string_view, 1> alias_x = {"x"};
// Two aliases clash here while the names x and z differ.
constexpr std::array<CommandDesc, 2> same_aliases{
    {{.name = "x", .aliases = alias_y}, {.name = "z", .aliases = alias_y}}};
// The alias "y" comes before the command named "y". With the next array, where the name comes
// first, this covers both orders of an alias clashing with a name.
constexpr std::array<CommandDesc, 2> alias_of_later_name{{{.name = "x", .aliases = alias_y}, {.name = "y"}}};
constexpr std::array<CommandDesc, 2> alias_of_earlier_name{{{.name = "x"}, {.name = "z", .aliases = alias_x}}};
constexpr std::array<CommandDesc, 1> reserved_help{{{.name = "help"}}};
constexpr std::array<std::string_view, 1> alias_help{"help"};
constexpr std::array<std::string_view, 1> alias_dashed{"-x"};
// The word "help" used as an alias is reported as a malformed alias, not with the message for a
// command named help.
constexpr std::array<CommandDesc, 1> reserved_alias{{{.name = "x", .aliases = alias_help}}};
// A word that begins with a dash reads as an option, so it could not select a command.
constexpr std::array<CommandDesc, 1> dashed_alias{{{.name = "x", .aliases = alias_dashed}}};

// A result matched into again keeps nothing of the last match.
TEST(Match, AReusedResultHoldsOnlyTheNewMatch) {
  // The same tree that is checked at compile time above, here built at run time.
  const CommandDesc tree = kiv::cli::build_command_tree();
  kiv::cmdline::MatchResult match;
  // The first match has to succeed and select a subcommand, or there would be nothing left over
  // for the second one to clear.
  const std::string_view send[] = {"kiv", "send", "t"};
  ASSERT_FALSE(kiv::cmdline::match(tree, send, match).has_value());
  ASSERT_TRUE(match.root().subcommand().has_value());
  const std::string_view bare[] = {"kiv"};
  const auto error = kiv::cmdline::match(tree, bare, match);
  ASSERT_TRUE(error.has_value());
  // The program's name alone is answered with help, which is returned as an error. The old
  // selection must therefore go even when the new match does not succeed.
  EXPECT_EQ(error->kind, kiv::cmdline::ParseErrorKind::HelpOnMissing);
  EXPECT_FALSE(match.root().subcommand().has_value());
  // A match that was never filled has an empty list of arguments and can still be asked for it.
  EXPECT_TRUE(kiv::cmdline::CommandMatch{}.args().empty());
}

// Five levels.
constexpr std::array<CommandDesc, 1> level5{{{.name = "e"}}};
// The chain is declared from the innermost command outwards, because each array refers to the one
// below it, which has to exist first.
constexpr std::array<CommandDesc, 1> level4{{{.name = "d", .subcommands = level5}}};
constexpr std::array<CommandDesc, 1> level3{{{.name = "c", .subcommands = level4}}};
constexpr std::array<CommandDesc, 1> level2{{{.name = "b", .subcommands = level3}}};

TEST(Validate, NamesTheRuleATreeBreaks) {
  // Each row pairs a root named "t" with the exact text expected for it. The comparison is on the
  // whole text, so rewording a rule in `validate` means changing it here too.
  const std::pair<CommandDesc, std::string_view> broken[] = {
      {{.name = "t", .args = flag_positional}, "a flag must be an option without default, list or required mark"},
      {{.name = "t", .args = required_after_optional}, "a required positional after an optional one"},
      {{.name = "t", .args = list_not_last}, "a list must be the last positional"},
      {{.name = "t", .args = bad_default}, "a default that does not convert"},
      {{.name = "t", .args = reserved_short}, "an option takes a name reserved for help or version"},
      {{.name = "t", .args = bad_conflict}, "a conflict names no other argument of the command"},
      {{.name = "t", .args = duplicate_ids}, "two arguments share an id"},
      {{.name = "t", .args = duplicate_ids_later}, "two arguments share an id"},
      {{.name = "t", .args = same_long_names_later}, "two options share a long name"},
      {{.name = "t", .args = same_short_names_later}, "two options share a short name"},
      {{.name = "t", .group = kiv::cmdline::ArgGroup{.id = "a", .members = {}}, .args = bad_conflict},
       "an argument id equals the group id"},
      {{.name = "t", .subcommands = same_names}, "two subcommands share a name or alias"},
      {{.name = "t", .subcommands = same_aliases}, "two subcommands share a name or alias"},
      {{.name = "t", .subcommands = alias_of_later_name}, "two subcommands share a name or alias"},
      {{.name = "t", .subcommands = alias_of_earlier_name}, "two subcommands share a name or alias"},
      {{.name = "t", .subcommands = reserved_help}, "the name help is reserved"},
      {{.name = "t", .subcommands = reserved_alias}, "a malformed alias"},
      {{.name = "t", .subcommands = dashed_alias}, "a malformed alias"},
      {{.name = "t", .args = global_positional}, "a global argument must be an option"},
      {{.name = "t", .args = rest_not_list}, "only a list takes the rest"},
      {{.name = "t", .args = separated_option}, "only a positional list comes after '--'"},
      {{.name = "t", .args = separated_rest}, "a list takes the rest or comes after '--', not both"},
      {{.name = "t", .args = separated_after_optional}, "a list given after '--' follows an optional positional"},
      {{.name = "t", .args = repo_global, .subcommands = id_clash_below},
       "an argument shares its id with one of a command above it"},
      {{.name = "t", .args = repo_global, .subcommands = name_clash_below},
       "an option takes the name of a global option above it"},
  };
  for (const auto& [tree, rule] : broken) EXPECT_EQ(kiv::cmdline::validate(tree), rule);
  // Adds the root "a" above b, c, d and e, which makes the five levels.
  const CommandDesc five_levels{.name = "a", .subcommands = level2};
  EXPECT_EQ(kiv::cmdline::validate(five_levels), "");  // any depth is fine
  // The `help` subcommand every tree answers to holds to the same rules.
  EXPECT_EQ(kiv::cmdline::validate(kiv::cmdline::help_subcommand), "");
}

// Trees built at run time, as a program that reads its grammar from elsewhere
// builds them: `options` options under the root, or a chain of `levels`
// commands, the root the first.
struct RuntimeTree {
  // A deque, because adding to its end leaves the earlier strings where they are. In a vector,
  // growth would move them, and views of short names held inside the string objects would be left
  // dangling.
  std::deque<std::string> names;
  // The root refers to this vector rather than copying it, so changes to its elements show in the
  // tree, but adding more elements could leave the root pointing at freed memory.
  std::vector<ArgDesc> args;
  // The root is at the front and the leaf at the back, with each command referring to its
  // neighbour. A copy of the whole struct would still refer to the original's elements; moving it
  // keeps them in place.
  std::deque<CommandDesc> chain;

  // With 3 options the names are opt0, opt1 and opt2, and each option's id is also its long name.
  static RuntimeTree with_options(std::size_t options) {
    RuntimeTree tree;
    for (std::size_t i = 0; i < options; ++i) {
      const std::string& name = tree.names.emplace_back("opt" + std::to_string(i));
      tree.args.push_back({.id = name, .value_name = "V", .long_name = name});
    }
    // The root is made after the loop, when the vector has reached its final size and its elements
    // no longer move.
    tree.chain.push_back({.name = "prog", .args = tree.args});
    return tree;
  }
  // Builds from the leaf upwards. For 4 levels it adds c3, then c2, then prog in front of leaf,
  // giving prog, c2, c3, leaf. The root is called "prog" for two levels or more.
  static RuntimeTree with_levels(std::size_t levels) {
    RuntimeTree tree;
    tree.chain.push_back({.name = "leaf"});
    for (std::size_t i = 1; i < levels; ++i) {
      const std::string& name = tree.names.emplace_back(i + 1 == levels ? "prog" : "c" + std::to_string(levels - i));
      // The current front becomes the sole subcommand of the new one. Its address is taken before
      // the insertion and stays good afterwards, since adding at the front of a deque does not
      // move the existing elements.
      tree.chain.push_front({.name = name, .subcommands = std::span(&tree.chain.front(), 1)});
    }
    return tree;
  }
  [[nodiscard]] const CommandDesc& root() const { return chain.front(); }
};

// The long options completion offers after `line` (the last word the one at
// the cursor).
std::vector<std::string> offered_options(const CommandDesc& root, const std::vector<std::string_view>& line) {
  std::vector<std::string> out;
  // The cursor is the index of the last word, so `line` must not be empty: with no words, the
  // subtraction would wrap round to a huge index.
  for (const auto& candidate : kiv::cmdline::complete(root, line, line.size() - 1).candidates) {
    // Keeps the options made by `with_options` and drops other candidates, so that the counts
    // below depend on the tree alone.
    if (candidate.value.starts_with("--opt")) out.push_back(candidate.value);
  }
  return out;
}

// Commands wider than a match holds in place are matched as any other: each
// value where it was given, relations between arguments far apart, lists
// given a value at a time, and completion.
TEST(Capacity, ACommandOfAnyWidthIsMatchedAsAnyOther) {
  // The widths sit on both sides of 16 and of 64, then go well past them. The test gives special
  // roles to the first option and to the last three, so a width has to be at least 4 for these to
  // be different options.
  for (const std::size_t width : std::vector<std::size_t>{16, 17, 63, 64, 65, 130, 300}) {
    SCOPED_TRACE(width);
    RuntimeTree tree = RuntimeTree::with_options(width);
    // The last conflicts with the first, the one before it is required, the
    // one before that given once per value.
    const std::array<std::string_view, 1> first{tree.args.front().id};
    // The root already refers to `args`, so these three changes take effect without building the
    // tree again. `first` is declared inside the loop body and lives as long as the tree that uses
    // it.
    tree.args[width - 1].conflicts = first;
    tree.args[width - 2].required = true;
    tree.args[width - 3].list = true;
    const std::string last = "--opt" + std::to_string(width - 1);
    const std::string required = "--opt" + std::to_string(width - 2);
    const std::string list = "--opt" + std::to_string(width - 3);

    // Every option but the last, the last declared first; the list twice.
    std::deque<std::string> words{"prog"};
    // The test comes before the decrement, so the body sees width - 2 down to 0 and the unsigned
    // index never wraps inside it. For a width of 16 that is 14 down to 0, which leaves out opt15,
    // the one that conflicts with opt0.
    for (std::size_t i = width - 1; i-- > 0;) {
      words.push_back("--opt" + std::to_string(i));
      words.push_back("v" + std::to_string(i));
    }
    // The list option comes a second time at the end of the line, far from its first value, so the
    // two have to be brought together.
    words.push_back(list);
    words.emplace_back("again");
    // The views are made once `words` is complete, and `words` outlives them.
    const std::vector<std::string_view> line(words.begin(), words.end());
    kiv::cmdline::MatchResult result;
    ASSERT_FALSE(kiv::cmdline::match(tree.root(), line, result));
    const auto args = result.root().args();
    // There is one entry for each declared argument, in the order of declaration, whether or not
    // the line gave it. That is why the line can be written backwards and the values still be
    // checked by index.
    ASSERT_EQ(args.size(), width);
    for (std::size_t i = 0; i + 1 < width; ++i) {
      ASSERT_TRUE(args[i].present) << i;
      // The list is skipped because its values are in `words`, not in `text`; they are checked
      // after the loop.
      if (i != width - 3) {
        EXPECT_EQ(args[i].text, "v" + std::to_string(i)) << i;
      }
    }
    EXPECT_FALSE(args[width - 1].present);
    ASSERT_EQ(args[width - 3].words.size(), 2U);
    EXPECT_EQ(args[width - 3].words[0], "v" + std::to_string(width - 3));
    EXPECT_EQ(args[width - 3].words[1], "again");

    // The required option is given too, so that the conflict is the one thing wrong with this
    // line.
    const std::vector<std::string_view> conflicting{"prog", "--opt0", "x", required, "y", last, "z"};
    const std::optional<ParseError> conflict = kiv::cmdline::match(tree.root(), conflicting, result);
    ASSERT_TRUE(conflict);
    EXPECT_EQ(conflict->kind, kiv::cmdline::ParseErrorKind::ConflictingArguments);
    EXPECT_EQ(conflict->message, "the argument '" + last + " <V>' cannot be used with '--opt0 <V>'");
    // Words are counted from the program name at 0, so the last option, the one that declares the
    // conflict, is word 5.
    EXPECT_EQ(conflict->word, 5U);

    // The last option is allowed without opt0, so what remains wrong is the missing required
    // option.
    const std::vector<std::string_view> missing{"prog", last, "z"};
    const std::optional<ParseError> unmet = kiv::cmdline::match(tree.root(), missing, result);
    ASSERT_TRUE(unmet);
    EXPECT_EQ(unmet->message, "the following required argument was not provided: " + required + " <V>");

    // Neither the option given nor the one it conflicts with is offered.
    const std::vector<std::string> offered = offered_options(tree.root(), {"prog", "--opt0", "x", "--"});
    // For a width of 16 this leaves 14: all but opt0, which was given, and opt15, which excludes
    // it.
    EXPECT_EQ(offered.size(), width - 2);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "--opt0"), 0);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), last), 0);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), required), 1);
  }
}

// Commands nested deeper than a match holds in place: selected, asked for
// help, failing at the deepest, and a result used again for a shorter line
// keeps nothing of the longer one.
TEST(Capacity, CommandsOfAnyDepthAreMatchedAsAnyOther) {
  // Every count is at least 2, which `with_levels` needs for the root to be called "prog".
  for (const std::size_t levels : std::vector<std::size_t>{4, 5, 8, 40}) {
    SCOPED_TRACE(levels);
    const RuntimeTree tree = RuntimeTree::with_levels(levels);
    std::vector<std::string_view> line;
    // Walks from the root to the leaf and collects the line that selects the deepest command. The
    // name is added before the check for subcommands, so the leaf is included and the loop ends
    // there.
    for (const CommandDesc* at = &tree.root();; at = &at->subcommands.front()) {
      line.push_back(at->name);
      if (!at->has_subcommands()) break;
    }
    ASSERT_EQ(line.size(), levels);
    kiv::cmdline::MatchResult result;
    ASSERT_FALSE(kiv::cmdline::match(tree.root(), line, result));
    // Starts at 1 because word 0 is the program, which is the root and not a selected subcommand.
    // Counting it in also makes the final value equal to the number of levels.
    std::size_t selected = 1;
    for (auto sub = result.root().subcommand(); sub; sub = sub->match->subcommand()) {
      EXPECT_EQ(sub->name, line[selected]);
      ++selected;
    }
    EXPECT_EQ(selected, levels);

    std::vector<std::string_view> asking = line;
    asking.emplace_back("--help");
    const std::optional<ParseError> help = kiv::cmdline::match(tree.root(), asking, result);
    ASSERT_TRUE(help);
    EXPECT_EQ(help->kind, kiv::cmdline::ParseErrorKind::HelpRequested);
    // The path in a help request leaves out the program, so 4 levels give c2, c3 and leaf.
    EXPECT_EQ(help->command.size(), levels - 1);
    EXPECT_EQ(help->command.back(), "leaf");

    std::vector<std::string_view> by_word{"prog", "help"};
    // Skips the program name, which is already there. For 4 levels the line is: prog help c2 c3
    // leaf.
    by_word.insert(by_word.end(), line.begin() + 1, line.end());
    const std::optional<ParseError> help_of = kiv::cmdline::match(tree.root(), by_word, result);
    ASSERT_TRUE(help_of);
    EXPECT_EQ(help_of->kind, kiv::cmdline::ParseErrorKind::HelpRequested);
    // Asking by the word help and asking by "--help" have to arrive at the same command path.
    EXPECT_EQ(help_of->command, help->command);

    std::vector<std::string_view> extra = line;
    extra.emplace_back("x");
    const std::optional<ParseError> unexpected = kiv::cmdline::match(tree.root(), extra, result);
    ASSERT_TRUE(unexpected);
    EXPECT_EQ(unexpected->kind, kiv::cmdline::ParseErrorKind::UnexpectedArgument);
    // The valid words take up indexes 0 to levels - 1, so the extra one is at index `levels`.
    EXPECT_EQ(unexpected->word, levels);

    // Fills the result to its full depth again, after the failures above, so that the shorter line
    // has something to clear.
    ASSERT_FALSE(kiv::cmdline::match(tree.root(), line, result));
    const std::vector<std::string_view> shorter{"prog"};
    // The program name alone is a valid line here, because these trees do not require a
    // subcommand.
    ASSERT_FALSE(kiv::cmdline::match(tree.root(), shorter, result));
    EXPECT_FALSE(result.root().subcommand());
    // Levels below the last one selected may still be asked for, and have to answer with no
    // arguments.
    for (std::size_t depth = 1; depth < levels; ++depth) EXPECT_TRUE(result.level(depth).args().empty()) << depth;
  }
}

// Lists that stop at options or take the rest, and options global to the
// commands under theirs, as a line gives them.
constexpr std::array<ArgDesc, 2> tree_root_args{{
    {.id = "repo", .value_name = "REPO", .long_name = "repo", .short_name = 'r', .global = true},
    {.id = "quiet", .value_name = "QUIET", .long_name = "quiet", .short_name = 'q', .kind = ValueKind::Flag},
}};
// A plain list beside an option: "--tag x" may stand between two paths without ending the list.
constexpr std::array<ArgDesc, 2> add_args{{
    {.id = "tag", .value_name = "TAG", .long_name = "tag", .short_name = 't'},
    {.id = "paths", .value_name = "PATH", .index = 1, .kind = ValueKind::Path, .required = true, .list = true},
}};
// A list that takes the rest: once its first word is read, what follows belongs to it, even a word
// that looks like the "--dry-run" declared here.
constexpr std::array<ArgDesc, 2> run_args{{
    {.id = "dry_run", .value_name = "DRY_RUN", .long_name = "dry-run", .kind = ValueKind::Flag},
    {.id = "command", .value_name = "COMMAND", .index = 1, .required = true, .list = true, .takes_rest = true},
}};
constexpr std::array<CommandDesc, 2> tree_commands{{
    {.name = "add", .args = add_args},
    {.name = "run", .args = run_args},
}};
// "repo" is global and "quiet" is not, so "-r" is accepted after a subcommand and "-q" is refused
// there.
constexpr CommandDesc tree{.name = "bk", .args = tree_root_args, .subcommands = tree_commands};
static_assert(kiv::cmdline::validate(tree).empty());

// What a match holds, every command on the path: "repo=/r quiet add tag=x paths=[a,b]".
std::string shown(kiv::cmdline::MatchResult& match) {
  std::string out;
  // Goes down the path of selected commands; the step is at the end of the body, where `level`
  // becomes null after the last command.
  for (kiv::cmdline::CommandMatch* level = &match.root(); level != nullptr;) {
    for (const kiv::cmdline::MatchedArg& arg : level->args()) {
      // A flag that is off is left out just like an argument that was not given, so the expected
      // texts name only what is set.
      if (!arg.present || (arg.kind == ValueKind::Flag && arg.number == 0)) continue;
      (out += out.empty() ? "" : " ") += arg.id;
      if (arg.list) {
        out += "=[";
        for (std::size_t i = 0; i < arg.words.size(); ++i) (out += i == 0 ? "" : ",") += arg.words[i];
        out += ']';
      } else if (arg.kind != ValueKind::Flag) {
        (out += '=') += arg.text;
      }
    }
    const auto selected = level->subcommand();
    if (selected) (out += out.empty() ? "" : " ") += selected->name;
    level = selected ? selected->match : nullptr;
  }
  return out;
}

TEST(Match, ListsAndGlobalOptionsTakeWhatTheyDeclare) {
  // For `add`, the first "--" is dropped and what follows it is taken as paths. For `run`, after
  // the first word "--" is kept as a value, while "--dry-run" before that word is still the flag.
  // A "--repo" given after `add` is shown at the root, where it is declared, and giving it both
  // above and below the subcommand counts as twice.
  const struct {
    std::vector<std::string_view> words;
    std::string matched;  // or the failure's message
  } cases[] = {
      {{"bk", "add", "a", "--tag", "x", "b"}, "add tag=x paths=[a,b]"},
      {{"bk", "add", "a", "b", "--", "-x", "--tag"}, "add paths=[a,b,-x,--tag]"},
      {{"bk", "add", "--", "a"}, "add paths=[a]"},
      {{"bk", "add", "a", "--bogus"}, "unexpected argument '--bogus' found"},
      {{"bk", "run", "ls", "-la", "--dry-run", "--", "x"}, "run command=[ls,-la,--dry-run,--,x]"},
      {{"bk", "run", "--dry-run", "ls"}, "run dry_run command=[ls]"},
      {{"bk", "-r", "/r", "-q", "add", "a"}, "repo=/r quiet add paths=[a]"},
      {{"bk", "add", "a", "--repo", "/r"}, "repo=/r add paths=[a]"},
      {{"bk", "add", "-r/r", "a"}, "repo=/r add paths=[a]"},
      {{"bk", "run", "x", "--repo", "/r"}, "run command=[x,--repo,/r]"},
      {{"bk", "--repo=/a", "add", "a", "-r", "/b"}, "the argument '--repo <REPO>' cannot be used multiple times"},
      {{"bk", "add", "a", "-q"}, "unexpected argument '-q' found"},
  };
  for (const auto& c : cases) {
    kiv::cmdline::MatchResult match;
    const auto failure = kiv::cmdline::match(tree, c.words, match);
    // One comparison covers both outcomes: the failure's message if there is one, otherwise the
    // values held. The word count printed on a failure helps to find the row.
    EXPECT_EQ(failure ? failure->message : shown(match), c.matched) << c.words.size();
  }
}

// Options given once per value, one also read from the environment when the
// line does not give it: the variable's value joins the values gathered
// without moving them.
constexpr std::array<ArgDesc, 3> label_args{{
    {.id = "label", .value_name = "LABEL", .long_name = "label", .short_name = 'l', .list = true},
    {.id = "mark", .value_name = "MARK", .long_name = "mark", .list = true, .env = "BK_MARK"},
    {.id = "paths", .value_name = "PATH", .index = 1, .kind = ValueKind::Path, .list = true},
}};
constexpr CommandDesc label_tree{.name = "tag", .args = label_args};
static_assert(kiv::cmdline::validate(label_tree).empty());

// Stands in for the process environment, so that the test does not depend on variables set where
// it runs. One name has a value and the others are unset.
class MarkSet final : public kiv::cmdline::Environment {
 public:
  // The view returned refers to a string literal, so it stays valid for as long as the program
  // runs.
  [[nodiscard]] std::optional<std::string_view> get(std::string_view name) const override {
    return name == "BK_MARK" ? std::optional<std::string_view>("m") : std::nullopt;
  }
};

TEST(Match, AListFromTheEnvironmentLeavesTheValuesGatheredInPlace) {
  // Three ways of attaching a value, "-l a", "--label=b" and "-lc", add to one list in the order
  // given. The first three rows leave out "--mark", so its list becomes [m]. The last row gives it
  // twice, with a label in between, and the variable is then not used: the list is [k,j].
  const struct {
    std::vector<std::string_view> words;
    std::string matched;
  } cases[] = {
      {{"tag", "-l", "a", "--label=b", "-lc", "p", "q"}, "label=[a,b,c] mark=[m] paths=[p,q]"},
      {{"tag", "-la", "p"}, "label=[a] mark=[m] paths=[p]"},
      {{"tag", "-l", "a", "p"}, "label=[a] mark=[m] paths=[p]"},
      {{"tag", "--mark", "k", "-l", "a", "--mark=j"}, "label=[a] mark=[k,j]"},
  };
  const MarkSet env;
  for (const auto& c : cases) {
    kiv::cmdline::MatchResult match;
    // The environment is passed as an argument of its own; the other tests leave it out.
    const auto failure = kiv::cmdline::match(label_tree, c.words, match, env);
    EXPECT_EQ(failure ? failure->message : shown(match), c.matched) << c.words.size();
  }
}

TEST(Help, ASubcommandListsTheGlobalOptionsAboveIt) {
  kiv::cmdline::MatchResult match;
  const std::string_view words[] = {"bk", "add", "--help"};
  const auto help = kiv::cmdline::match(tree, words, match);
  ASSERT_TRUE(help.has_value());
  // The option is declared on the root, yet it has to be listed in the help of `add`, because it
  // can be given there.
  EXPECT_NE(help->message.find("-r, --repo <REPO>"), std::string::npos) << help->message;
  // "quiet" belongs to the root alone and would be refused after `add`, so its help must not offer
  // it.
  EXPECT_EQ(help->message.find("--quiet"), std::string::npos) << help->message;
}

}  // namespace
