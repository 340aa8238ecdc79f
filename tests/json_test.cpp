// The command line as JSON (kiv::cli_json): commands written and read back,
// the calls that are taken and those that are refused, and the description.
// The JSON Schemas are checked with a real validator by json_schema_test.py.
#include "kiv/cli/json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/json/document.hpp"
#include "kiv/app.hpp"
#include "kiv/cli/command_line.hpp"
#include "kiv/cli/parse.hpp"
#include "kiv/cli/render_command.hpp"
#include "kiv/cli/root.hpp"
#include "kiv/cmdline/detail/text/utf8.hpp"
#include "kiv/cmdline/json.hpp"
#include "snapshot.hpp"
#include "value_generator.hpp"

namespace {

using kiv::cli::Commands;
using kiv::cli::from_json;
using kiv::cli::LiveCommands;
using kiv::cli::ParseErrorKind;
using kiv::cli::to_json;
using Json = nlohmann::ordered_json;

constexpr kiv::cmdline::CommandDesc json_test_tree = kiv::cli::build_command_tree();

kiv::cli::ParseResult parse_words(const std::vector<std::string>& words) {
  const std::vector<std::string_view> argv(words.begin(), words.end());
  return kiv::cli::parse_command_line(argv);
}

std::string hex_of(std::string_view bytes) {
  constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

// argv -> parse -> to_json -> from_json gives the same record -> its canonical
// command line -> parse gives it again, for generated commands of every
// variant with the values hardest to carry. The doors without records agree:
// the command line's call is the record's, and a call's command line is the
// record's canonical one.
TEST(JsonRoundTrip, ParsedCommandsOfEveryVariantComeBackThroughJson) {
  kiv::testing_support::ValueGenerator generate(20261216);
  std::vector<bool> top(std::variant_size_v<Commands::variant_type>);
  std::vector<bool> live(std::variant_size_v<LiveCommands::variant_type>);
  for (int i = 0; i < 4000; ++i) {
    const auto parsed = parse_words(kiv::cli::to_command_line(generate.command()));
    ASSERT_TRUE(parsed) << parsed.error();
    const Commands& command = *parsed.value().command;
    top[command.index()] = true;
    if (const auto* group = std::get_if<Commands::Live>(&command)) live[group->command.index()] = true;

    const std::string text = to_json(command);
    const auto back = from_json(text);
    // No program can be given a word that holds NUL: such a command does not
    // come back, and the refusal names where the NUL is.
    const std::vector<std::string> words = kiv::cli::to_command_line(command);
    if (std::any_of(words.begin(), words.end(), [](const std::string& w) { return w.find('\0') != w.npos; })) {
      ASSERT_FALSE(back) << text;
      EXPECT_EQ(back.error().kind, ParseErrorKind::BadValue) << text << "\n" << back.error();
      ASSERT_TRUE(back.error().pointer) << text;
      EXPECT_TRUE(back.error().pointer->starts_with("/arguments/")) << text << "\n" << back.error();
      continue;
    }
    ASSERT_TRUE(back) << text << "\n" << back.error();
    ASSERT_EQ(*back, command) << text << "\n" << kiv::cli::render_command(*back);
    const std::vector<std::string_view> argv(words.begin(), words.end());
    const auto untyped = kiv::cmdline::command_line_json(json_test_tree, argv);
    ASSERT_TRUE(untyped) << text << "\n" << untyped.error();
    ASSERT_EQ(*untyped, text);
    const auto line = kiv::cmdline::json_command_line(json_test_tree, text);
    ASSERT_TRUE(line) << text << "\n" << line.error();
    ASSERT_EQ(*line, words) << text;
    const auto again = parse_words(kiv::cli::to_command_line(*back));
    ASSERT_TRUE(again) << text << "\n" << again.error();
    ASSERT_EQ(*again.value().command, command) << text;
  }
  for (std::size_t v = 0; v < top.size(); ++v) EXPECT_TRUE(top[v]) << "command " << v << " never generated";
  for (std::size_t v = 0; v < live.size(); ++v) EXPECT_TRUE(live[v]) << "live command " << v << " never generated";
}

TEST(JsonWrite, EveryMemberWithItsExactValue) {
  const std::pair<Commands, std::string_view> rows[] = {
      {Commands::Whoami{}, R"({"command":["whoami"],"arguments":{}})"},
      {Commands::PsycheWrapper{"", UINT64_MAX, UINT32_MAX, "-"},
       R"({"command":["_psyche-wrapper"],"arguments":{"self_id":"","period":18446744073709551615,"gen":4294967295,"session_name":"-"}})"},
      {Commands::Poll{.id = "a\"b\n\t\\", .timeout = 500, .session_id = "caf\u00e9 \U0001F600"},
       R"({"command":["poll"],"arguments":{"id":"a\"b\n\t\\","mode":"","setup":false,"live":false,"psyche":false,"timeout":500,"session_id":"café 😀","pulse_interval":null,"once":false}})"},
      {Commands::Live{LiveCommands::AmendSignoff{"p", {"a", "--x", ""}}},
       R"({"command":["live","amend-signoff"],"arguments":{"self_id":"p","message":["a","--x",""]}})"},
      {Commands::NewAlarm{"s", "5m", std::filesystem::path("-p=q r"), {}},
       R"({"command":["new-alarm"],"arguments":{"self_id":"s","time_spec":"5m","message_file":"-p=q r","message":[]}})"},
      {Commands::Send{std::string("a\0b", 3), std::nullopt, std::nullopt, true},
       R"({"command":["send"],"arguments":{"target":"a\u0000b","from":null,"reply_to":null,"deferred":true}})"},
  };
  for (const auto& [command, json] : rows) EXPECT_EQ(to_json(command), json) << kiv::cli::render_command(command);
}

// A path word that is not UTF-8 (POSIX) or holds an unpaired surrogate
// (Windows) is written as its bytes in hex, and read back the same.
TEST(JsonWrite, APathThatIsNotUnicodeIsWrittenAsItsBytes) {
#if defined(_WIN32)
  const std::filesystem::path path(std::wstring{L'a', wchar_t(0xD800), L'/'});
  const std::string_view hex = "61eda0802f";
#else
  const std::filesystem::path path(std::string("a\xff/"));
  const std::string_view hex = "61ff2f";
#endif
  const Commands command = Commands::NewAlarm{"s", "t", path, {"m"}};
  const std::string text = to_json(command);
  EXPECT_EQ(text,
            R"({"command":["new-alarm"],"arguments":{"self_id":"s","time_spec":"t","message_file":{"bytes_hex":")" +
                std::string(hex) + R"("},"message":["m"]}})");
  const auto back = from_json(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, command);
  // The command line's words, the path's word in the same form.
  EXPECT_EQ(
      kiv::cli::command_line_json(kiv::cli::to_command_line(command)),
      R"(["kiv","new-alarm",{"bytes_hex":")" + hex_of("--message-file=") + std::string(hex) + R"("},"s","t","m"])");
}

struct Accepted {
  std::string_view json;
  std::string_view rendering;
};

// What a call may leave out, and the spellings of its values that are taken.
TEST(JsonRead, CallsTakeTheirDefaultsAndEveryWholeNumber) {
  const Accepted rows[] = {
      {R"({"command": ["whoami"]})", "Whoami"},
      {R"({"command": ["whoami"], "arguments": {}})", "Whoami"},
      {R"({"command": ["setup"], "arguments": {"id": "x"}})", R"(Setup { id: "x", mode: "listen" })"},
      {R"({"command": ["setup"], "arguments": {"id": "", "mode": "wait"}})", R"(Setup { id: "", mode: "wait" })"},
      {R"({"arguments": {"id": "me"}, "command": ["poll"]})",
       R"(Poll { id: "me", mode: "listen", setup: false, live: false, psyche: false, timeout: 500, session_id: None, pulse_interval: None, once: false })"},
      {R"({"command": ["poll"], "arguments": {"id": "me", "timeout": 5.0, "pulse_interval": 1e3, "once": true}})",
       R"(Poll { id: "me", mode: "listen", setup: false, live: false, psyche: false, timeout: 5, session_id: None, pulse_interval: Some(1000), once: true })"},
      {R"({"command": ["poll"], "arguments": {"id": "me", "timeout": -0, "pulse_interval": 1844674407370955161.5e1}})",
       R"(Poll { id: "me", mode: "listen", setup: false, live: false, psyche: false, timeout: 0, session_id: None, pulse_interval: Some(18446744073709551615), once: false })"},
      {R"({"command": ["_psyche-wrapper"], "arguments": {"self_id": "s", "period": 18446744073709551615, "gen": 4294967295E0, "session_name": "m"}})",
       R"(PsycheWrapper { self_id: "s", period: 18446744073709551615, gen: 4294967295, session_name: "m" })"},
      {R"({"command": ["send"], "arguments": {"target": "\u00e9\ud83d\ude00\u0001", "from": null, "reply_to": "-x"}})",
       R"(Send { target: "é😀\u{1}", from: None, reply_to: Some("-x"), deferred: false })"},
      {R"({"command": ["live", "stop"], "arguments": {"id": null, "all": false}})",
       R"(Live { command: Stop { id: None, all: false } })"},
      {R"({"command": ["live", "list"], "arguments": {"all": true, "offline": false}})",
       R"(Live { command: List { all: true, offline: false, here: false } })"},
      {R"({"command": ["new-alarm"], "arguments": {"self_id": "s", "time_spec": "t", "message_file": {"bytes_hex": "2D3d"}}})",
       R"(NewAlarm { self_id: "s", time_spec: "t", message_file: Some("-="), message: [] })"},
      {R"({"command": ["new-alarm"], "arguments": {"self_id": "s", "time_spec": "t", "message": []}})",
       R"(NewAlarm { self_id: "s", time_spec: "t", message_file: None, message: [] })"},
      {"\xef\xbb\xbf{\"command\": [\"whoami\"]}\n", "Whoami"},
      // An exponent's sign: up, down, and none.
      {R"({"command": ["live", "start"], "arguments": {"id": "w", "period": 1e+2}})",
       R"(Live { command: Start { id: "w", period: Some(100) } })"},
      {R"({"command": ["live", "start"], "arguments": {"id": "w", "period": 10000e-2}})",
       R"(Live { command: Start { id: "w", period: Some(100) } })"},
      {R"({"command": ["live", "start"], "arguments": {"id": "w", "period": 1E-0}})",
       R"(Live { command: Start { id: "w", period: Some(1) } })"},
  };
  for (const auto& [json, rendering] : rows) {
    const auto command = from_json(json);
    ASSERT_TRUE(command) << json << "\n" << command.error();
    EXPECT_EQ(kiv::cli::render_command(*command), rendering) << json;
  }
}

struct Refused {
  std::string_view json;
  ParseErrorKind kind;
  std::string_view place;              // as the message names it
  std::vector<std::string> command{};  // the command path reached
};

std::vector<Refused> refused_calls() {
  using K = ParseErrorKind;
  return {
      {"", K::OtherFailure, "the top level"},
      {"[\"whoami\"]", K::BadValue, "the top level"},
      {R"({"command": ["whoami"]} x)", K::OtherFailure, "the top level", {"whoami"}},
      {R"({"command": ["whoami"],)", K::OtherFailure, "the top level", {"whoami"}},
      {std::string_view("{\"command\": [\"whoami\"]}\0", 24), K::OtherFailure, "the top level", {"whoami"}},
      {R"({"command": ["whoami"], "comand": 1})", K::UnexpectedArgument, "'/comand'"},
      {R"({"arguments": {}})", K::MissingArgument, "'/command'"},
      {R"({"command": "whoami"})", K::BadValue, "'/command'"},
      {R"({"command": []})", K::NoSubcommand, "'/command/0'"},
      // JSON that ends inside an object, and a place counted from 0.
      {"{", K::OtherFailure, "the top level"},
      {R"({"command":["live",]})", K::OtherFailure, "'/command/1'", {"live"}},
      {R"({"command": ["live"], "arguments": {"id": "x"}})", K::NoSubcommand, "'/command/1'", {"live"}},
      {R"({"command": ["live", "strat"]})", K::UnknownSubcommand, "'/command/1'", {"live"}},
      {R"({"command": ["whoami", "x"]})", K::UnknownSubcommand, "'/command/1'", {"whoami"}},
      {R"({"command": ["deliver"], "arguments": {"target": "t"}})", K::UnknownSubcommand, "'/command/0'"},
      {R"({"command": ["help"]})", K::UnknownSubcommand, "'/command/0'"},
      {R"({"command": [1]})", K::BadValue, "'/command/0'"},
      {R"({"command": ["live", null]})", K::BadValue, "'/command/1'", {"live"}},
      {R"({"command": ["whoami"], "arguments": []})", K::BadValue, "'/arguments'"},
      {R"({"command": ["whoami"], "arguments": null})", K::BadValue, "'/arguments'"},
      {R"({"command": ["whoami"], "arguments": {"x": 1}})", K::UnexpectedArgument, "'/arguments/x'", {"whoami"}},
      {R"({"command": ["poll"], "arguments": {"id": "a", "timout": 5}})",
       K::UnexpectedArgument,
       "'/arguments/timout'",
       {"poll"}},
      {R"({"command": ["poll"], "arguments": {"a/b~c": 5}})", K::UnexpectedArgument, "'/arguments/a~1b~0c'", {"poll"}},
      {R"({"command": ["poll"], "arguments": {}})", K::MissingArgument, "'/arguments/id'", {"poll"}},
      {R"({"command": ["poll"], "arguments": {"id": null}})", K::BadValue, "'/arguments/id'", {"poll"}},
      {R"({"command": ["poll"], "arguments": {"id": 5}})", K::BadValue, "'/arguments/id'", {"poll"}},
      {R"({"command": ["poll"], "arguments": {"id": "a", "mode": null}})", K::BadValue, "'/arguments/mode'", {"poll"}},
      {R"({"command": ["poll"], "arguments": {"id": "a", "timeout": "500"}})",
       K::BadValue,
       "'/arguments/timeout'",
       {"poll"}},
      {R"({"command": ["poll"], "arguments": {"id": "a", "timeout": -1}})",
       K::BadValue,
       "'/arguments/timeout'",
       {"poll"}},
      {R"({"command": ["poll"], "arguments": {"id": "a", "timeout": -1e30}})",
       K::BadValue,
       "'/arguments/timeout'",
       {"poll"}},
      {R"({"command": ["poll"], "arguments": {"id": "a", "timeout": 0.5}})",
       K::BadValue,
       "'/arguments/timeout'",
       {"poll"}},
      {R"({"command": ["poll"], "arguments": {"id": "a", "timeout": 1.0000000000000000001}})",
       K::BadValue,
       "'/arguments/timeout'",
       {"poll"}},
      {R"({"command": ["poll"], "arguments": {"id": "a", "timeout": 18446744073709551616}})",
       K::BadValue,
       "'/arguments/timeout'",
       {"poll"}},
      {R"({"command": ["poll"], "arguments": {"id": "a", "timeout": 1e400}})",
       K::BadValue,
       "'/arguments/timeout'",
       {"poll"}},
      {R"({"command": ["poll"], "arguments": {"id": "a", "pulse_interval": true}})",
       K::BadValue,
       "'/arguments/pulse_interval'",
       {"poll"}},
      {R"({"command": ["poll"], "arguments": {"id": "a", "once": "yes"}})", K::BadValue, "'/arguments/once'", {"poll"}},
      {R"({"command": ["poll"], "arguments": {"id": "a", "once": null}})", K::BadValue, "'/arguments/once'", {"poll"}},
      {R"({"command": ["_psyche-wrapper"], "arguments": {"self_id": "s", "period": 1, "gen": 4294967296, "session_name": "m"}})",
       K::BadValue,
       "'/arguments/gen'",
       {"_psyche-wrapper"}},
      {R"({"command": ["_psyche-wrapper"], "arguments": {"self_id": "s"}})",
       K::MissingArgument,
       "'/arguments/period', '/arguments/gen', '/arguments/session_name'",
       {"_psyche-wrapper"}},
      {R"({"command": ["live", "list"], "arguments": {"all": true, "offline": true}})",
       K::ConflictingArguments,
       "'/arguments/offline' cannot be used with '/arguments/all'",
       {"live", "list"}},
      {R"({"command": ["poll"], "arguments": {"id": "a", "timeout": 1, "timeout": 2}})",
       K::ConflictingArguments,
       "'/arguments/timeout'",
       {"poll"}},
      {R"({"command": ["new-alarm"], "arguments": {"self_id": "s", "time_spec": "t", "message_file": ""}})",
       K::MissingValue,
       "'/arguments/message_file'",
       {"new-alarm"}},
      {R"({"command": ["new-alarm"], "arguments": {"self_id": "s", "time_spec": "t", "message_file": {"bytes_hex": "zz"}}})",
       K::BadValue,
       "'/arguments/message_file/bytes_hex'",
       {"new-alarm"}},
      {R"({"command": ["new-alarm"], "arguments": {"self_id": "s", "time_spec": "t", "message_file": {"bytes_hex": "abc"}}})",
       K::BadValue,
       "'/arguments/message_file/bytes_hex'",
       {"new-alarm"}},
      {R"({"command": ["new-alarm"], "arguments": {"self_id": "s", "time_spec": "t", "message_file": {"bytes": "61"}}})",
       K::BadValue,
       "'/arguments/message_file'",
       {"new-alarm"}},
      {R"({"command": ["new-alarm"], "arguments": {"self_id": "s", "time_spec": "t", "message_file": 7}})",
       K::BadValue,
       "'/arguments/message_file'",
       {"new-alarm"}},
      {R"({"command": ["new-alarm"], "arguments": {"self_id": "s", "time_spec": "t", "message": ["a", 1]}})",
       K::BadValue,
       "'/arguments/message/1'",
       {"new-alarm"}},
      {R"({"command": ["new-alarm"], "arguments": {"self_id": "s", "time_spec": "t", "message": "a"}})",
       K::BadValue,
       "'/arguments/message'",
       {"new-alarm"}},
      {R"({"command": ["send"], "arguments": {"target": "\ud800"}})",
       K::InvalidEncoding,
       "'/arguments/target'",
       {"send"}},
      {R"({"command": ["send"], "arguments": {"target": "x\udc00"}})",
       K::InvalidEncoding,
       "'/arguments/target'",
       {"send"}},
      {R"({"command": ["send"], "arguments": {"target": "\ud800\u0041"}})",
       K::InvalidEncoding,
       "'/arguments/target'",
       {"send"}},
      {R"({"command": ["send"], "arguments": {"target": "\ud800\ud800\udc00"}})",
       K::InvalidEncoding,
       "'/arguments/target'",
       {"send"}},
      {R"({"command": ["send"], "arguments": {"target": "\ud83d\ude00", "from": "\ud800"}})",
       K::InvalidEncoding,
       "'/arguments/from'",
       {"send"}},
      {"{\"command\": [\"send\"], \"arguments\": {\"target\": \"\xff\"}}",
       K::InvalidEncoding,
       "'/arguments/target'",
       {"send"}},
      {"\xff{\"command\": [\"whoami\"]}", K::InvalidEncoding, "the top level", {}},  // not UTF-8 from its first byte
      {"{\"command\": [\"send\"], \"arguments\": {\"target\": \"\xed\xa0\x80\"}}",
       K::InvalidEncoding,
       "'/arguments/target'",
       {"send"}},
      {R"({"command": ["send"], "arguments": {"target": tru}})", K::OtherFailure, "'/arguments/target'", {"send"}},
      // Refused where it stops, whatever follows.
      {"{\"command\": [\"send\"], \"arguments\": {\"target\": tru, \"from\": \"\xff\"}}",
       K::OtherFailure,
       "'/arguments/target'",
       {"send"}},
      {R"({"command": ["send"], "arguments": {"target": "a", "target": "b", "from": tru}})",
       K::ConflictingArguments,
       "'/arguments/target'",
       {"send"}},
      {"{\"command\": [\"send\"], \"arguments\": {\"target\": \"a\tb\"}}",
       K::OtherFailure,
       "'/arguments/target'",
       {"send"}},
      // An escape, then what would read as a lone low surrogate if the escape
      // were not skipped, then a raw tab: refused as JSON.
      {"{\"command\": [\"send\"], \"arguments\": {\"target\": \"\\nxdc00\tb\"}}",
       K::OtherFailure,
       "'/arguments/target'",
       {"send"}},
      // An escaped backslash before "ud800", and the string left open: the
      // string is not ended, and holds no escape of a surrogate.
      {R"({"command": ["send"], "arguments": {"target": "\\ud800)", K::OtherFailure, "'/arguments/target'", {"send"}},
      // Escapes, a surrogate pair among them, then a raw tab: refused as
      // JSON, not for a surrogate.
      {"{\"command\": [\"send\"], \"arguments\": {\"target\": \"\\n\\ud83d\\ude00\tb\"}}",
       K::OtherFailure,
       "'/arguments/target'",
       {"send"}},
      {R"({"command": ["send"], "arguments": {"target": 'a'}})", K::OtherFailure, "'/arguments/target'", {"send"}},
      {R"({"command": ["send"], "arguments": {"target": "a"} /* c */})", K::OtherFailure, "the top level", {"send"}},
      // What a terminal would act on, in every place a message quotes: the
      // command's name, a member's name, a name under a group, a pointer
      // token, the JSON library's own account of a byte that is not UTF-8.
      {R"({"command":["\u001b]0;pwned\u0007x"]})", K::UnknownSubcommand, "'\\u{1b}]0;pwned\\u{7}x'"},
      {R"({"command":["live","\u009b2J\u007f"]})", K::UnknownSubcommand, "'\\u{9b}2J\\u{7f}'", {"live"}},
      {R"({"command":["whoami"],"arguments":{"\u001b[31m/~x\u2028":1}})",
       K::UnexpectedArgument,
       "'/arguments/\\u{1b}[31m~1~0x\\u{2028}'",
       {"whoami"}},
      {R"({"command":["whoami"],"\u001b]0;t\u0007":1})", K::UnexpectedArgument, "'/\\u{1b}]0;t\\u{7}'"},
      {"{\"command\":[\"send\"],\"arguments\":{\"target\":\"a\x1b\x9b\"}}",
       K::OtherFailure,
       "'/arguments/target'",
       {"send"}},
      {"{\"command\":[\"send\"],\"arguments\":{\"target\":x\x1b]0;t\x07}}",
       K::OtherFailure,
       "'/arguments/target'",
       {"send"}},
      // No word of a command line can hold NUL, in a string, a list or a path.
      {R"({"command":["send"],"arguments":{"target":"a\u0000b"}})", K::BadValue, "'/arguments/target'", {"send"}},
      {R"({"command":["send"],"arguments":{"target":"a","from":"\u0000"}})",
       K::BadValue,
       "'/arguments/from'",
       {"send"}},
      {R"({"command":["new-alarm"],"arguments":{"self_id":"s","time_spec":"t","message":["a","b\u0000"]}})",
       K::BadValue,
       "'/arguments/message/1'",
       {"new-alarm"}},
      {R"({"command":["new-alarm"],"arguments":{"self_id":"s","time_spec":"t","message_file":"/tmp\u0000"}})",
       K::BadValue,
       "'/arguments/message_file'",
       {"new-alarm"}},
      {R"({"command":["new-alarm"],"arguments":{"self_id":"s","time_spec":"t","message_file":{"bytes_hex":"2f746d7000"}}})",
       K::BadValue,
       "'/arguments/message_file/bytes_hex'",
       {"new-alarm"}},
      // Repairs: a name misspelt, a command at the wrong level.
      {R"({"command":["poll"],"arguments":{"id":"a","timout":5}})",
       K::UnexpectedArgument,
       "'/arguments/timout'",
       {"poll"}},
      {R"({"command":["start"],"arguments":{"id":"w"}})", K::UnknownSubcommand, "'/command/0'"},
  };
}

// Each refused call: the kind the command line would give for the same
// fault, a message naming the place at fault, and the command reached.
TEST(JsonRead, RefusedCallsNameTheirKindAndPlace) {
  for (const Refused& row : refused_calls()) {
    const auto command = from_json(row.json);
    ASSERT_FALSE(command) << row.json << "\n" << kiv::cli::render_command(*command);
    const kiv::cli::ParseError& error = command.error();
    EXPECT_EQ(error.kind, row.kind) << row.json << "\n" << error;
    EXPECT_NE(error.message.find(row.place), std::string::npos) << row.json << "\n" << error;
    EXPECT_EQ(error.command, row.command) << row.json;
  }
}

// Only where a call's argument values stand, or the values of a list that
// stands there, is a number's text kept, with its pointer: many numbers under
// one long name elsewhere cost no more than their text.
TEST(JsonRead, TheTextOfANumberIsKeptWhereAnArgumentsValueStands) {
  const auto kept = kiv::cmdline::json::read_document(R"({"arguments": {"a": -1, "b": [-2, 1.5], "c": {"d": 2.5}},
                                                          "x": [-3], "y": -4.5, "z": {"w": 0.5}})");
  ASSERT_FALSE(kept.failure) << *kept.failure;
  using Numbers = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(kept.document.numbers,
            (Numbers{{"/arguments/a", "-1"}, {"/arguments/b/0", "-2"}, {"/arguments/b/1", "1.5"}, {"/z/w", "0.5"}}));
}

TEST(JsonRead, NestingIsBounded) {
  for (const std::size_t depth : {63, 64, 65, 100000}) {
    std::string text = R"({"command": ["whoami"], "arguments": {"x": )";
    text.append(depth - 2, '[');
    text.append(depth - 2, ']');
    text += "}}";
    const auto command = from_json(text);
    ASSERT_FALSE(command);
    EXPECT_EQ(command.error().kind, depth <= 64 ? ParseErrorKind::UnexpectedArgument : ParseErrorKind::OtherFailure)
        << depth << " " << command.error();
    if (depth > 64) {
      EXPECT_TRUE(command.error().message.ends_with(": nested deeper than 64 levels")) << depth;
    }
  }
}

// The refused calls as the program shows them (KIV_INPUT=json): as text, then
// as JSON with the pointer, suggestion and corrected call of each.
TEST(Snapshot, RefusedCallsAsPeopleSeeThem) {
  std::string text;
  for (const Refused& row : refused_calls()) {
    const std::string input(row.json);
    const std::string_view argv[] = {"kiv"};
    const kiv::app::Outcome outcome = kiv::app::run_input(
        "json", [&](std::size_t) { return std::optional<std::string>(input); }, argv, 80);
    const kiv::app::Outcome json = kiv::app::run_input(
        "json", [&](std::size_t) { return std::optional<std::string>(input); }, argv, 80, {}, kiv::app::Output::json);
    std::string shown;
    kiv::cmdline::detail::text::append_readable(shown, input);
    text += "$ kiv <<< " + shown + "\n" + outcome.err + "[" + std::string(kiv::cmdline::to_string(row.kind)) +
            ", status " + std::to_string(outcome.status) + "]\n" + json.err + "\n";
    EXPECT_EQ(outcome.out, "") << input;
    EXPECT_EQ(json.out, "") << input;
    EXPECT_EQ(json.status, outcome.status) << input;
  }
  kiv::testing_support::expect_snapshot("json_failures.txt", text);
}

// The description holds every visible command, groups too, in the order of
// the help, and no hidden command or alias; each argument in declaration
// order, and a schema for each command that can be called.
TEST(JsonDescribe, EveryVisibleCommandAndNothingHidden) {
  const Json description = Json::parse(kiv::cli::describe());
  EXPECT_EQ(description["format"], kiv::cli::description_format);
  EXPECT_EQ(description["format_version"], kiv::cli::description_format_version);
  EXPECT_EQ(description["program"], "kiv");
  EXPECT_EQ(description["version"], kiv::cli::version);

  std::vector<std::pair<std::vector<std::string>, const kiv::cmdline::CommandDesc*>> visible;
  const auto walk =
      [&](const auto& self, const kiv::cmdline::CommandDesc& command, const std::vector<std::string>& path) -> void {
    for (const kiv::cmdline::CommandDesc& sub : command.subcommands) {
      if (sub.hidden) continue;
      std::vector<std::string> below = path;
      below.emplace_back(sub.name);
      visible.emplace_back(below, &sub);
      self(self, sub, below);
    }
  };
  static constexpr kiv::cmdline::CommandDesc tree = kiv::cli::build_command_tree();
  walk(walk, tree, {});
  const Json& commands = description["commands"];
  ASSERT_EQ(commands.size(), visible.size());
  for (std::size_t i = 0; i < visible.size(); ++i) {
    const auto& [path, desc] = visible[i];
    const Json& entry = commands[i];
    EXPECT_EQ(entry["path"].get<std::vector<std::string>>(), path);
    EXPECT_EQ(entry["help"], desc->help);
    ASSERT_EQ(entry["arguments"].size(), desc->args.size());
    std::vector<std::string> ids;
    for (std::size_t a = 0; a < desc->args.size(); ++a) {
      EXPECT_EQ(entry["arguments"][a]["name"], desc->args[a].id);
      ids.emplace_back(desc->args[a].id);
    }
    if (desc->subcommand_required) {
      EXPECT_TRUE(entry["input_schema"].is_null()) << entry["path"];
      continue;
    }
    // A command that reads a body takes it as a member of its own, after its arguments.
    if (!desc->body.empty()) ids.emplace_back("body");
    std::vector<std::string> properties;
    for (const auto& [name, schema] : entry["input_schema"]["properties"].items()) properties.push_back(name);
    EXPECT_EQ(properties, ids) << entry["path"];
  }
}

TEST(JsonDescribe, ArgumentsAndSchemasOfOneCommand) {
  const Json description = Json::parse(kiv::cli::describe());
  for (const Json& entry : description["commands"]) {
    if (entry["path"] != Json::array({"poll"})) continue;
    EXPECT_EQ(entry["usage"], "kiv poll [OPTIONS] <ID> [MODE]");
    EXPECT_EQ(
        entry["arguments"][5].dump(),
        R"j({"name":"timeout","usage":"--timeout <TIMEOUT>","positional":false,"long":"--timeout","short":null,"value_name":"TIMEOUT","type":"u64","required":false,"default":500,"conflicts":[],"list":false,"summary":"TCP accept timeout in milliseconds (default: 500)","help":"TCP accept timeout in milliseconds (default: 500)"})j");
    const Json& schema = entry["input_schema"];
    EXPECT_EQ(
        schema["properties"]["timeout"].dump(),
        R"j({"type":"integer","minimum":0,"maximum":18446744073709551615,"default":500,"description":"TCP accept timeout in milliseconds (default: 500)"})j");
    // Nullable as a choice of single types, which every host takes.
    EXPECT_EQ(
        schema["properties"]["pulse_interval"].dump(),
        R"j({"anyOf":[{"type":"integer","minimum":0,"maximum":18446744073709551615},{"type":"null"}],"description":"Pulse interval in seconds. Emit PULSE_TRIGGER and exit after this many seconds with no message"})j");
    EXPECT_EQ(schema["required"].dump(), R"(["id"])");
    EXPECT_EQ(schema["additionalProperties"], false);
  }
  for (const Json& entry : description["commands"]) {
    if (entry["path"] != Json::array({"live", "list"})) continue;
    // A conflict shows on both of its arguments, whichever declares it.
    for (const Json& argument : entry["arguments"]) {
      if (argument["name"] == "all") {
        EXPECT_EQ(argument["conflicts"].dump(), R"(["offline"])");
      } else if (argument["name"] == "offline") {
        EXPECT_EQ(argument["conflicts"].dump(), R"(["all"])");
      }
    }
    EXPECT_EQ(
        entry["input_schema"]["allOf"].dump(),
        R"([{"not":{"required":["offline","all"],"properties":{"offline":{"const":true},"all":{"const":true}}}}])");
  }
}

// The one JSON writer: every character that is not printable is a \u escape
// (C0, DEL, C1, U+2028, U+2029, format characters; beyond the BMP as a
// surrogate pair), a byte that is not UTF-8 is U+FFFD, and the rest is as it
// is; read back, the text is exactly what was written.
TEST(JsonWrite, NothingATerminalActsOnIsWrittenRaw) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"plain \xc3\xa9 \xf0\x9f\x98\x80", R"("plain é 😀")"},
      {"\x1b]0;t\x07", R"("\u001b]0;t\u0007")"},
      {"\t\n\r", R"("\t\n\r")"},
      {"\x7f\xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0\xc2\xa1", R"("\u007f\u0080\u009b\u009f\u00a0¡")"},
      {"\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\x8b\xe2\x80\xae", R"("\u2028\u2029\u200b\u202e")"},
      {"\xf3\xa0\x80\x81", R"("\udb40\udc01")"},  // U+E0001, a tag
      {"a\xff"
       "b",
       "\"a\xef\xbf\xbd"
       "b\""},
      {"\"\\", R"("\"\\")"},
  };
  for (const auto& [text, written] : rows) {
    const std::string out = kiv::cmdline::json::write(Json(std::string(text)));
    EXPECT_EQ(out, written) << testing::PrintToString(text);
    if (kiv::cmdline::detail::text::is_valid_utf8(text)) {
      EXPECT_EQ(Json::parse(out), text) << out;
    }
  }
}

// A failure as JSON: its kind, message, the command reached, the word at
// fault, the suggestion and the corrected line (its words as a command line's
// are written), the usage.
TEST(JsonWrite, FailuresAndRequests) {
  const std::pair<std::vector<std::string_view>, std::string_view> rows[] = {
      {{"kiv", "live", "list", "--offline", "--all"},
       R"({"kind":"ConflictingArguments","message":"the argument '--offline' cannot be used with '--all'","command":["live","list"],"word":4,"pointer":null,"suggestion":null,"corrected":null,"usage":"Usage: kiv live list [OPTIONS]"})"},
      {{"kiv", "poll", "x", "--timout", "5"},
       R"({"kind":"UnexpectedArgument","message":"unexpected argument '--timout' found","command":["poll"],"word":3,"pointer":null,"suggestion":"--timeout","corrected":["kiv","poll","x","--timeout","5"],"usage":"Usage: kiv poll [OPTIONS] <ID> [MODE]"})"},
      {{"kiv", "start", "\xff"},
       R"({"kind":"UnknownSubcommand","message":"unrecognized subcommand 'start'","command":[],"word":1,"pointer":null,"suggestion":"kiv live start","corrected":null,"usage":"Usage: kiv <COMMAND>"})"},
      {{"kiv", "live", "new-alarm", "s", "5m", "--message-file", "a\xff"},
       R"({"kind":"UnknownSubcommand","message":"unrecognized subcommand 'new-alarm'","command":["live"],"word":2,"pointer":null,"suggestion":"kiv new-alarm","corrected":["kiv","new-alarm","s","5m","--message-file",{"bytes_hex":"61ff"}],"usage":"Usage: kiv live <COMMAND>"})"},
      {{"kiv", "help", "whoami"},
       R"({"kind":"HelpRequested","message":"Identify which active perch belongs to this session\n\nUsage: kiv whoami\n\nOptions:\n  -h, --help  Print help","command":["whoami"],"word":null,"pointer":null,"suggestion":null,"corrected":null,"usage":"Usage: kiv whoami"})"},
  };
  for (const auto& [argv, json] : rows) {
    const auto result = kiv::cli::parse_command_line(argv);
    ASSERT_FALSE(result);
    EXPECT_EQ(to_json(result.error()), json);
  }
}

// What a refused call suggests, with the call corrected where that call is
// taken, the place at fault as a pointer, and the part of its message shown
// as at fault.
TEST(JsonRead, RefusedCallsSuggestAndMarkWhatIsAtFault) {
  struct Row {
    std::string_view json;
    std::string_view suggestion;
    std::string_view pointer;
    std::string_view corrected;  // "" for none
  };
  const Row rows[] = {
      {R"({"command": ["poll"], "arguments": {"id": "a", "timout": 5}})",
       "timeout",
       "/arguments/timout",
       R"({"command":["poll"],"arguments":{"id":"a","timeout":5}})"},
      {R"({"command": ["live", "strat"], "arguments": {"id": "w"}})",
       "start",
       "/command/1",
       R"({"command":["live","start"],"arguments":{"id":"w"}})"},
      // Misspelt, and nothing takes the call: the suggestion alone.
      {R"({"command": ["live", "strat"]})", "start", "/command/1", ""},
      // At the wrong level: the whole path, as on the command line.
      {R"({"command": ["start"], "arguments": {"id": "w"}})",
       "kiv live start",
       "/command/0",
       R"({"command":["live","start"],"arguments":{"id":"w"}})"},
      {R"({"command": ["live", "poll"], "arguments": {"id": "w"}})",
       "kiv poll",
       "/command/1",
       R"({"command":["poll"],"arguments":{"id":"w"}})"},
      {R"({"comand": ["whoami"]})", "command", "/comand", R"({"command":["whoami"]})"},
      // An alias, which the command line takes: the call names the command.
      {R"({"command": ["ask"], "arguments": {"target": "x"}})",
       "ring",
       "/command/0",
       R"({"command":["ring"],"arguments":{"target":"x"}})"},
      // The name it would take is given too: the corrected call is refused.
      {R"({"command": ["poll"], "arguments": {"id": "a", "timout": 5, "timeout": 6}})",
       "timeout",
       "/arguments/timout",
       ""},
      {R"({"command": ["poll"], "arguments": {"id": "a", "zzzzzz": 5}})", "", "/arguments/zzzzzz", ""},
  };
  for (const Row& row : rows) {
    const auto command = from_json(row.json);
    ASSERT_FALSE(command) << row.json;
    EXPECT_EQ(command.error().suggestion, row.suggestion) << row.json;
    EXPECT_EQ(command.error().pointer, std::optional<std::string>(row.pointer)) << row.json;
    EXPECT_EQ(command.error().corrected_call, row.corrected) << row.json;
    if (!row.corrected.empty()) {
      EXPECT_TRUE(from_json(row.corrected)) << row.corrected;
    }
    EXPECT_EQ(command.error().word, std::nullopt) << row.json;
  }
  const auto command = from_json(R"({"command": ["live", "list"], "arguments": {"all": true, "offline": true}})");
  ASSERT_FALSE(command);
  const kiv::cmdline::Styles styles = kiv::cmdline::Styles::ansi();
  EXPECT_TRUE(kiv::cmdline::display_string(command.error(), styles)
                  .starts_with("\x1b[1m\x1b[31merror:\x1b[0m the member '\x1b[33m/arguments/offline\x1b[0m' cannot be "
                               "used with '/arguments/all'"))
      << kiv::cmdline::display_string(command.error(), styles);
}

}  // namespace
