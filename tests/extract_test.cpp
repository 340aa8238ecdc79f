// Extraction fed match results of another origin than the parser.
#include <gtest/gtest.h>

#include <stdexcept>

#include "kiv/cli/parse.hpp"
#include "kiv/cli/render_command.hpp"
#include "kiv/cli/root.hpp"
#include "kiv/cmdline/match.hpp"

namespace {

using kiv::cli::ParseErrorKind;
using kiv::cmdline::CommandMatch;
using kiv::cmdline::MatchResult;
using kiv::cmdline::ValueKind;

// An empty result is a success for extract_cli, which leaves the command absent; extract_command,
// given the same empty result further down, fails with NoSubcommand.
TEST(Extract, NoSelectedSubcommandLeavesTheCommandAbsent) {
  MatchResult match;
  const auto cli = kiv::cli::extract_cli(match.root());
  ASSERT_TRUE(cli);
  EXPECT_FALSE(cli.value().command.has_value());
}

TEST(Extract, AnAliasIsNoTopLevelName) {
  EXPECT_TRUE(kiv::cli::is_top_level_name("send"));
  EXPECT_TRUE(kiv::cli::is_top_level_name("_echo-commune"));
  EXPECT_FALSE(kiv::cli::is_top_level_name("deliver"));
  EXPECT_FALSE(kiv::cli::is_top_level_name("help"));
  MatchResult match;
  // The alias is selected by hand here. extract_cli answers a name that is_top_level_name refuses
  // with an absent command, not with an error.
  match.root().select("deliver", match.level(1));
  const auto cli = kiv::cli::extract_cli(match.root());
  ASSERT_TRUE(cli);
  EXPECT_FALSE(cli.value().command.has_value());
}

TEST(Extract, NoSubcommandFails) {
  MatchResult match;
  const auto command = kiv::cli::extract_command(match.root());
  ASSERT_FALSE(command);
  EXPECT_EQ(command.error().kind, ParseErrorKind::NoSubcommand);
  EXPECT_EQ(command.error().message, "a subcommand is required but one was not provided");
}

TEST(Extract, UnknownNameFailsAtEitherLevel) {
  MatchResult match;
  match.root().select("bogus", match.level(1));
  // This goes through extract_command because extract_cli would take an unknown top-level name for
  // no command at all, as with "deliver" above.
  const auto command = kiv::cli::extract_command(match.root());
  ASSERT_FALSE(command);
  EXPECT_EQ(command.error().kind, ParseErrorKind::UnknownSubcommand);
  EXPECT_EQ(command.error().message, "the subcommand 'bogus' wasn't recognized");

  MatchResult live;
  live.root().select("live", live.level(1));
  // "whoami" is a command of the root but not of live, so this also shows that a nested name is
  // looked up among live's own subcommands. Once "live" is known, extract_cli passes the nested
  // error on.
  live.level(1).select("whoami", live.level(2));
  const auto nested = kiv::cli::extract_cli(live.root());
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error().kind, ParseErrorKind::UnknownSubcommand);
  EXPECT_EQ(nested.error().message, "the subcommand 'whoami' wasn't recognized");
}

// The leniency of extract_cli ends at the root: a missing name below live is an error there too.
TEST(Extract, LiveWithoutSubcommandFails) {
  MatchResult match;
  match.root().select("live", match.level(1));
  const auto cli = kiv::cli::extract_cli(match.root());
  ASSERT_FALSE(cli);
  EXPECT_EQ(cli.error().kind, ParseErrorKind::NoSubcommand);
}

TEST(Extract, FirstFieldWithoutValueFails) {
  MatchResult match;
  match.root().select("send", match.level(1));
  CommandMatch& send = match.level(1);
  send.add("target", ValueKind::Text);  // present nowhere: no value
  const auto command = kiv::cli::extract_command(match.root());
  ASSERT_FALSE(command);
  EXPECT_EQ(command.error().kind, ParseErrorKind::MissingArgument);
  // The message names the bare id given to add, not the <TARGET> form of the usage line.
  EXPECT_EQ(command.error().message, "the following required argument was not provided: target");
}

// Nothing is added for "fix", and extraction does not read that as false: even a flag that is off
// needs a value in the match result.
TEST(Extract, FlagWithoutValueFails) {
  MatchResult match;
  match.root().select("doctor", match.level(1));
  const auto command = kiv::cli::extract_command(match.root());
  ASSERT_FALSE(command);
  EXPECT_EQ(command.error().message, "the following required argument was not provided: fix");
}

TEST(Extract, OptionalsAndListsWithoutValueAreAbsentOrEmpty) {
  MatchResult match;
  match.root().select("new-alarm", match.level(1));
  CommandMatch& alarm = match.level(1);
  // Each entry is filled in before the next add, so no reference has to stay valid across a later
  // one.
  auto& self_id = alarm.add("self_id", ValueKind::Text);
  self_id.present = true;
  self_id.text = "me";
  auto& time_spec = alarm.add("time_spec", ValueKind::Text);
  time_spec.present = true;
  time_spec.text = "5m";
  const auto command = kiv::cli::extract_command(match.root());
  ASSERT_TRUE(command) << command.error();
  EXPECT_EQ(kiv::cli::render_command(command.value()),
            R"(NewAlarm { self_id: "me", time_spec: "5m", message_file: None, message: [] })");
}

// A match whose arguments stand in another order than the record's fields
// (a descriptor written by hand): each field still finds its own.
TEST(Extract, ArgumentsInAnotherOrderThanTheFieldsFindTheirFields) {
  MatchResult match;
  match.root().select("new-alarm", match.level(1));
  CommandMatch& alarm = match.level(1);
  auto& time_spec = alarm.add("time_spec", ValueKind::Text);
  time_spec.present = true;
  time_spec.text = "5m";
  auto& self_id = alarm.add("self_id", ValueKind::Text);
  self_id.present = true;
  self_id.text = "me";
  const auto command = kiv::cli::extract_command(match.root());
  ASSERT_TRUE(command) << command.error();
  EXPECT_EQ(kiv::cli::render_command(command.value()),
            R"(NewAlarm { self_id: "me", time_spec: "5m", message_file: None, message: [] })");
}

// take empties the entry: the second call has the same id and kind and still finds nothing, so a
// value can be read only once.
TEST(Extract, ATakenValueIsGone) {
  MatchResult match;
  auto& id = match.root().add("id", ValueKind::Text);
  id.present = true;
  id.text = "x";
  EXPECT_TRUE(match.root().take("id", ValueKind::Text).has_value());
  EXPECT_FALSE(match.root().take("id", ValueKind::Text).has_value());
}

TEST(Extract, TakingUnderAnotherKindIsAnInternalErrorNamingTheId) {
  MatchResult match;
  match.root().select("setup", match.level(1));
  // The setup command reads its id as another kind than U64. Such a mismatch between grammar and
  // extraction is thrown as std::logic_error instead of being returned as a ParseError.
  auto& id = match.level(1).add("id", ValueKind::U64);
  id.present = true;
  try {
    (void)kiv::cli::extract_command(match.root());
    FAIL() << "no internal error";
  } catch (const std::logic_error& e) {
    // The quotes belong to the search, so the letters "id" inside some other word do not pass.
    EXPECT_NE(std::string(e.what()).find("'id'"), std::string::npos) << e.what();
  }
}

TEST(Extract, ParserFailureIsBoundToItsCommand) {
  const auto result = kiv::cli::parse_command_line({"/opt/kiv", "poll"});
  ASSERT_FALSE(result);
  // The directory of the program path is dropped: "/opt/kiv" shows as "kiv" in both the usage and
  // the hint.
  EXPECT_EQ(result.error().usage, "Usage: kiv poll [OPTIONS] <ID> [MODE]");
  EXPECT_EQ(result.error().help_hint, "kiv poll --help");
}

}  // namespace
