// Calls of a tree that declares what kiv's own commands do not: signed,
// floating-point and counted values, ranges, choices, lengths, a check of
// its own, an option given once per value, an environment variable, a need
// and groups. Each call the reader takes gives words that the parser takes
// to the same values; each it refuses names the member at fault and says
// what is expected as the command line says it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/cmdline/json.hpp"
#include "kiv/cmdline/matcher.hpp"

namespace declared_test {
namespace {

using kiv::cmdline::ArgDesc;
using kiv::cmdline::CommandDesc;
using kiv::cmdline::ParseErrorKind;
using kiv::cmdline::ValueKind;
using Json = nlohmann::ordered_json;

// An empty string accepts the value; any other text is the reason for refusal and ends up in the
// error message. It is asked about one item at a time: for ["x", "y,z"] the failure points at
// /arguments/tag/1, not at the whole list.
std::string tag_check(std::string_view tag) {
  return tag.find(',') == std::string_view::npos ? "" : "a tag holds no comma";
}

// The order shows: the message "expected one of zstd, lz4, none" and the choices in the
// description list them as they stand here.
constexpr std::string_view compressions[] = {"zstd", "lz4", "none"};
// Needs, like group members, name arguments by id, which may differ from the long option:
// keep_last is given as --keep-last.
constexpr std::string_view sign_needs[] = {"key"};
// Both are global, so a call of create may name them among its own arguments, and their words then
// come before the subcommand. The repo default is not written out as a word when a call leaves
// repo out, because a word would win over the environment variable. A count is written as the flag
// repeated: 2 gives --verbose twice and 0 gives nothing.
constexpr ArgDesc root_args[] = {
    {.id = "repo",
     .value_name = "PATH",
     .long_name = "repo",
     .kind = ValueKind::Path,
     .global = true,
     .has_default = true,
     .default_value = ".",
     .env = "KIV_DECLARED_TEST_REPO"},
    {.id = "verbose", .long_name = "verbose", .short_name = 'v', .kind = ValueKind::Count, .global = true, .max = 3},
};
// The order of these entries is relied on twice. The words of a call follow it, and the
// description test finds arguments by position: nice is /commands/0/arguments/2, compression is 4,
// name is 7. An entry put in the middle shifts all of those pointers. The positional paths come
// last.
constexpr ArgDesc create_args[] = {
    {.id = "tag", .value_name = "TAG", .long_name = "tag", .list = true, .check = tag_check},
    {.id = "level",
     .value_name = "N",
     .long_name = "level",
     .kind = ValueKind::U32,
     .has_default = true,
     .default_value = "3",
     .min = 0,
     .max = 9},
    {.id = "nice",
     .value_name = "N",
     .long_name = "nice",
     .kind = ValueKind::I64,
     .has_default = true,
     .default_value = "0",
     .min = -20,
     .max = 19},
    {.id = "bandwidth",
     .value_name = "MIB_S",
     .long_name = "bandwidth",
     .kind = ValueKind::F64,
     .low = 0,
     .low_open = true},
    {.id = "compression",
     .value_name = "ALGO",
     .long_name = "compression",
     .has_default = true,
     .default_value = "zstd",
     .choices = compressions},
    {.id = "sign", .long_name = "sign", .kind = ValueKind::Flag, .needs = sign_needs},
    {.id = "key", .value_name = "KEY", .long_name = "key", .kind = ValueKind::Path},
    {.id = "name", .value_name = "NAME", .long_name = "name", .min_length = 1, .max_length = 3},
    {.id = "offsets", .value_name = "OFFSET", .long_name = "offset", .kind = ValueKind::I64, .list = true},
    // Bounds of every shape: a least value only, a closed and an open bound, a longest text only.
    {.id = "ratio", .value_name = "R", .long_name = "ratio", .kind = ValueKind::F64, .low = 1},
    {.id = "share",
     .value_name = "S",
     .long_name = "share",
     .kind = ValueKind::F64,
     .low = 0,
     .high = 1,
     .high_open = true},
    {.id = "label", .value_name = "LABEL", .long_name = "label", .max_length = 3},
    {.id = "paths", .value_name = "PATH", .index = 1, .kind = ValueKind::Path, .required = true, .list = true},
};
constexpr std::string_view keep_members[] = {"keep_last", "keep_daily"};
constexpr std::string_view speed_members[] = {"fast", "slow"};
// The two groups are opposites. The first needs at least one member and lets both be given, since
// multiple is true unless declared otherwise; the second may be left out but takes at most one
// member.
constexpr kiv::cmdline::ArgGroup prune_groups[] = {
    {.id = "keep", .members = keep_members, .required = true},
    {.id = "speed", .members = speed_members, .multiple = false},
};
// None of these is required by itself; the need for one of the first two comes from the keep group
// alone. The lack of one is reported at keep_last, the group's first member.
constexpr ArgDesc prune_args[] = {
    {.id = "keep_last", .value_name = "N", .long_name = "keep-last", .kind = ValueKind::U32, .min = 1},
    {.id = "keep_daily", .value_name = "N", .long_name = "keep-daily", .kind = ValueKind::U32, .min = 1},
    {.id = "fast", .long_name = "fast", .kind = ValueKind::Flag},
    {.id = "slow", .long_name = "slow", .kind = ValueKind::Flag},
};
// Create must stay first and prune second, as the description test reaches them as /commands/0 and
// /commands/1.
constexpr CommandDesc commands[] = {
    {.name = "create", .help = "Create", .args = create_args},
    {.name = "prune", .help = "Prune", .args = prune_args, .groups = prune_groups},
};
constexpr CommandDesc root = {
    .name = "bk", .version = "0.1.0", .subcommand_required = true, .args = root_args, .subcommands = commands};

// The words leave out the program name, which the loop puts in front before comparing.
struct Taken {
  std::string_view call;
  std::vector<std::string> words;  // after "bk"
};

// Calls and the words they stand for: each value written as the parser reads
// it, a default where no environment variable may give the value first.
TEST(JsonDeclared, CallsGiveTheWordsThatParseToTheirValues) {
  const std::vector<Taken> rows = {
      {R"({"command": ["create"], "arguments": {"paths": ["/a"]}})",
       {"create", "--level=3", "--nice=0", "--compression=zstd", "/a"}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "nice": -20, "level": 9.0}})",
       {"create", "--level=9", "--nice=-20", "--compression=zstd", "/a"}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "bandwidth": 2.5, "compression": "lz4"}})",
       {"create", "--level=3", "--nice=0", "--bandwidth=2.5", "--compression=lz4", "/a"}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "bandwidth": 1e-300}})",
       {"create", "--level=3", "--nice=0", "--bandwidth=1e-300", "--compression=zstd", "/a"}},
      {R"({"command": ["create"], "arguments": {"paths": ["-a", "b"], "tag": ["x", "y z"], "offsets": [-5, 0, 7]}})",
       {"create",
        "--tag=x",
        "--tag=y z",
        "--level=3",
        "--nice=0",
        "--compression=zstd",
        "--offset=-5",
        "--offset=0",
        "--offset=7",
        "--",
        "-a",
        "b"}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "verbose": 2, "repo": "/r"}})",
       {"--repo=/r", "--verbose", "--verbose", "create", "--level=3", "--nice=0", "--compression=zstd", "/a"}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "verbose": 0, "sign": true, "key": "k", "name": "\u00e9"}})",
       {"create", "--level=3", "--nice=0", "--compression=zstd", "--sign", "--key=k", "--name=\xc3\xa9", "/a"}},
      {R"({"command": ["prune"], "arguments": {"keep_daily": 1, "slow": true}})",
       {"prune", "--keep-daily=1", "--slow"}},
  };
  for (const Taken& row : rows) {
    SCOPED_TRACE(row.call);
    // A result holds either the words or an error. The error streamed after the assertion is read
    // only when the assertion fails, so it is never touched on success.
    const auto words = kiv::cmdline::json_command_line(root, row.call);
    ASSERT_TRUE(words) << words.error().message;
    std::vector<std::string> expected{"bk"};
    expected.insert(expected.end(), row.words.begin(), row.words.end());
    EXPECT_EQ(*words, expected);
    // The parser takes the words to the values the call gave.
    const std::vector<std::string_view> argv(words->begin(), words->end());
    // This closes the circle: the words are parsed and written as a call again, so a word that
    // looks right but reads back as another value is still caught.
    const auto parsed = kiv::cmdline::command_line_json(root, argv);
    ASSERT_TRUE(parsed) << parsed.error().message;
    const Json back = Json::parse(*parsed);
    const Json call = Json::parse(row.call);  // kept: the loop walks inside it
    // Only members the call gave are compared, so defaults filled in on the way do not matter.
    // Numbers compare by value, which lets the 9.0 of a call equal a 9 that comes back.
    for (const auto& [name, value] : call["arguments"].items()) {
      EXPECT_EQ(back["arguments"][name], value) << name << " in " << *parsed;
    }
  }
}

// One fault seen from both doors. The kind is expected of the call and of the command line alike,
// while the pointer and the text are checked on the call's error. Where command_line is empty, as
// for a string given in place of an array, only the call is tried.
struct Refused {
  std::string_view call;
  ParseErrorKind kind;
  // A fault inside a list ends in the item's index, counted from 0. A conflict points at the later
  // of the two members, so fast with slow is reported at /arguments/slow.
  std::string_view pointer;
  std::string_view says;                       // in the message
  std::vector<std::string_view> command_line;  // the same fault as words after "bk", or none
};

TEST(JsonDeclared, RefusedCallsNameTheMemberAndSayWhatIsExpected) {
  // The numbers sit at or just past the bounds: -21 and 20 for nice, whose range is -20 to 19. An
  // open bound refuses the bound itself, so 0 fails for bandwidth and 1 for share. The offsets
  // declare no range, so the limits of a 64-bit integer apply to them. Null is offered for
  // bandwidth, which may be left without a value, but not for nice, which has a default; the same
  // goes for verbose, where null is refused.
  const std::vector<Refused> rows = {
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "nice": -21}})",
       ParseErrorKind::BadValue,
       "/arguments/nice",
       "-21 is too small; expected a whole number from -20 to 19",
       {"create", "--nice=-21", "/a"}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "nice": 20}})",
       ParseErrorKind::BadValue,
       "/arguments/nice",
       "20 is too large; expected a whole number from -20 to 19",
       {"create", "--nice=20", "/a"}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "nice": -1.5}})",
       ParseErrorKind::BadValue,
       "/arguments/nice",
       "-1.5 is not a whole number",
       {}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "nice": "3"}})",
       ParseErrorKind::BadValue,
       "/arguments/nice",
       "expected a whole number from -20 to 19, found a string",
       {}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "level": 10}})",
       ParseErrorKind::BadValue,
       "/arguments/level",
       "10 is too large; expected a whole number from 0 to 9",
       {"create", "--level=10", "/a"}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "level": -1}})",
       ParseErrorKind::BadValue,
       "/arguments/level",
       "-1 is negative; expected a whole number from 0 to 9",
       {"create", "--level=-1", "/a"}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "bandwidth": 0}})",
       ParseErrorKind::BadValue,
       "/arguments/bandwidth",
       "expected a number greater than 0",
       {"create", "--bandwidth=0", "/a"}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "bandwidth": "fast"}})",
       ParseErrorKind::BadValue,
       "/arguments/bandwidth",
       "expected a number greater than 0 or null, found a string",
       {}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "compression": "zstdd"}})",
       ParseErrorKind::BadValue,
       "/arguments/compression",
       "expected one of zstd, lz4, none",
       {"create", "--compression=zstdd", "/a"}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "name": "abcd"}})",
       ParseErrorKind::BadValue,
       "/arguments/name",
       "is too long; expected text of 1 to 3 characters",
       {"create", "--name=abcd", "/a"}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "ratio": 0.5}})",
       ParseErrorKind::BadValue,
       "/arguments/ratio",
       "is too small; expected a number of at least 1",
       {"create", "--ratio=0.5", "/a"}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "share": 1}})",
       ParseErrorKind::BadValue,
       "/arguments/share",
       "is too large; expected a number of at least 0 and less than 1",
       {"create", "--share=1", "/a"}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "label": "abcd"}})",
       ParseErrorKind::BadValue,
       "/arguments/label",
       "is too long; expected text of at most 3 characters",
       {"create", "--label=abcd", "/a"}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "name": ""}})",
       ParseErrorKind::BadValue,
       "/arguments/name",
       "is too short",
       {"create", "--name=", "/a"}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "tag": ["x", "y,z"]}})",
       ParseErrorKind::BadValue,
       "/arguments/tag/1",
       "a tag holds no comma",
       {"create", "--tag=x", "--tag=y,z", "/a"}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "tag": "x"}})",
       ParseErrorKind::BadValue,
       "/arguments/tag",
       "expected an array of strings, found a string",
       {}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "offsets": [1, -1e30]}})",
       ParseErrorKind::BadValue,
       "/arguments/offsets/1",
       "-1e30 is too small",
       {}},
      // Every digit of an exponent counts: 2e19 is past the largest 64-bit number, 2e18 not.
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "offsets": [2e19]}})",
       ParseErrorKind::BadValue,
       "/arguments/offsets/0",
       "2e19 is too large",
       {}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "verbose": 4}})",
       ParseErrorKind::BadValue,
       "/arguments/verbose",
       "4 is too large; expected a whole number from 0 to 3",
       {}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "verbose": -1}})",
       ParseErrorKind::BadValue,
       "/arguments/verbose",
       "-1 is negative",
       {}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "verbose": null}})",
       ParseErrorKind::BadValue,
       "/arguments/verbose",
       "found null",
       {}},
      {R"({"command": ["create"], "arguments": {"paths": ["/a"], "sign": true}})",
       ParseErrorKind::MissingArgument,
       "/arguments/sign",
       "cannot be given without '/arguments/key'",
       {"create", "--sign", "/a"}},
      {R"({"command": ["prune"], "arguments": {"fast": true}})",
       ParseErrorKind::MissingArgument,
       "/arguments/keep_last",
       "one of '/arguments/keep_last', '/arguments/keep_daily'",
       {"prune", "--fast"}},
      {R"({"command": ["prune"], "arguments": {"keep_last": 1, "fast": true, "slow": true}})",
       ParseErrorKind::ConflictingArguments,
       "/arguments/slow",
       "cannot be used with '/arguments/fast'",
       {"prune", "--keep-last=1", "--fast", "--slow"}},
  };
  for (const Refused& row : rows) {
    SCOPED_TRACE(row.call);
    const auto words = kiv::cmdline::json_command_line(root, row.call);
    // The words are streamed only when the assertion fails, that is, when the call was taken and
    // there are words to show.
    ASSERT_FALSE(words) << Json(*words).dump();
    const kiv::cmdline::ParseError& error = words.error();
    EXPECT_EQ(error.kind, row.kind) << error.message;
    // The pointer is optional in the error, so the row's text is wrapped to match; an error
    // without a pointer fails the comparison.
    EXPECT_EQ(error.pointer, std::optional<std::string>(row.pointer)) << error.message;
    // A part of the message is enough, so the wording around it, such as the quoted value, can
    // change without breaking the row.
    EXPECT_NE(error.message.find(row.says), std::string::npos) << error.message;
    if (row.command_line.empty()) continue;
    // The command line refuses the same fault, of the same kind, and says
    // what it expects in the same words.
    std::vector<std::string_view> argv{"bk"};
    argv.insert(argv.end(), row.command_line.begin(), row.command_line.end());
    kiv::cmdline::MatchResult match;
    const auto line = kiv::cmdline::match(root, argv, match);
    // Here a true value means refusal: match returns the error if there is one, the reverse of the
    // result that json_command_line gives.
    ASSERT_TRUE(line);
    EXPECT_EQ(line->kind, row.kind) << line->message;
    // The two messages may begin differently, so only the part from "expected " on is compared.
    // For nice at -21 that is "expected a whole number from -20 to 19". Messages without that
    // word, such as the one for a missing need, are compared by kind alone.
    if (const std::size_t at = error.message.find("expected "); at != std::string::npos) {
      // A call may also give null where the value is optional.
      std::string expected = error.message.substr(at);
      // The 8 is the length of " or null". For bandwidth at 0 this cuts the text to "expected a
      // number greater than 0", since the command line has no way to write null.
      if (expected.ends_with(" or null")) expected.resize(expected.size() - 8);
      EXPECT_NE(line->message.find(expected), std::string::npos) << line->message;
    }
  }
}

// A value that is not one of the choices, near one, gets the tip the command
// line gives and the call with that value in its place, which is taken.
TEST(JsonDeclared, AChoiceRefusedSuggestsTheNearOneAndTheCallWithIt) {
  // The value is one letter away from zstd, close enough to be suggested.
  const auto words = kiv::cmdline::json_command_line(
      root, R"({"command": ["create"], "arguments": {"paths": ["/a"], "compression": "zstf"}})");
  ASSERT_FALSE(words);
  const kiv::cmdline::ParseError& error = words.error();
  // The suggestion is the bare value, for a program to use; the tip is the sentence for a person.
  EXPECT_EQ(error.suggestion, "zstd");
  EXPECT_EQ(error.tip, "a similar value exists: 'zstd'");
  // Both sides are parsed first, so spacing does not matter, but the members must keep their
  // order: ordered_json compares objects in sequence.
  EXPECT_EQ(Json::parse(error.corrected_call),
            Json::parse(R"({"command": ["create"], "arguments": {"paths": ["/a"], "compression": "zstd"}})"));
  // The offered call is read again, as a caller would send it, so it must be valid as a whole and
  // not only at the replaced value.
  EXPECT_TRUE(kiv::cmdline::json_command_line(root, error.corrected_call));
  // Far from every choice: no tip, and no call to offer.
  const auto far = kiv::cmdline::json_command_line(
      root, R"({"command": ["create"], "arguments": {"paths": ["/a"], "compression": "brotli"}})");
  ASSERT_FALSE(far);
  // Having nothing to offer is told by empty strings, not by a separate flag.
  EXPECT_EQ(far.error().suggestion, "");
  EXPECT_EQ(far.error().corrected_call, "");
  // In a list, the item at fault is the one replaced.
  static constexpr std::string_view codecs[] = {"zstd", "lz4"};
  // Static storage is needed for these local descriptors to refer to one another in constant
  // expressions, because the address of an ordinary local is not a constant.
  static constexpr ArgDesc pack_args[] = {
      {.id = "codecs", .value_name = "CODEC", .long_name = "codec", .list = true, .choices = codecs}};
  static constexpr CommandDesc pack[] = {{.name = "pack", .help = "Pack", .args = pack_args}};
  static constexpr CommandDesc pack_root = {.name = "pk", .subcommands = pack};
  const auto item =
      kiv::cmdline::json_command_line(pack_root, R"({"command": ["pack"], "arguments": {"codecs": ["lz4", "zstf"]}})");
  ASSERT_FALSE(item);
  // The index is that of "zstf", the second item. The corrected call below must leave "lz4" where
  // it was.
  EXPECT_EQ(item.error().pointer, std::optional<std::string>("/arguments/codecs/1"));
  EXPECT_EQ(Json::parse(item.error().corrected_call),
            Json::parse(R"({"command": ["pack"], "arguments": {"codecs": ["lz4", "zstd"]}})"));
}

// Sets (or, given null, removes) a variable of the process's environment.
void set_variable(const char* name, const char* value) {
#if defined(_WIN32)
  // Null and the empty string give the same "NAME=" here, which removes the variable on Windows.
  // The cases still hold, since a variable set but empty is expected to count as unset.
  const std::string text = std::string(name) + '=' + (value != nullptr ? value : "");
  const std::wstring wide(text.begin(), text.end());  // ASCII names and values only
  _wputenv(wide.c_str());
#else
  if (value != nullptr) {
    // The last argument makes setenv replace a value already there; without it, a value left by
    // one case would stay in force for the next.
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

// A required option and a member of a required group, each with a variable
// that may give it: a call that leaves them out is refused only when the
// variable is not set either, as the command line is.
constexpr std::string_view target_members[] = {"host", "path"};
// The group can be met from the environment through host only, since path declares no variable.
// With both left out, the failure points at host, the first member.
constexpr kiv::cmdline::ArgGroup push_groups[] = {{.id = "target", .members = target_members, .required = true}};
// Token is required by itself, and host only through its group, so the two ways of being missing
// are tested apart. Force is a required flag with a variable: "1" gives it, while "0" leaves it
// missing.
constexpr ArgDesc push_args[] = {
    {.id = "token", .value_name = "TOKEN", .long_name = "token", .required = true, .env = "KIV_DECLARED_TEST_TOKEN"},
    {.id = "host", .value_name = "HOST", .long_name = "host", .env = "KIV_DECLARED_TEST_HOST"},
    {.id = "path", .value_name = "PATH", .long_name = "path", .kind = ValueKind::Path},
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag, .required = true, .env = "KIV_DECLARED_TEST_FORCE"},
};
constexpr CommandDesc push_commands[] = {{.name = "push", .help = "Push", .args = push_args, .groups = push_groups}};
// This tree stands apart from bk, so its required arguments do not touch the rows above.
constexpr CommandDesc push_root = {.name = "tk", .subcommand_required = true, .subcommands = push_commands};

TEST(JsonDeclared, AMemberLeftOutIsMissingOnlyWhenItsVariableIsNotSetEither) {
  // The variables are plain pointers so that null, meaning unset, stays distinct from an empty
  // string. Exactly one of missing and parsed is filled in: the first says where a refusal must
  // point, the second what must be found after a successful parse.
  struct Case {
    const char* token;
    const char* host;
    const char* force;
    std::string_view call;
    std::string_view missing;  // the pointer of the failure; empty when taken
    std::string_view parsed;   // when taken, in the call the parse gives back
  };
  // The rows change one thing at a time. With token "t" and no host, an empty call fails at
  // /arguments/host; setting host to "h" makes the same call pass. The last row leaves the force
  // variable unset and gives the flag in the call, which is enough.
  const std::vector<Case> cases = {
      {nullptr, nullptr, "1", R"({"command":["push"],"arguments":{"path":"p"}})", "/arguments/token", {}},
      {"t", nullptr, "1", R"({"command":["push"],"arguments":{"path":"p"}})", {}, R"("token":"t")"},
      {"t", "h", "1", R"({"command":["push"],"arguments":{}})", {}, R"("host":"h")"},
      {"t", nullptr, "1", R"({"command":["push"],"arguments":{}})", "/arguments/host", {}},
      // A variable set but empty counts as unset.
      {"", nullptr, "1", R"({"command":["push"],"arguments":{"path":"p"}})", "/arguments/token", {}},
      {"t", "", "1", R"({"command":["push"],"arguments":{}})", "/arguments/host", {}},
      {"t", nullptr, "0", R"({"command":["push"],"arguments":{"path":"p"}})", "/arguments/force", {}},
      {"t", nullptr, nullptr, R"({"command":["push"],"arguments":{"path":"p","force":true}})", {}, R"("force":true)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " token " + (c.token ? c.token : "unset") + ", host " +
                 (c.host ? c.host : "unset") + ", force " + (c.force ? c.force : "unset"));
    // All three are set or removed for every case, before the call is read, so nothing carries
    // over from the case before.
    set_variable("KIV_DECLARED_TEST_TOKEN", c.token);
    set_variable("KIV_DECLARED_TEST_HOST", c.host);
    set_variable("KIV_DECLARED_TEST_FORCE", c.force);
    const auto words = kiv::cmdline::json_command_line(push_root, c.call);
    if (!c.missing.empty()) {
      ASSERT_FALSE(words) << Json(*words).dump();
      EXPECT_EQ(words.error().kind, ParseErrorKind::MissingArgument) << words.error().message;
      EXPECT_EQ(words.error().pointer, std::optional<std::string>(c.missing)) << words.error().message;
      continue;
    }
    ASSERT_TRUE(words) << words.error().message;
    const std::vector<std::string_view> argv(words->begin(), words->end());
    // The words are parsed with the variables still set, as the parser may have to take from them
    // what the call left out. That is how "token":"t" can appear for a call that gave only a path.
    const auto parsed = kiv::cmdline::command_line_json(push_root, argv);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_NE(parsed->find(c.parsed), std::string::npos) << *parsed;
  }
  // The environment belongs to the whole process, so the variables are removed before other tests
  // run.
  for (const char* name : {"KIV_DECLARED_TEST_TOKEN", "KIV_DECLARED_TEST_HOST", "KIV_DECLARED_TEST_FORCE"}) {
    set_variable(name, nullptr);
  }
}

// What the description says of each declaration, where a reader of it finds
// it: members only where something is declared, and the input schemas'
// ranges, choices and relations in JSON Schema's own words.
TEST(JsonDeclared, TheDescriptionAndTheSchemasCarryEachDeclaration) {
  const Json described = Json::parse(kiv::cmdline::describe_json(root));
  // An argument that may be left without a value accepts null in the schema: either as a second
  // branch of anyOf, as for bandwidth, or ruled out with "not" where a need or a group asks for a
  // real value.
  const Json null_type = {{"type", "null"}};
  // In these nested braces, a list made only of pairs that start with a string becomes an object,
  // and anything else an array; Json::array states the array where it matters. The same open bound
  // appears in two forms: minimum with minimum_open in the description, exclusiveMinimum in the
  // schema. The need of sign becomes an if and then, the required group an anyOf, and the
  // exclusive pair a "not" over both flags being true.
  const std::vector<std::pair<std::string_view, Json>> rows = {
      {"/arguments/0/env", "KIV_DECLARED_TEST_REPO"},
      {"/arguments/1/type", "count"},
      {"/arguments/1/maximum", 3},
      {"/commands/0/arguments/1/minimum", 0},
      {"/commands/0/arguments/1/maximum", 9},
      {"/commands/0/arguments/2/type", "i64"},
      {"/commands/0/arguments/2/minimum", -20},
      {"/commands/0/arguments/2/default", 0},
      {"/commands/0/arguments/3/type", "f64"},
      {"/commands/0/arguments/3/minimum", 0.0},
      {"/commands/0/arguments/3/minimum_open", true},
      {"/commands/0/arguments/4/choices", Json::array({"zstd", "lz4", "none"})},
      {"/commands/0/arguments/5/needs", Json::array({"key"})},
      {"/commands/0/arguments/7/min_length", 1},
      {"/commands/0/arguments/7/max_length", 3},
      {"/commands/1/groups",
       Json::array(
           {{{"name", "keep"}, {"members", {"keep_last", "keep_daily"}}, {"required", true}, {"multiple", true}},
            {{"name", "speed"}, {"members", {"fast", "slow"}}, {"required", false}, {"multiple", false}}})},
      {"/commands/0/input_schema/properties/nice",
       {{"type", "integer"}, {"minimum", -20}, {"maximum", 19}, {"default", 0}}},
      {"/commands/0/input_schema/properties/bandwidth",
       {{"anyOf", Json::array({{{"type", "number"}, {"exclusiveMinimum", 0.0}}, null_type})}}},
      {"/commands/0/input_schema/properties/compression",
       {{"type", "string"}, {"enum", {"zstd", "lz4", "none"}}, {"default", "zstd"}}},
      {"/commands/0/input_schema/properties/verbose", {{"type", "integer"}, {"minimum", 0}, {"maximum", 3}}},
      {"/commands/0/input_schema/properties/offsets/items/type", "integer"},
      {"/commands/0/input_schema/properties/paths/minItems", 1},
      {"/commands/0/input_schema/allOf",
       Json::array({{{"if", {{"required", {"sign"}}, {"properties", {{"sign", {{"const", true}}}}}}},
                     {"then", {{"required", {"key"}}, {"properties", {{"key", {{"not", null_type}}}}}}}}})},
      {"/commands/1/input_schema/allOf",
       Json::array({{{"anyOf",
                      {{{"required", {"keep_last"}}, {"properties", {{"keep_last", {{"not", null_type}}}}}},
                       {{"required", {"keep_daily"}}, {"properties", {{"keep_daily", {{"not", null_type}}}}}}}}},
                    {{"not",
                      {{"required", {"fast", "slow"}},
                       {"properties", {{"fast", {{"const", true}}}, {"slow", {{"const", true}}}}}}}}})},
  };
  for (const auto& [pointer, expected] : rows) {
    // A pointer that leads nowhere gives null instead of throwing. No row expects null, so a
    // missing member fails its own row and the others are still checked.
    EXPECT_EQ(described.value(Json::json_pointer(std::string(pointer)), Json()), expected) << pointer;
  }
  // Nothing is said where nothing is declared.
  for (const std::string_view absent : {"/commands/0/arguments/0/minimum",
                                        "/commands/0/arguments/8/minimum",
                                        "/commands/0/arguments/6/env",
                                        "/commands/0/groups",
                                        "/commands/0/arguments/0/hidden"}) {
    // Each pointer names a member that other arguments do carry, at an argument that declares
    // nothing for it: tag and offsets have no minimum, and key has no variable. Presence is
    // tested, not value, so a member written as null would fail too.
    EXPECT_FALSE(described.contains(Json::json_pointer(std::string(absent)))) << absent;
  }
}

}  // namespace
}  // namespace declared_test
