/*
 * Drives the kiv command line through `parse` and compares what comes out with expected text,
 * error kinds and error positions. Two value-parameterized suites run over tables: accepted lines
 * are compared by the text that `outcome` renders, rejected ones by error kind and, where a row
 * gives it, message. The tests after them cover what the tables can't express, such as equality of
 * whole results, raw bytes in a path and access to a failed result. One test walks the command
 * tree and builds its own lines from the grammar, so a new option is tried without a new row. The
 * tests share constant tables only, so their order doesn't matter.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kiv/cli/root.hpp"
#include "parse_support.hpp"

namespace {

using kiv::cli::Commands;
using kiv::cli::ParseErrorKind;
using kiv::testing_support::joined;
using kiv::testing_support::outcome;
using kiv::testing_support::parse;
using Words = std::vector<std::string_view>;

// One line that must parse. Both members hold views, so rows have to be built from string literals
// or other storage that outlives the tests. `rendering` is compared whole: field order, spacing
// and the defaults of options not given are all pinned by it.
struct Accepted {
  Words words;
  std::string_view rendering;
};

// Empty fixture that lets several tables share one test body. Each instantiation of it needs a
// prefix of its own.
class AcceptedCommandLine : public testing::TestWithParam<Accepted> {};

// `outcome` also renders failures, so a line that is wrongly rejected shows up as a text mismatch
// with the error in it; the result's value isn't touched in that case.
TEST_P(AcceptedCommandLine, ParsesToItsRecord) {
  EXPECT_EQ(outcome(parse(GetParam().words)), GetParam().rendering) << joined(GetParam().words);
}

// Every variant, the defaults, the aliases, the forms of options and the lists.
const Accepted messaging[] = {
    {{"setup", "testid"}, R"(Setup { id: "testid", mode: "listen" })"},
    {{"setup", "testid", "wait"}, R"(Setup { id: "testid", mode: "wait" })"},
    {{"setup", ""}, R"(Setup { id: "", mode: "listen" })"},
    {{"setup", "-"}, R"(Setup { id: "-", mode: "listen" })"},
    {{"setup", "--", "-x", "--y"}, R"(Setup { id: "-x", mode: "--y" })"},
    {{"poll", "myid"},
     R"(Poll { id: "myid", mode: "listen", setup: false, live: false, psyche: false, timeout: 500, session_id: None, pulse_interval: None, once: false })"},
    {{"poll", "--psyche", "myid", "--live", "listen", "--setup"},
     R"(Poll { id: "myid", mode: "listen", setup: true, live: true, psyche: true, timeout: 500, session_id: None, pulse_interval: None, once: false })"},
    {{"poll", "myid", "--session-id", "abc-123-uuid"},
     R"(Poll { id: "myid", mode: "listen", setup: false, live: false, psyche: false, timeout: 500, session_id: Some("abc-123-uuid"), pulse_interval: None, once: false })"},
    {{"poll", "myid", "--timeout", "0", "--pulse-interval", "30", "--once"},
     R"(Poll { id: "myid", mode: "listen", setup: false, live: false, psyche: false, timeout: 0, session_id: None, pulse_interval: Some(30), once: true })"},
    {{"poll", "myid", "--timeout=+7", "--session-id=a=b", "--pulse-interval=18446744073709551615"},
     R"(Poll { id: "myid", mode: "listen", setup: false, live: false, psyche: false, timeout: 7, session_id: Some("a=b"), pulse_interval: Some(18446744073709551615), once: false })"},
    {{"poll", "myid", "--session-id="},
     R"(Poll { id: "myid", mode: "listen", setup: false, live: false, psyche: false, timeout: 500, session_id: Some(""), pulse_interval: None, once: false })"},
    {{"send", "target", "from"}, R"(Send { target: "target", from: Some("from"), reply_to: None, deferred: false })"},
    {{"deliver", "target", "from"},
     R"(Send { target: "target", from: Some("from"), reply_to: None, deferred: false })"},
    {{"send", "target"}, R"(Send { target: "target", from: None, reply_to: None, deferred: false })"},
    {{"send", "target", "--reply-to", "myid"},
     R"(Send { target: "target", from: None, reply_to: Some("myid"), deferred: false })"},
    {{"send", "target", "from", "--deferred"},
     R"(Send { target: "target", from: Some("from"), reply_to: None, deferred: true })"},
    {{"send", "t", "--reply-to", "-"}, R"(Send { target: "t", from: None, reply_to: Some("-"), deferred: false })"},
    {{"ring", "target", "from"}, R"(Ring { target: "target", from: Some("from") })"},
    {{"ask", "target"}, R"(Ring { target: "target", from: None })"},
    {{"list"}, "List { all: false, offline: false, here: false }"},
    {{"list", "--offline", "--here"}, "List { all: false, offline: true, here: true }"},
    {{"list", "--all", "--here"}, "List { all: true, offline: false, here: true }"},
    {{"whoami"}, "Whoami"},
    {{"stop"}, "Stop { id: None, all: false }"},
    {{"stop", "myid"}, R"(Stop { id: Some("myid"), all: false })"},
    {{"stop", "--all"}, "Stop { id: None, all: true }"},
    {{"stop", "myid", "--all"}, R"(Stop { id: Some("myid"), all: true })"},
    {{"cleanup-session"}, "CleanupSession { session_id: None }"},
    {{"cleanup-session", "sess123"}, R"(CleanupSession { session_id: Some("sess123") })"},
    {{"gsd-setup"}, "GsdSetup"},
    {{"reboot"}, "Reboot { id: None }"},
    {{"signoff", "myid"}, R"(Signoff { id: "myid", has_psyche: None })"},
    {{"stash", "myid"}, R"(Stash { id: "myid", has_psyche: None })"},
    {{"stash", "myid", "has_psyche"}, R"(Stash { id: "myid", has_psyche: Some("has_psyche") })"},
    {{"reply", "sender", "myid"}, R"(Reply { sender: "sender", my_id: Some("myid") })"},
    {{"session-resume"}, "SessionResume"},
    {{"plugin-session-start"}, "PluginSessionStart"},
    {{"doctor"}, "Doctor { fix: false }"},
    {{"doctor", "--fix"}, "Doctor { fix: true }"}};
// ValuesIn takes the whole array, so a row added above becomes a test by itself; tests are
// numbered by index, so a row put in the middle renumbers those after it. Among the rows,
// `--session-id=a=b` is split at the first `=` and gives Some("a=b"), and `--session-id=` gives
// Some(""), which is distinct from the None of an absent option.
INSTANTIATE_TEST_SUITE_P(Messaging, AcceptedCommandLine, testing::ValuesIn(messaging));

// The `context-save` rows fix how a trailing list behaves: once its first word is taken, whatever
// follows belongs to it verbatim. So `selfid note --period 5` gives the summary ["note",
// "--period", "5"], and after `a` even `--`, `-h` and an empty word are kept as elements. The
// `signoff` rows show the short option both with its value attached (`-mdone`) and as a separate
// word.
const Accepted live[] = {
    {{"live", "start", "waffle"}, R"(Live { command: Start { id: "waffle", period: None } })"},
    {{"live", "start", "waffle", "--period", "600"}, R"(Live { command: Start { id: "waffle", period: Some(600) } })"},
    {{"live", "stop"}, "Live { command: Stop { id: None, all: false } }"},
    {{"live", "stop", "--all"}, "Live { command: Stop { id: None, all: true } }"},
    {{"live", "list", "--all", "--here"}, "Live { command: List { all: true, offline: false, here: true } }"},
    {{"live", "commune"}, "Live { command: Commune { self_id: None } }"},
    {{"live", "pulse-wait", "18446744073709551615"}, "Live { command: PulseWait { seconds: 18446744073709551615 } }"},
    {{"live", "list-psyches"}, "Live { command: ListPsyches }"},
    {{"live", "context-save", "selfid"}, R"(Live { command: ContextSave { self_id: "selfid", summary: [] } })"},
    {{"live", "context-save", "selfid", "note", "--period", "5"},
     R"(Live { command: ContextSave { self_id: "selfid", summary: ["note", "--period", "5"] } })"},
    {{"live", "context-save", "selfid", "a", "--", "-h", ""},
     R"(Live { command: ContextSave { self_id: "selfid", summary: ["a", "--", "-h", ""] } })"},
    {{"live", "psyche-download", "me"}, R"(Live { command: PsycheDownload { self_id: Some("me") } })"},
    {{"live", "clear-psyche"}, "Live { command: ClearPsyche { self_id: None } }"},
    {{"live", "suppress-drift", "me", "proj"}, R"(Live { command: SuppressDrift { self_id: "me", project: "proj" } })"},
    {{"live", "revive", "myid", "--period=300"}, R"(Live { command: Revive { id: "myid", period: Some(300) } })"},
    {{"live", "boot-spine", "sp"}, R"(Live { command: BootSpine { id: "sp" } })"},
    {{"live", "signoff", "myid"}, R"(Live { command: Signoff { id: "myid", has_psyche: None, message: None } })"},
    {{"live", "signoff", "myid", "yes", "-m", "done"},
     R"(Live { command: Signoff { id: "myid", has_psyche: Some("yes"), message: Some("done") } })"},
    {{"live", "signoff", "-mdone", "myid"},
     R"(Live { command: Signoff { id: "myid", has_psyche: None, message: Some("done") } })"},
    {{"live", "signoff", "myid", "--message=a b"},
     R"(Live { command: Signoff { id: "myid", has_psyche: None, message: Some("a b") } })"},
    {{"live", "amend-signoff", "pemby", "extra", "work", "done"},
     R"(Live { command: AmendSignoff { self_id: "pemby", message: ["extra", "work", "done"] } })"},
    {{"live", "fork", "a", "b"}, R"(Live { command: Fork { src: "a", new_id: "b", period: None } })"},
    {{"live", "fork", "a", "b", "--period", "5"},
     R"(Live { command: Fork { src: "a", new_id: "b", period: Some(5) } })"},
    {{"live", "pick-spec"}, "Live { command: PickSpec { resolve: None } }"},
    {{"live", "pick-spec", "--resolve", "name"}, R"(Live { command: PickSpec { resolve: Some("name") } })"}};
INSTANTIATE_TEST_SUITE_P(Live, AcceptedCommandLine, testing::ValuesIn(live));

// The place of `--message-file` decides its meaning. Before the first message word it is an option
// and fills `message_file`; after `extra` it is message text and `message_file` stays None. The
// `_psyche-wrapper` rows reach the upper limits of both number widths, 64 bits for `period` and 32
// for `gen`, and show that `-0` is read as the number 0 once `--` has ended the options.
const Accepted scheduling[] = {
    {{"new-alarm", "selfid", "600"},
     R"(NewAlarm { self_id: "selfid", time_spec: "600", message_file: None, message: [] })"},
    {{"new-alarm", "selfid", "600", "extra", "work", "done"},
     R"(NewAlarm { self_id: "selfid", time_spec: "600", message_file: None, message: ["extra", "work", "done"] })"},
    {{"new-alarm", "selfid", "600", "--message-file", "info.json"},
     R"(NewAlarm { self_id: "selfid", time_spec: "600", message_file: Some("info.json"), message: [] })"},
    {{"new-alarm", "--message-file", "info.json", "selfid", "600", "extra"},
     R"(NewAlarm { self_id: "selfid", time_spec: "600", message_file: Some("info.json"), message: ["extra"] })"},
    {{"new-alarm", "selfid", "600", "extra", "--message-file", "info.json"},
     R"(NewAlarm { self_id: "selfid", time_spec: "600", message_file: None, message: ["extra", "--message-file", "info.json"] })"},
    {{"version-remind", "1.10.9"}, R"(VersionRemind { old: "1.10.9" })"},
    {{"hook-subagent-start"}, "HookSubagentStart"},
    {{"hook-subagent-stop"}, "HookSubagentStop"},
    {{"list-working"}, "ListWorking { self_id: None }"},
    {{"list-working", "me"}, R"(ListWorking { self_id: Some("me") })"},
    {{"_psyche-wrapper", "me", "600", "3", "main"},
     R"(PsycheWrapper { self_id: "me", period: 600, gen: 3, session_name: "main" })"},
    {{"_psyche-wrapper", "me", "18446744073709551615", "4294967295", "main"},
     R"(PsycheWrapper { self_id: "me", period: 18446744073709551615, gen: 4294967295, session_name: "main" })"},
    {{"_psyche-wrapper", "me", "+1", "+7", "main"},
     R"(PsycheWrapper { self_id: "me", period: 1, gen: 7, session_name: "main" })"},
    {{"_psyche-wrapper", "me", "600", "--", "-0", "main"},
     R"(PsycheWrapper { self_id: "me", period: 600, gen: 0, session_name: "main" })"},
    {{"_spine-wrapper", "s", "t"}, R"(SpineWrapper { spine_id: "s", touch_id: "t" })"},
    {{"_touch-wrapper", "s", "t"}, R"(TouchWrapper { spine_id: "s", touch_id: "t" })"},
    {{"hook-check"}, "HookCheck"},
    {{"hook-idle"}, "HookIdle"},
    {{"hook-prompt"}, "HookPrompt"},
    {{"_echo-commune", "u", "s", "p"},
     R"(EchoCommune { force: false, forward_to_self: false, session_uuid: "u", self_id: "s", psyche_id: "p" })"},
    {{"_echo-commune", "--force", "u", "s", "p", "--forward-to-self"},
     R"(EchoCommune { force: true, forward_to_self: true, session_uuid: "u", self_id: "s", psyche_id: "p" })"}};
INSTANTIATE_TEST_SUITE_P(Scheduling, AcceptedCommandLine, testing::ValuesIn(scheduling));

// One line that must fail. A row without `message` is held to its kind alone, which suits cases
// where the wording is already pinned by a similar row.
struct Rejected {
  Words words;
  ParseErrorKind kind;
  std::string_view message = {};  // checked when given
};

class RejectedCommandLine : public testing::TestWithParam<Rejected> {};

// A line that is wrongly accepted ends the test at the ASSERT, before `error()` is called on a
// result that holds no error. The streamed text is evaluated on failure only, and there `outcome`
// shows the record that was produced.
TEST_P(RejectedCommandLine, FailsWithItsKind) {
  const auto result = parse(GetParam().words);
  ASSERT_FALSE(result) << joined(GetParam().words) << " gave " << outcome(result);
  EXPECT_EQ(result.error().kind, GetParam().kind) << joined(GetParam().words) << ": " << result.error();
  if (!GetParam().message.empty()) {
    EXPECT_EQ(result.error().message, GetParam().message);
  }
}

using K = ParseErrorKind;

// Neighbouring rows often differ in one point that picks the kind. `-h foobar` is a help request,
// since the flag takes effect before the bad word is looked at, but `help foobar` is an unknown
// subcommand. `--timeout=-1` is a bad value, while `pulse-wait -1` is an unexpected argument
// because a bare `-1` is read as an option. A repeated option is a conflict; the last one doesn't
// win. `--offline` with `--all` gives the same message in either order. The version rows spell out
// the version, so they change along with it.
const Rejected rejected[] = {
    {{}, K::HelpOnMissing},
    {{"--"}, K::HelpOnMissing},
    {{"live"}, K::HelpOnMissing},
    {{"live", "--"}, K::HelpOnMissing},
    {{"foobar"}, K::UnknownSubcommand, "unrecognized subcommand 'foobar'"},
    {{"live", "foobar"}, K::UnknownSubcommand},
    {{""}, K::UnknownSubcommand},
    {{"-"}, K::UnknownSubcommand},
    {{"Setup", "x"}, K::UnknownSubcommand},
    {{"set", "x"}, K::UnknownSubcommand},
    {{"live", "deliver"}, K::UnknownSubcommand},
    {{"\xff"}, K::UnknownSubcommand, "unrecognized subcommand '\ufffd'"},
    {{"--", "setup", "x"}, K::UnexpectedArgument},
    {{"--version"}, K::VersionRequested, "kiv 1.10.15"},
    {{"-V"}, K::VersionRequested, "kiv 1.10.15"},
    {{"poll", "myid", "--version"}, K::UnexpectedArgument, "unexpected argument '--version' found"},
    {{"live", "-V"}, K::UnexpectedArgument},
    {{"--help"}, K::HelpRequested},
    {{"-h", "foobar"}, K::HelpRequested},
    {{"help"}, K::HelpRequested},
    {{"help", "poll"}, K::HelpRequested},
    {{"poll", "-h"}, K::HelpRequested},
    {{"whoami", "--help"}, K::HelpRequested},
    {{"help", "live", "start"}, K::HelpRequested},
    {{"live", "help", "start"}, K::HelpRequested},
    {{"help", "foobar"}, K::UnknownSubcommand},
    {{"help", "poll", "extra"}, K::UnknownSubcommand},
    {{"help", "--bogus"}, K::UnexpectedArgument},
    {{"poll"}, K::MissingArgument, "the following required argument was not provided: <ID>"},
    {{"signoff"}, K::MissingArgument},
    {{"send", "--deferred"}, K::MissingArgument},
    {{"new-alarm", "selfid"}, K::MissingArgument, "the following required argument was not provided: <TIME_SPEC>"},
    {{"new-alarm"}, K::MissingArgument, "the following required arguments were not provided: <SELF_ID>, <TIME_SPEC>"},
    {{"version-remind"}, K::MissingArgument},
    {{"_touch-wrapper", "s"}, K::MissingArgument},
    {{"_echo-commune", "--force", "u", "s"}, K::MissingArgument},
    {{"live", "pulse-wait"}, K::MissingArgument},
    {{"live", "fork", "a"}, K::MissingArgument},
    {{"list", "--all", "--offline"}, K::ConflictingArguments, "the argument '--offline' cannot be used with '--all'"},
    {{"list", "--offline", "--all"}, K::ConflictingArguments, "the argument '--offline' cannot be used with '--all'"},
    {{"live", "list", "--offline", "--here", "--all"}, K::ConflictingArguments},
    {{"doctor", "--fix", "--fix"}, K::ConflictingArguments, "the argument '--fix' cannot be used multiple times"},
    {{"poll", "id", "--timeout", "1", "--timeout=2"}, K::ConflictingArguments},
    {{"poll", "myid", "--timeout=-1"},
     K::BadValue,
     "invalid value '-1' for '--timeout <TIMEOUT>': expected a whole number from 0 to 18446744073709551615"},
    {{"poll", "myid", "--timeout", "18446744073709551616"},
     K::BadValue,
     "invalid value '18446744073709551616' for '--timeout <TIMEOUT>': expected a whole number from 0 to "
     "18446744073709551615"},
    {{"poll", "myid", "--timeout="},
     K::BadValue,
     "invalid value '' for '--timeout <TIMEOUT>': expected a whole number from 0 to 18446744073709551615"},
    {{"poll", "myid", "--pulse-interval", "x"}, K::BadValue},
    {{"_psyche-wrapper", "a", "5", "4294967296", "s"},
     K::BadValue,
     "invalid value '4294967296' for '<GEN>': expected a whole number from 0 to 4294967295"},
    {{"_psyche-wrapper", "a", "1", "+5000000000", "s"},
     K::BadValue,
     "invalid value '+5000000000' for '<GEN>': expected a whole number from 0 to 4294967295"},
    {{"_psyche-wrapper", "me", "600s", "3", "main"}, K::BadValue},
    {{"live", "pulse-wait", "18446744073709551616"}, K::BadValue},
    {{"live", "start", "w", "--period", "soon"}, K::BadValue},
    {{"poll", "myid", "--timeout"},
     K::MissingValue,
     "a value is required for '--timeout <TIMEOUT>' but none was supplied"},
    {{"send", "t", "--reply-to", "--deferred"}, K::MissingValue},
    {{"live", "signoff", "myid", "-m"}, K::MissingValue},
    {{"new-alarm", "s", "6", "--message-file", ""}, K::MissingValue},
    {{"new-alarm", "s", "6", "--message-file="}, K::MissingValue},
    {{"whoami", "extra"}, K::UnexpectedArgument, "unexpected argument 'extra' found"},
    {{"send", "target", "from", "extra"}, K::UnexpectedArgument},
    {{"hook-check", "extra"}, K::UnexpectedArgument},
    {{"list-working", "a", "b"}, K::UnexpectedArgument},
    {{"_psyche-wrapper", "me", "600", "3", "main", "x"}, K::UnexpectedArgument},
    {{"live", "stop", "myid", "extra"}, K::UnexpectedArgument},
    {{"live", "signoff", "myid", "yes", "extra"}, K::UnexpectedArgument},
    {{"live", "list-psyches", "x"}, K::UnexpectedArgument},
    {{"poll", "myid", "--bogus"}, K::UnexpectedArgument, "unexpected argument '--bogus' found"},
    {{"poll", "myid", "-x"}, K::UnexpectedArgument},
    {{"live", "pulse-wait", "-1"}, K::UnexpectedArgument},
    {{"_psyche-wrapper", "me", "600", "-0", "main"}, K::UnexpectedArgument},
    {{"setup", "\xff"}, K::InvalidEncoding, "invalid UTF-8 was detected in the value of '<ID>'"},
    {{"send", "t", "--reply-to=\xc3"}, K::InvalidEncoding},
    {{"setup", "\xf0\x8f\xbf\xbf"}, K::InvalidEncoding},  // overlong
    {{"live", "signoff", "myid", "-x", "done"}, K::UnexpectedArgument, "unexpected argument '-x' found"},
    {{"live", "fork", "a", "b", "5"}, K::UnexpectedArgument},
    {{"live", "amend-signoff", "x", "ok", "\xed\xa0\x80"},
     K::InvalidEncoding,
     "an unpaired UTF-16 surrogate was detected in the value of '<MESSAGE>...'"},
    {{"se\xed\xb0\x80nd"}, K::UnknownSubcommand, "unrecognized subcommand 'se\ufffdnd'"},
    {{"doctor", "--fix=yes"}, K::OtherFailure, "unexpected value 'yes' for '--fix' found; no more were expected"},
    // --help and --version are flags like any other.
    {{"--help=x"}, K::OtherFailure, "unexpected value 'x' for '--help' found; no more were expected"},
    {{"live", "--help="}, K::OtherFailure, "unexpected value '' for '--help' found; no more were expected"},
    {{"send", "t", "--help=1"}, K::OtherFailure},
    {{"--version=1"}, K::OtherFailure, "unexpected value '1' for '--version' found; no more were expected"},
    {{"live", "--version"}, K::UnexpectedArgument}};
// Bad encodings in the rows above are told apart by their bytes. `\xed\xa0\x80` would decode to
// U+D800, a surrogate, and gets its own message; `\xff`, a lone `\xc3` and the overlong form are
// reported as invalid UTF-8. In the name of a subcommand they aren't encoding errors at all: the
// name is unknown, and the three bytes in `se\xed\xb0\x80nd` are shown as a single U+FFFD.
INSTANTIATE_TEST_SUITE_P(Table, RejectedCommandLine, testing::ValuesIn(rejected));

// A command without subcommands has no `help` under it: a word after it in
// `help ...` names nothing, and no tip points at `help`.
TEST(Parse, HelpOfALeafCommandTakesNoFurtherWord) {
  // The second member is the offending word with the quotes it has in the message. After `help
  // poll` even `-h` and `--help` count as names of subcommands, so they give an unknown subcommand
  // and not a help request.
  const std::vector<std::pair<Words, std::string_view>> rows = {
      {{"help", "poll", "-h"}, "'-h'"},
      {{"help", "poll", "help"}, "'help'"},
      {{"help", "poll", "hepl"}, "'hepl'"},
      {{"help", "live", "start", "extra"}, "'extra'"},
      {{"live", "help", "start", "--help"}, "'--help'"},
  };
  for (const auto& [words, word] : rows) {
    const auto result = parse(words);
    ASSERT_FALSE(result) << joined(words);
    EXPECT_EQ(result.error().kind, K::UnknownSubcommand) << joined(words);
    EXPECT_EQ(result.error().message, "unrecognized subcommand " + std::string(word)) << joined(words);
    // `hepl` is one swap away from `help`, so a tip here would mean that `help` is still being
    // offered below a command that doesn't have it.
    EXPECT_EQ(result.error().tip, "") << joined(words);
  }
}

// Compares whole results, so the alias must lead to the same variant with the same fields and
// leave no trace of the name that was typed. The messaging table has rows showing that `deliver`
// and `ask` lines do parse.
TEST(Parse, AliasesYieldTheCanonicalVariantWithEqualFields) {
  EXPECT_EQ(parse({"deliver", "target", "from"}), parse({"send", "target", "from"}));
  EXPECT_EQ(parse({"ask", "target"}), parse({"ring", "target"}));
}

// A path is exempt from the UTF-8 check that text values get: `--reply-to=\xc3` is rejected in the
// table above, but these bytes are accepted because a file name on POSIX systems may hold them.
TEST(Parse, PathTakesWordsThatAreNotUtf8) {
  const auto result = parse({"new-alarm", "s", "1", "--message-file", "dir/\xff\xfe"});
  ASSERT_TRUE(result) << outcome(result);
  // `std::get` throws if the command is another variant, which fails the test. The ASSERT before
  // it is needed, because `value()` on a failed result throws as well.
  const auto& alarm = std::get<Commands::NewAlarm>(*result.value().command);
  ASSERT_TRUE(alarm.message_file.has_value());
#if defined(_WIN32)
  // Windows paths are UTF-16: bytes that no UTF-16 word could have given are replaced.
  EXPECT_EQ(alarm.message_file->native(), L"dir/\uFFFD\uFFFD");
#else
  EXPECT_EQ(alarm.message_file->native(), "dir/\xff\xfe");  // unchanged
  // The expected text is a raw string, so `\xFF` stands for four characters: the rendering escapes
  // bytes that aren't UTF-8 instead of passing them through.
  EXPECT_EQ(outcome(result),
            R"(NewAlarm { self_id: "s", time_spec: "1", message_file: Some("dir/\xFF\xFE"), message: [] })");
#endif
}

TEST(Parse, ProgramNameIsTheLastPathComponentOfTheFirstWord) {
  // Both `/` and `\` count as separators on every platform, since the Windows path is tried
  // without a platform condition. The version message makes the shortened name visible.
  for (const std::string_view program : {"kiv", "/usr/local/bin/kiv", "C:\\tools\\kiv", "./kiv"}) {
    const auto result = kiv::cli::parse_command_line({program, "--version"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "kiv 1.10.15") << program;
  }
  // An empty span lacks even the program name. It must be treated like a bare `kiv`, without
  // reading a first word that isn't there.
  const auto empty = kiv::cli::parse_command_line(std::span<const std::string_view>{});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().kind, K::HelpOnMissing);
}

// Guards against state carried from one call to the next, for a success and for a failure. A flag
// remembered as already given, for example, would turn the second call into a conflict.
TEST(Parse, TheSameVectorGivesTheSameResult) {
  const Words words{"poll", "myid", "--session-id", "abc"};
  EXPECT_EQ(parse(words), parse(words));
  EXPECT_EQ(parse({"foobar"}), parse({"foobar"}));
}

}  // namespace

namespace {

// The result's surface is std::expected's: a failure is never lost.
TEST(Result, ValueOnAFailureThrowsAnExceptionCarryingIt) {
  const auto failed = parse({"sned"});
  ASSERT_FALSE(failed.has_value());
  try {
    (void)failed.value();
    // Reached only when `value()` returns; without it, a missing exception would let the test pass
    // unnoticed.
    ADD_FAILURE() << "value() returned on a failure";
  } catch (const kiv::cmdline::BadResultAccess& thrown) {
    EXPECT_EQ(thrown.error(), failed.error());
  }
  // Repeats the check on a temporary and through the name in `kiv::cli`, so that code catching the
  // exception by either name sees it.
  EXPECT_THROW((void)parse({"sned"}).value(), kiv::cli::BadResultAccess);
  // The failure's API is reachable from kiv::cli, as ParseError is.
  EXPECT_EQ(kiv::cli::display_string(failed.error(), kiv::cli::Styles{}), kiv::cmdline::display_string(failed.error()));
  EXPECT_EQ(kiv::cli::debug_string(failed.error()), kiv::cmdline::debug_string(failed.error()));
  // An unknown subcommand is a real failure, unlike a demand for help or the version, which also
  // arrives through the error side of the result.
  EXPECT_FALSE(kiv::cli::is_request(failed.error().kind));

  auto parsed = parse({"whoami"});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->command, (*parsed).command);
  EXPECT_EQ(outcome(parsed), "Whoami");
  // A temporary's value() is a value: nothing refers into the temporary.
  static_assert(std::is_same_v<decltype(parse({}).value()), kiv::cli::Cli>);
  // `auto&&` would dangle here if `value()` on a temporary gave a reference into it. As the
  // assertion above fixes the return type to a plain Cli, the reference binds to a new object and
  // extends its life to the end of the test.
  auto&& kept = parse({"whoami"}).value();
  EXPECT_TRUE(kept.command.has_value());
}

}  // namespace

namespace {

using kiv::cmdline::ArgDesc;
using kiv::cmdline::CommandDesc;
using kiv::cmdline::ValueKind;

// The samples have to differ from the defaults, or an option that was ignored would look as if it
// had landed: `timeout` is 500 by default, so 7 proves that the value arrived. "7" also fits both
// number widths.
std::string_view sample(ValueKind kind) { return kind == ValueKind::U64 || kind == ValueKind::U32 ? "7" : "v"; }

// Walks the tree: every option of every command, hidden ones too, given in
// each of its forms (--long VALUE, --long=VALUE, -s VALUE) lands in the field
// of its id with the value given. This pins every option, short name and
// default of the grammar at once.
void check_options(const CommandDesc& command, const std::vector<std::string_view>& path) {
  {
    // The words that the command needs besides the option under test.
    std::vector<std::string> needed;
    // Without its required positionals the command would fail with a missing argument before the
    // option could be seen in a record. "1" serves the kinds other than text, as it is valid as a
    // number too.
    for (const ArgDesc& arg : command.args) {
      if (arg.positional() && arg.required) needed.emplace_back(arg.kind == ValueKind::Text ? "x" : "1");
    }
    for (const ArgDesc& arg : command.args) {
      if (arg.positional()) continue;
      const std::string long_form = "--" + std::string(arg.long_name);
      std::vector<std::vector<std::string>> forms;
      // A flag takes no value, so it has no `=` form; `--fix=yes` is an error in the table above.
      if (arg.kind == ValueKind::Flag) {
        forms.push_back({long_form});
        // The braces matter: they make a string of the two characters, while parentheses would
        // select the constructor that repeats a character and give 45 copies of the short name, 45
        // being the code of '-'. A short name of '\0' means that there is none.
        if (arg.short_name != '\0') forms.push_back({std::string{'-', arg.short_name}});
      } else {
        forms.push_back({long_form, std::string(sample(arg.kind))});
        forms.push_back({long_form + "=" + std::string(sample(arg.kind))});
        if (arg.short_name != '\0') forms.push_back({std::string{'-', arg.short_name}, std::string(sample(arg.kind))});
      }
      // The text expected in the rendering: flags as `true`, numbers bare, other kinds in double
      // quotes.
      const std::string shown = arg.kind == ValueKind::Flag ? "true"
                                : arg.kind == ValueKind::U64 || arg.kind == ValueKind::U32
                                    ? std::string(sample(arg.kind))
                                    : "\"" + std::string(sample(arg.kind)) + "\"";
      for (const auto& form : forms) {
        // The option goes in front of the positionals, because after the first word of a trailing
        // list it would be swallowed as text. One option is given at a time, so pairs that exclude
        // each other don't meet. The words are views into `form`, `needed` and the names in the
        // tree, which all outlive the parse.
        Words words = path;
        words.insert(words.end(), form.begin(), form.end());
        words.insert(words.end(), needed.begin(), needed.end());
        const std::string got = outcome(parse(words));
        // The rule this enforces is that an option's id equals the name of its field in the
        // rendering. The leading space keeps a short id from matching the end of a longer one,
        // such as `id` inside `self_id`. The second search covers optional fields: `--period 7` on
        // `live start` shows as ` period: Some(7)`.
        const bool landed = got.find(" " + std::string(arg.id) + ": " + shown) != std::string::npos ||
                            got.find(" " + std::string(arg.id) + ": Some(" + shown + ")") != std::string::npos;
        EXPECT_TRUE(landed) << joined(words) << " gave " << got;
      }
    }
  }
  // Each subcommand gets its own copy of the path, so siblings don't pile up: `live start` is
  // followed by `live stop`, not by `live start stop`. The recursion ends at commands without
  // subcommands.
  for (const CommandDesc& sub : command.subcommands) {
    std::vector<std::string_view> below = path;
    below.push_back(sub.name);
    check_options(sub, below);
  }
}

// The path starts empty because `parse` puts the program name in front. The tree lives until the
// call returns, which the names held as views in the paths rely on.
TEST(Parse, EveryOptionOfEveryCommandLandsInItsField) { check_options(kiv::cli::build_command_tree(), {}); }

}  // namespace

// A failure says which word is at fault (its index in the vector, the program
// name being 0), which part of the message shows it, and what the tip
// proposes instead: the program colours the mark, and callers read the rest.
TEST(Parse, AFailureLocatesTheWordAtFault) {
  // `word` is empty when no given word is to blame, as when something is missing at the end of the
  // line. `marked` is the piece of the message that the mark must cut out, and an empty
  // `suggestion` demands that none is made.
  struct Row {
    Words words;
    std::optional<std::size_t> word;
    std::string_view marked;
    std::string_view suggestion = "";
  };
  // Word and mark are separate facts. `--timeout abc` blames word 4 and `--timeout=abc` word 3,
  // yet both mark just `abc`. For an empty file name the blame falls on the empty word 5, while
  // the mark shows the option that wanted a value. In a conflict the later word is blamed, though
  // `--offline` is marked in either order. `don't` has a quote inside, so looking for the closing
  // quote in the message would cut it short; the offset and size do not.
  const std::vector<Row> rows = {
      {{"sned", "x"}, 1, "sned", "send"},
      {{"don't"}, 1, "don't"},
      {{"live", "strat"}, 2, "strat", "start"},
      {{"help", "live", "strat"}, 3, "strat", "start"},
      {{"help", "poll", "hepl"}, 3, "hepl"},
      {{"poll", "x", "--timout", "5"}, 3, "--timout", "--timeout"},
      {{"poll", "x", "-q"}, 3, "-q"},
      {{"whoami", "extra"}, 2, "extra"},
      {{"poll", "x", "--timeout", "abc"}, 4, "abc"},
      {{"poll", "x", "--timeout=abc"}, 3, "abc"},
      {{"poll", "x", "--timeout"}, 3, "--timeout <TIMEOUT>"},
      {{"new-alarm", "s", "6", "--message-file", ""}, 5, "--message-file <MESSAGE_FILE>"},
      {{"send", "t", "--deferred", "--deferred"}, 4, "--deferred"},
      {{"doctor", "--fix=yes"}, 2, "yes"},
      {{"--help=x"}, 1, "x"},
      {{"live", "list", "--offline", "--all"}, 4, "--offline"},
      {{"live", "list", "--all", "--offline"}, 4, "--offline"},
      {{"live", "amend-signoff", "x", "ok", "a", "\xed\xa0\x80"}, 6, "<MESSAGE>..."},
      {{"live"}, std::nullopt, ""},
      {{"setup"}, std::nullopt, ""},
  };
  for (const Row& row : rows) {
    const auto result = parse(row.words);
    ASSERT_FALSE(result) << joined(row.words);
    const kiv::cmdline::ParseError& error = result.error();
    EXPECT_EQ(error.word, row.word) << joined(row.words);
    // Must come before the `substr` below, which throws when the offset is past the end and
    // silently shortens a size that is too large.
    ASSERT_LE(error.mark.offset + error.mark.size, error.message.size()) << joined(row.words);
    EXPECT_EQ(error.message.substr(error.mark.offset, error.mark.size), row.marked) << joined(row.words);
    EXPECT_EQ(error.suggestion, row.suggestion) << joined(row.words);
    // Tip and suggestion come together or not at all, so a caller may test either one to know
    // whether there is a proposal.
    EXPECT_EQ(error.suggestion.empty(), error.tip.empty()) << joined(row.words);
  }
}
