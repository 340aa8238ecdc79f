// The failure messages of the check comparisons, fed wrong values.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "check.hpp"
#include "checks.hpp"

namespace {

using kiv::checks::CheckFailure;
using kiv::cli::Commands;
using kiv::cli::LiveCommands;
namespace checks = kiv::checks;

// The message of the failure that `body` raises, or "(no failure)".
std::string failure_of(const std::function<void()>& body) {
  // Only CheckFailure is turned into text; any other exception leaves this function and fails the
  // calling test in gtest.
  try {
    body();
  } catch (const CheckFailure& failure) {
    return failure.message();
  }
  return "(no failure)";
}

// The text holds the error's kind and its message, so a change to the parser's wording for an
// unknown subcommand fails this test as well.
TEST(CheckMessages, UnwrapOfAParseError) {
  EXPECT_EQ(failure_of([] {
              (void)checks::unwrap(kiv::cli::parse_command_line({"kiv", "foobar"}));
            }),
            "called `Result::unwrap()` on an `Err` value: ParseError { kind: UnknownSubcommand, message: "
            "\"unrecognized subcommand 'foobar'\" }");
}

// An empty optional is worded as an `Option`, where the failed parse above is worded as a
// `Result`.
TEST(CheckMessages, UnwrapOfAnAbsentCommand) {
  EXPECT_EQ(failure_of([] { (void)checks::unwrap(std::optional<Commands>()); }),
            "called `Option::unwrap()` on a `None` value");
}

// The message is the caller's prefix followed by a rendering of the command found. A command
// without fields shows its bare name; `Stop{"x", true}` shows each field, its id as `Some("x")`.
TEST(CheckMessages, WrongVariantShowsWhatWasFound) {
  EXPECT_EQ(failure_of([] { checks::expect<Commands::Setup>(Commands::Whoami{}, "expected Setup, got "); }),
            "expected Setup, got Whoami");
  EXPECT_EQ(failure_of([] {
              checks::expect<Commands::Doctor>(Commands::Stop{"x", true}, "expected Doctor, got ");
            }),
            R"(expected Doctor, got Stop { id: Some("x"), all: true })");
  EXPECT_EQ(failure_of([] {
              checks::expect_live<LiveCommands::Commune>(Commands::Live{LiveCommands::ListPsyches{}},
                                                         "expected Live Commune, got ");
            }),
            "expected Live Commune, got Live { command: ListPsyches }");
  // A command that is not under Live at all is shown as itself, with no `Live { command: ... }`
  // around it.
  EXPECT_EQ(failure_of([] {
              checks::expect_live<LiveCommands::Commune>(Commands::GsdSetup{}, "expected Live Commune, got ");
            }),
            "expected Live Commune, got GsdSetup");
}

// The variant alone is not enough: the first List is the right type, but `here` is true, so
// `live_list` returns false and the check fails showing all the fields. The second has every flag
// off and passes.
TEST(CheckMessages, VariantTestWithFlagConditions) {
  const auto live_list = [](const LiveCommands::List& list) { return !list.all && !list.offline && !list.here; };
  EXPECT_EQ(failure_of([&] {
              checks::expect_live_if<LiveCommands::List>(
                  Commands::Live{LiveCommands::List{false, false, true}}, "expected Live List, got ", live_list);
            }),
            "expected Live List, got Live { command: List { all: false, offline: false, here: true } }");
  EXPECT_EQ(failure_of([&] {
              checks::expect_live_if<LiveCommands::List>(
                  Commands::Live{LiveCommands::List{}}, "expected Live List, got ", live_list);
            }),
            "(no failure)");
}

// Both sides are rendered alike even when their C++ types differ: against an optional, a bare 600
// shows as `Some(600)` and nullopt as `None`.
TEST(CheckMessages, EqualityShowsBothRenderings) {
  EXPECT_EQ(failure_of([] { checks::assert_eq(std::string("listen"), "wait"); }),
            "assertion `left == right` failed\n  left: \"listen\"\n right: \"wait\"");
  EXPECT_EQ(failure_of([] { checks::assert_eq(std::optional<std::string>("x"), std::nullopt); }),
            "assertion `left == right` failed\n  left: Some(\"x\")\n right: None");
  EXPECT_EQ(failure_of([] { checks::assert_eq(std::optional<std::string>(), "myid"); }),
            "assertion `left == right` failed\n  left: None\n right: Some(\"myid\")");
  EXPECT_EQ(failure_of([] { checks::assert_eq(std::optional<std::uint64_t>(5), 600); }),
            "assertion `left == right` failed\n  left: Some(5)\n right: Some(600)");
  EXPECT_EQ(failure_of([] { checks::assert_eq(std::uint64_t{121}, 120); }),
            "assertion `left == right` failed\n  left: 121\n right: 120");
  // The quotes around each element tell one string with a blank in it from two strings.
  EXPECT_EQ(failure_of([] {
              checks::assert_eq(std::vector<std::string>{"extra work"}, {"extra", "work"});
            }),
            "assertion `left == right` failed\n  left: [\"extra work\"]\n right: [\"extra\", \"work\"]");
  // The tab and the combining accent U+0301 show as escapes; printed raw, the accent would merge
  // with the b before it.
  EXPECT_EQ(failure_of([] { checks::assert_eq(std::string("a\tb\u0301"), "a"); }),
            "assertion `left == right` failed\n  left: \"a\\tb\\u{301}\"\n right: \"a\"");
}

// `assert_on` fails on false and `assert_off` on true, whose message puts `!` before the field's
// name.
TEST(CheckMessages, FlagsNameTheField) {
  EXPECT_EQ(failure_of([] { checks::assert_on(false, "deferred"); }), "assertion failed: deferred");
  EXPECT_EQ(failure_of([] { checks::assert_off(true, "deferred"); }), "assertion failed: !deferred");
  EXPECT_EQ(failure_of([] { checks::assert_on(true, "x"); }), "(no failure)");
}

// The caller does the matching and passes only its result, so the message cannot show the value
// found. The List text spans two lines, and its line break and indent are part of what is
// compared.
TEST(CheckMessages, MatchChecksRaiseTheirFixedMessages) {
  EXPECT_EQ(failure_of([] { checks::assert_matches(false, checks::list_match_message); }),
            "assertion failed: matches!(cli.command.unwrap(), Commands::List\n"
            "    { all: false, offline: false, here: false })");
  EXPECT_EQ(failure_of([] { checks::assert_matches(false, checks::gsd_setup_match_message); }),
            "assertion failed: matches!(cli.command.unwrap(), Commands::GsdSetup)");
  EXPECT_EQ(failure_of([] { checks::assert_matches(false, checks::session_resume_match_message); }),
            "assertion failed: matches!(cli.command.unwrap(), Commands::SessionResume)");
  EXPECT_EQ(failure_of([] { checks::assert_matches(true, checks::list_match_message); }), "(no failure)");
}

TEST(CheckMessages, FailureCarriesTheRaisingStatement) {
  // The 2 counts the lines from here down to the `assert_on` call, so a line added or removed
  // between them breaks the test. The failure must carry the place of that call, in this file, not
  // a place inside the check helper.
  const int line = __LINE__ + 2;
  try {
    checks::assert_on(false, "all");
  } catch (const CheckFailure& failure) {
    EXPECT_EQ(failure.where().line(), static_cast<unsigned>(line));
    EXPECT_NE(std::string(failure.where().file_name()).find("check_messages_test.cpp"), std::string::npos);
    return;
  }
  // Reached only when nothing was thrown, because the handler returns.
  FAIL() << "no failure";
}

// Both fields differ from what is expected, but the first comparison throws, so the one on `from`
// never runs and its values do not appear.
TEST(CheckMessages, OnlyTheFirstFailingComparisonIsReported) {
  EXPECT_EQ(failure_of([] {
              const Commands::Send send{"wrong", "also wrong", std::nullopt, false};
              checks::assert_eq(send.target, "target");
              checks::assert_eq(send.from, "from");
            }),
            "assertion `left == right` failed\n  left: \"wrong\"\n right: \"target\"");
}

TEST(RegistrationTable, NamesAreUniqueAndInByteOrder) {
  const auto table = checks::registration_table();
  // An empty table would pass both loops without checking anything.
  ASSERT_FALSE(table.empty());
  // Strictly less between neighbours proves both claims at once: a repeated name would compare
  // equal and fail, just as a misplaced one would.
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].name, table[i].name);
  for (const auto& record : table) {
    EXPECT_FALSE(record.ignored || record.should_fail || record.compile_only || record.no_run) << record.name;
    EXPECT_EQ(record.kind, checks::CheckKind::Integration) << record.name;
    EXPECT_GT(record.location.line, 0U) << record.name;
  }
}

}  // namespace
