// The edges of what a declaration says, through every door: the parser, the
// JSON reader, the schema, help and completion agree on each, and none of
// them loses or invents a value there.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kiv/cmdline/application.hpp"
#include "kiv/cmdline/compat.hpp"
#include "kiv/cmdline/complete.hpp"
#include "kiv/cmdline/docs.hpp"
#include "kiv/cmdline/field.hpp"
#include "kiv/cmdline/help.hpp"
#include "kiv/cmdline/json.hpp"
#include "kiv/cmdline/matcher.hpp"
#include "kiv/cmdline/mcp.hpp"
#include "kiv/cmdline/typed.hpp"

namespace edges {

namespace cmdline = kiv::cmdline;

// Integer members whose declared range is narrower than, below or at the
// edges of their type's.
struct Set {
  std::uint8_t small = 0;
  std::int32_t level = -7;
  std::int8_t tiny = 0;
  std::optional<std::uint16_t> port{};
  static constexpr auto grammar =
      cmdline::grammar({.name = "set", .help = "Set bounded numbers"},
                       KIV_CMDLINE_FIELD(Set, small).option().default_value("0"),
                       KIV_CMDLINE_FIELD(Set, level).option().range(-10, -5).default_value("-7"),
                       KIV_CMDLINE_FIELD(Set, tiny).option().range(-128, 127).default_value("0"),
                       KIV_CMDLINE_FIELD(Set, port).option().at_least(1));
};

// Integer members of every standard type, each with its own bounds.
struct Ints {
  short s = 0;
  unsigned short us = 0;
  int i = 0;
  unsigned u = 0;
  long l = 0;
  unsigned long ul = 0;
  long long ll = 0;
  unsigned long long ull = 0;
  std::size_t size = 0;
  signed char sc = 0;
  unsigned char uc = 0;
  static constexpr auto grammar = cmdline::grammar({.name = "ints", .help = "Integers of every type"},
                                                   KIV_CMDLINE_FIELD(Ints, s).option().default_value("0"),
                                                   KIV_CMDLINE_FIELD(Ints, us).option().default_value("0"),
                                                   KIV_CMDLINE_FIELD(Ints, i).option().default_value("0"),
                                                   KIV_CMDLINE_FIELD(Ints, u).option().default_value("0"),
                                                   KIV_CMDLINE_FIELD(Ints, l).option().default_value("0"),
                                                   KIV_CMDLINE_FIELD(Ints, ul).option().default_value("0"),
                                                   KIV_CMDLINE_FIELD(Ints, ll).option().default_value("0"),
                                                   KIV_CMDLINE_FIELD(Ints, ull).option().default_value("0"),
                                                   KIV_CMDLINE_FIELD(Ints, size).option().default_value("0"),
                                                   KIV_CMDLINE_FIELD(Ints, sc).option().default_value("0"),
                                                   KIV_CMDLINE_FIELD(Ints, uc).option().default_value("0"));
};

// Flags, counts and values in short and long forms.
struct Run {
  bool c = false;
  std::optional<double> weight{};
  std::optional<std::string> text{};
  static constexpr auto grammar = cmdline::grammar({.name = "run", .help = "Run"},
                                                   KIV_CMDLINE_FIELD(Run, c).short_name('c'),
                                                   KIV_CMDLINE_FIELD(Run, weight).short_name('W'),
                                                   KIV_CMDLINE_FIELD(Run, text).short_name('T'));
};

// Help when nothing at all is given.
struct Stop {
  bool force = false;
  static constexpr auto grammar = cmdline::grammar({.name = "stop", .help = "Stop", .arg_required_else_help = true},
                                                   KIV_CMDLINE_FIELD(Stop, force).option());
};

// Exactly one source, at most one of two modes, a need.
struct Submit {
  std::optional<std::filesystem::path> from_file{};
  bool stdin_ = false;
  std::optional<std::string> inline_{};
  bool fast = false;
  bool slow = false;
  bool wait = false;
  std::optional<std::uint32_t> timeout{};
  static constexpr auto grammar =
      cmdline::grammar({.name = "submit", .help = "Submit"},
                       KIV_CMDLINE_FIELD(Submit, from_file).option().in_group("source"),
                       KIV_CMDLINE_FIELD(Submit, stdin_).long_name("stdin").in_group("source"),
                       KIV_CMDLINE_FIELD(Submit, inline_).long_name("inline").in_group("source"),
                       KIV_CMDLINE_FIELD(Submit, fast).option().in_group("mode"),
                       KIV_CMDLINE_FIELD(Submit, slow).option().in_group("mode"),
                       KIV_CMDLINE_FIELD(Submit, wait).option().needs("timeout"),
                       KIV_CMDLINE_FIELD(Submit, timeout).option(),
                       cmdline::group("source").exactly_one(),
                       cmdline::group("mode").at_most_one());
};

constexpr std::array<std::string_view, 2> colour_names{"red", "green"};

// Values from the environment of every shape.
struct Env {
  std::vector<std::uint32_t> ids{};
  std::vector<std::string> colours{};
  std::vector<std::filesystem::path> dirs{};
  std::optional<std::filesystem::path> config{};
  std::string name;
  bool force = false;
  std::uint32_t depth = 0;
  static constexpr auto grammar =
      cmdline::grammar({.name = "env", .help = "From the environment"},
                       KIV_CMDLINE_FIELD(Env, ids).option().env("E_IDS"),
                       KIV_CMDLINE_FIELD(Env, colours).option().one_of(colour_names).env("E_COLOURS"),
                       KIV_CMDLINE_FIELD(Env, dirs).option().env("E_DIRS"),
                       KIV_CMDLINE_FIELD(Env, config).option().env("E_CONFIG"),
                       KIV_CMDLINE_FIELD(Env, name).option().env("E_NAME"),
                       KIV_CMDLINE_FIELD(Env, force).option().env("E_FORCE"),
                       KIV_CMDLINE_FIELD(Env, depth).counted().env("E_DEPTH"));
};

// Defaults on members that take part in a conflict, a group and a need.
struct Go {
  std::string mode = "a";
  bool fast = false;
  std::uint32_t level = 3;
  bool turbo = false;
  std::string format = "x";
  std::optional<std::string> output{};
  std::uint32_t depth = 5;  // a default that a variable may give first
  std::uint32_t width = 7;  // a default that needs it
  static constexpr auto grammar =
      cmdline::grammar({.name = "go", .help = "Go"},
                       KIV_CMDLINE_FIELD(Go, mode).option().default_value("a").conflicts_with("fast"),
                       KIV_CMDLINE_FIELD(Go, fast).option(),
                       KIV_CMDLINE_FIELD(Go, level).option().default_value("3").in_group("speed"),
                       KIV_CMDLINE_FIELD(Go, turbo).option().in_group("speed"),
                       KIV_CMDLINE_FIELD(Go, format).option().default_value("x").needs("output"),
                       KIV_CMDLINE_FIELD(Go, output).option(),
                       KIV_CMDLINE_FIELD(Go, depth).option().default_value(5).env("EDGES_UNSET_DEPTH"),
                       KIV_CMDLINE_FIELD(Go, width).option().default_value(7).needs("depth"),
                       cmdline::group("speed").at_most_one());
};

struct Commands : std::variant<Set, Ints, Run, Stop, Submit, Env, Go> {
  using variant_type = std::variant<Set, Ints, Run, Stop, Submit, Env, Go>;
};

struct Edges {
  std::uint8_t verbose = 0;
  bool debug = false;
  bool quiet = false;
  Commands command;
  static constexpr auto grammar =
      cmdline::grammar({.name = "edges", .help = "Edges", .subcommand_required = true},
                       KIV_CMDLINE_FIELD(Edges, verbose).global().short_name('v').counted().env("E_VERBOSE"),
                       KIV_CMDLINE_FIELD(Edges, debug).global().short_name('d'),
                       KIV_CMDLINE_FIELD(Edges, quiet).global().short_name('q').conflicts_with("verbose"),
                       KIV_CMDLINE_SUBCOMMANDS(Edges, command));
};
constexpr const cmdline::CommandDesc& root = cmdline::root_of<Edges>;

// A program of one command: a root record with arguments and no subcommands.
struct Greet {
  std::string name{};
  std::optional<std::uint32_t> times{};
  bool loud = false;
  static constexpr auto grammar =
      cmdline::grammar({.name = "greet", .help = "Greet someone", .version = "1.0.0"},
                       KIV_CMDLINE_FIELD(Greet, name).help("Who to greet"),
                       KIV_CMDLINE_FIELD(Greet, times).short_name('n').help("How many times"),
                       KIV_CMDLINE_FIELD(Greet, loud).option().help("Shout"));
};
constexpr const cmdline::CommandDesc& greet = cmdline::root_of<Greet>;

// The same program a release later without --loud.
struct QuietGreet {
  std::string name{};
  std::optional<std::uint32_t> times{};
  static constexpr auto grammar = cmdline::grammar({.name = "greet", .help = "Greet someone", .version = "1.1.0"},
                                                   KIV_CMDLINE_FIELD(QuietGreet, name).help("Who to greet"),
                                                   KIV_CMDLINE_FIELD(QuietGreet, times).short_name('n'));
};
constexpr const cmdline::CommandDesc& quiet_greet = cmdline::root_of<QuietGreet>;

// A command wider than a match holds in place: eighteen flags and a number.
struct Many {
  bool f01 = false, f02 = false, f03 = false, f04 = false, f05 = false, f06 = false, f07 = false, f08 = false,
       f09 = false, f10 = false, f11 = false, f12 = false, f13 = false, f14 = false, f15 = false, f16 = false,
       f17 = false, f18 = false;
  std::uint32_t last = 0;
  static constexpr auto grammar = cmdline::grammar({.name = "many", .help = "Many flags", .version = "1.0.0"},
                                                   KIV_CMDLINE_FIELD(Many, f01).option(),
                                                   KIV_CMDLINE_FIELD(Many, f02).option(),
                                                   KIV_CMDLINE_FIELD(Many, f03).option(),
                                                   KIV_CMDLINE_FIELD(Many, f04).option(),
                                                   KIV_CMDLINE_FIELD(Many, f05).option(),
                                                   KIV_CMDLINE_FIELD(Many, f06).option(),
                                                   KIV_CMDLINE_FIELD(Many, f07).option(),
                                                   KIV_CMDLINE_FIELD(Many, f08).option(),
                                                   KIV_CMDLINE_FIELD(Many, f09).option(),
                                                   KIV_CMDLINE_FIELD(Many, f10).option(),
                                                   KIV_CMDLINE_FIELD(Many, f11).option(),
                                                   KIV_CMDLINE_FIELD(Many, f12).option(),
                                                   KIV_CMDLINE_FIELD(Many, f13).option(),
                                                   KIV_CMDLINE_FIELD(Many, f14).option(),
                                                   KIV_CMDLINE_FIELD(Many, f15).option(),
                                                   KIV_CMDLINE_FIELD(Many, f16).option(),
                                                   KIV_CMDLINE_FIELD(Many, f17).option().conflicts_with("f01"),
                                                   KIV_CMDLINE_FIELD(Many, f18).option(),
                                                   KIV_CMDLINE_FIELD(Many, last).option().default_value("7"));
};
constexpr const cmdline::CommandDesc& many = cmdline::root_of<Many>;

// Records nested six levels deep, the root the first.
struct Level6 {
  std::string word{};
  static constexpr auto grammar =
      cmdline::grammar({.name = "level6", .variant = "Level6", .help = "The deepest"}, KIV_CMDLINE_FIELD(Level6, word));
};
template <class... Records>
struct OneOf : std::variant<Records...> {
  using variant_type = std::variant<Records...>;
};
#define EDGES_LEVEL(N, Below)                                                                                        \
  struct Level##N {                                                                                                  \
    OneOf<Below> command;                                                                                            \
    static constexpr auto grammar = cmdline::grammar({.name = "level" #N, .variant = "Level" #N, .help = "A level"}, \
                                                     KIV_CMDLINE_SUBCOMMANDS(Level##N, command));                    \
  };
EDGES_LEVEL(5, Level6)
EDGES_LEVEL(4, Level5)
EDGES_LEVEL(3, Level4)
EDGES_LEVEL(2, Level3)
#undef EDGES_LEVEL
struct Deep {
  bool verbose = false;
  OneOf<Level2> command;
  static constexpr auto grammar = cmdline::grammar({.name = "deep", .help = "Six levels"},
                                                   KIV_CMDLINE_FIELD(Deep, verbose).short_name('v').global(),
                                                   KIV_CMDLINE_SUBCOMMANDS(Deep, command));
};
constexpr const cmdline::CommandDesc& deep = cmdline::root_of<Deep>;

}  // namespace edges

namespace declaration_edges {

using Json = nlohmann::json;
using kiv::cmdline::ParseErrorKind;

// The value parsed, as rendered, or the failure's message.
template <class R>
std::string parsed_value(const kiv::cmdline::CommandDesc& root, std::vector<std::string_view> words) {
  const auto value = kiv::cmdline::parse<R>(root, words);
  if (!value) return value.error().message;
  return kiv::cmdline::render_value(*value);
}

// The words a JSON call stands for, joined by blanks, or the failure's message.
std::string call_words(const kiv::cmdline::CommandDesc& root, std::string_view call) {
  const auto words = kiv::cmdline::json_command_line(root, call);
  if (!words) return words.error().message;
  std::string out;
  for (const std::string& word : *words) (out += out.empty() ? "" : " ") += word;
  return out;
}

// The description of command `name`, a subcommand of the root.
Json described_command(const kiv::cmdline::CommandDesc& root, std::string_view name) {
  const Json description = Json::parse(kiv::cmdline::describe_json(root));
  for (const Json& command : description["commands"])
    if (command["path"] == Json::array({name})) return command;
  return nullptr;
}

// The description of argument `id` of that command.
Json described_arg(const Json& command, std::string_view id) {
  for (const Json& arg : command["arguments"])
    if (arg["name"] == id) return arg;
  return nullptr;
}

struct BoundCase {
  std::string_view word;     // --NAME=WORD on the command line, and as a JSON number
  std::string_view name;     // the option
  std::string_view refusal;  // the parser's message, or empty when taken
};

TEST(DeclarationEdges, AnIntegerRangeIsTheTypesNarrowedOnEveryDoor) {
  const std::vector<BoundCase> cases = {
      // No declared range: the type's own, not the kind's.
      {"255", "small", ""},
      {"256", "small", "invalid value '256' for '--small <SMALL>': expected a whole number from 0 to 255"},
      {"300", "small", "invalid value '300' for '--small <SMALL>': expected a whole number from 0 to 255"},
      // A range below zero keeps its upper bound signed.
      {"-5", "level", ""},
      {"-10", "level", ""},
      {"-4", "level", "invalid value '-4' for '--level <LEVEL>': expected a whole number from -10 to -5"},
      {"-1", "level", "invalid value '-1' for '--level <LEVEL>': expected a whole number from -10 to -5"},
      {"0", "level", "invalid value '0' for '--level <LEVEL>': expected a whole number from -10 to -5"},
      {"3", "level", "invalid value '3' for '--level <LEVEL>': expected a whole number from -10 to -5"},
      {"-11", "level", "invalid value '-11' for '--level <LEVEL>': expected a whole number from -10 to -5"},
      // The type's edges.
      {"-128", "tiny", ""},
      {"127", "tiny", ""},
      {"128", "tiny", "invalid value '128' for '--tiny <TINY>': expected a whole number from -128 to 127"},
      {"-129", "tiny", "invalid value '-129' for '--tiny <TINY>': expected a whole number from -128 to 127"},
      {"65535", "port", ""},
      {"65536", "port", "invalid value '65536' for '--port <PORT>': expected a whole number from 1 to 65535"},
      {"0", "port", "invalid value '0' for '--port <PORT>': expected a whole number from 1 to 65535"},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + std::string(c.word));
    const std::string option = "--" + std::string(c.name) + "=" + std::string(c.word);
    const std::string value = parsed_value<edges::Edges>(edges::root, {"edges", "set", option});
    const std::string call =
        R"({"command": ["set"], "arguments": {")" + std::string(c.name) + "\": " + std::string(c.word) + "}}";
    const std::string words = call_words(edges::root, call);
    if (c.refusal.empty()) {
      EXPECT_NE(value.find(std::string(c.name) + ": " + (c.name == "port" ? "Some(" : "") + std::string(c.word)),
                std::string::npos)
          << value;
      EXPECT_NE(words.find(option), std::string::npos) << words;
    } else {
      EXPECT_EQ(value, c.refusal);
      // The JSON door refuses it too, with the same expectation.
      const std::string expected(c.refusal.substr(c.refusal.find("expected")));
      EXPECT_NE(words.find(expected), std::string::npos) << words;
    }
  }

  // The schema, the description and help say the same bounds.
  const Json set = described_command(edges::root, "set");
  const Json level = described_arg(set, "level");
  EXPECT_EQ(level["minimum"], -10) << level;
  EXPECT_EQ(level["maximum"], -5) << level;
  EXPECT_EQ(set["input_schema"]["properties"]["level"]["minimum"], -10) << set;
  EXPECT_EQ(set["input_schema"]["properties"]["level"]["maximum"], -5) << set;
  EXPECT_EQ(described_arg(set, "small")["maximum"], 255) << set;
  EXPECT_EQ(set["input_schema"]["properties"]["small"]["maximum"], 255) << set;
  const std::string help = parsed_value<edges::Edges>(edges::root, {"edges", "set", "--help"});
  EXPECT_NE(help.find("[range: -10..=-5]"), std::string::npos) << help;
  EXPECT_NE(help.find("[range: 0..=255]"), std::string::npos) << help;
}

// Each standard integer type takes its own bounds, by its size and
// signedness, the same on every toolchain; a word past either is refused.
template <class T>
void expect_bounds_of(std::string_view name) {
  SCOPED_TRACE(std::string(name));
  const std::string low = std::to_string(std::numeric_limits<T>::min());
  const std::string high = std::to_string(std::numeric_limits<T>::max());
  const std::string option = "--" + std::string(name) + "=";
  for (const std::string& edge : {low, high}) {
    const std::string value = parsed_value<edges::Edges>(edges::root, {"edges", "ints", option + edge});
    const std::size_t at = value.find(" " + std::string(name) + ": " + edge);
    ASSERT_NE(at, std::string::npos) << value;
    const char after = value[at + name.size() + edge.size() + 3];
    EXPECT_TRUE(after == ',' || after == ' ') << value;
  }
  std::string above = sizeof(T) < 8         ? std::to_string(static_cast<long long>(std::numeric_limits<T>::max()) + 1)
                      : std::is_signed_v<T> ? "9223372036854775808"
                                            : "18446744073709551616";
  std::string below = sizeof(T) < 8 || !std::is_signed_v<T>
                          ? std::to_string(static_cast<long long>(std::numeric_limits<T>::min()) - 1)
                          : "-9223372036854775809";
  for (const std::string& past : {above, below}) {
    const std::string value = parsed_value<edges::Edges>(edges::root, {"edges", "ints", option + past});
    EXPECT_FALSE(value.starts_with("Edges")) << past << ": " << value;
    if (sizeof(T) < 8 && past != "-1") {
      EXPECT_NE(value.find(("expected a whole number from " + low + " to ") += high), std::string::npos) << value;
    }
  }
}

TEST(DeclarationEdges, EveryStandardIntegerTypeTakesItsOwnBounds) {
  expect_bounds_of<short>("s");
  expect_bounds_of<unsigned short>("us");
  expect_bounds_of<int>("i");
  expect_bounds_of<unsigned>("u");
  expect_bounds_of<long>("l");
  expect_bounds_of<unsigned long>("ul");
  expect_bounds_of<long long>("ll");
  expect_bounds_of<unsigned long long>("ull");
  expect_bounds_of<std::size_t>("size");
  expect_bounds_of<signed char>("sc");
  expect_bounds_of<unsigned char>("uc");
}

// The line parsed, its value's rendering holding `result`; or refused, with
// `result` as the message and `kind` as the kind.
void expect_parsed(std::span<const std::string_view> words,
                   const kiv::cmdline::Environment& env,
                   std::string_view result,
                   ParseErrorKind kind) {
  const auto value = kiv::cmdline::parse<edges::Edges>(edges::root, words, env);
  if (value) {
    const std::string shown = kiv::cmdline::render_value(*value);
    EXPECT_NE(shown.find(result), std::string::npos) << shown;
  } else {
    EXPECT_EQ(value.error().message, result);
    EXPECT_EQ(value.error().kind, kind);
  }
}

struct LineCase {
  std::vector<std::string_view> words;
  std::string_view result;  // in the rendering of the value, or the failure's message
  ParseErrorKind kind = ParseErrorKind::OtherFailure;
};

// A flag or a count given a value is refused alike; a short option's value
// is split the same way alone and last of a cluster.
TEST(DeclarationEdges, AFlagOrACountGivenAValueIsRefusedAndAShortValueSplitsOneWay) {
  const std::vector<LineCase> cases = {
      {{"edges", "--verbose=2", "run"}, "unexpected value '2' for '--verbose...' found; no more were expected"},
      {{"edges", "--verbose=no", "run"}, "unexpected value 'no' for '--verbose...' found; no more were expected"},
      {{"edges", "run", "-v=2"}, "unexpected value '2' for '--verbose...' found; no more were expected"},
      {{"edges", "run", "-cv=2"}, "unexpected value '2' for '--verbose...' found; no more were expected"},
      {{"edges", "run", "-vc="}, "unexpected value '' for '--c' found; no more were expected"},
      {{"edges", "run", "--debug=yes"}, "unexpected value 'yes' for '--debug' found; no more were expected"},
      {{"edges", "-vv", "run", "-v"}, "verbose: 3"},
      // One split of a short option's value, alone or clustered.
      {{"edges", "run", "-W=0.32"}, "weight: Some(0.32)"},
      {{"edges", "run", "-W0.32"}, "weight: Some(0.32)"},
      {{"edges", "run", "-cW=0.32"}, "c: true, weight: Some(0.32)"},
      {{"edges", "run", "-cW0.32"}, "c: true, weight: Some(0.32)"},
      {{"edges", "run", "-cT=x"}, "text: Some(\"x\")"},
      {{"edges", "run", "-cT==x"}, "text: Some(\"=x\")"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.words.back());
    expect_parsed(c.words, kiv::cmdline::process_environment(), c.result, c.kind);
  }
}

// Help when nothing is given counts every word given, a global option kept
// above among them.
TEST(DeclarationEdges, HelpOnMissingCountsAGlobalGivenBelow) {
  const auto failure_kind = [](std::vector<std::string_view> words) {
    const auto value = kiv::cmdline::parse<edges::Edges>(edges::root, words);
    return value ? std::optional<ParseErrorKind>() : std::optional(value.error().kind);
  };
  EXPECT_EQ(failure_kind({"edges", "stop"}), ParseErrorKind::HelpOnMissing);
  EXPECT_EQ(failure_kind({"edges", "-d", "stop"}), ParseErrorKind::HelpOnMissing);  // given above it, not to it
  EXPECT_EQ(failure_kind({"edges", "stop", "-d"}), std::nullopt);
  EXPECT_EQ(failure_kind({"edges", "stop", "-v"}), std::nullopt);
  EXPECT_EQ(failure_kind({"edges", "stop", "--force"}), std::nullopt);
}

// Completion leaves out what the matcher would refuse beside what is given:
// a conflict, a group of exactly one or of at most one; a need forbids nothing.
TEST(DeclarationEdges, CompletionOffersOnlyWhatTheRelationsAllow) {
  const auto candidates = [](std::vector<std::string_view> words) {
    const auto completion = kiv::cmdline::complete(edges::root, words, words.size() - 1);
    std::string out;
    for (const auto& c : completion.candidates) (out += out.empty() ? "" : " ") += c.value;
    return out;
  };
  EXPECT_EQ(candidates({"edges", "submit", "--"}),
            "--from-file --stdin --inline --fast --slow --wait --timeout --verbose --debug --quiet --help");
  EXPECT_EQ(candidates({"edges", "submit", "--stdin", "--"}),
            "--fast --slow --wait --timeout --verbose --debug --quiet --help");
  EXPECT_EQ(candidates({"edges", "submit", "--inline=x", "--fast", "--"}),
            "--wait --timeout --verbose --debug --quiet --help");
  EXPECT_EQ(candidates({"edges", "submit", "--wait", "--t"}), "--timeout");
  // A global's conflict, above: --quiet with --verbose given, and the other way round.
  EXPECT_EQ(candidates({"edges", "-v", "submit", "--q"}), "");
  EXPECT_EQ(candidates({"edges", "-q", "submit", "--v"}), "");
  EXPECT_EQ(candidates({"edges", "submit", "--stdin", "--verbose", "--v"}), "--verbose");  // a count, again
}

// A match result used twice keeps nothing of the first line at the levels
// the second does not reach.
TEST(DeclarationEdges, AReusedMatchResultHoldsOnlyTheNewMatch) {
  kiv::cmdline::MatchResult match;
  {
    const std::vector<std::string> first = {"edges", "-v", "submit", "--inline", "x", "--timeout", "3"};
    const std::vector<std::string_view> argv(first.begin(), first.end());
    ASSERT_FALSE(kiv::cmdline::match(edges::root, argv, match));
    EXPECT_FALSE(match.level(1).args().empty());
  }
  const std::vector<std::string_view> second = {"edges"};
  EXPECT_TRUE(kiv::cmdline::match(edges::root, second, match));  // a subcommand is required
  for (std::size_t depth = 1; depth < kiv::cmdline::MatchResult::inline_levels; ++depth) {
    EXPECT_TRUE(match.level(depth).args().empty()) << depth;
    EXPECT_TRUE(match.list_words(depth).empty()) << depth;
    EXPECT_TRUE(match.repeated(depth).empty()) << depth;
    EXPECT_TRUE(match.repeated_words(depth).empty()) << depth;
  }
  EXPECT_FALSE(match.root().subcommand());
}

// A root with options of its own under a program whose value is the variant
// of its subcommands' records: refused when the program is built.
constexpr kiv::cmdline::ArgDesc repo_option[] = {
    {.id = "repo", .value_name = "REPO", .long_name = "repo", .kind = kiv::cmdline::ValueKind::Path},
};
constexpr kiv::cmdline::CommandDesc root_with_options = {
    .name = "edges",
    .subcommand_required = true,
    .args = repo_option,
    .subcommands = kiv::cmdline::subcommands_of<edges::Commands>,
};

TEST(DeclarationEdges, ARootWhoseArgumentsTheValueCannotHoldIsRefusedWhenTheProgramIsBuilt) {
  for (const auto& build : {+[] { (void)kiv::cmdline::typed_program<edges::Commands>(root_with_options); },
                            +[] { (void)kiv::cmdline::json_program<edges::Commands>(root_with_options); }}) {
    try {
      build();
      ADD_FAILURE() << "built";
    } catch (const std::invalid_argument& refusal) {
      const std::string message = refusal.what();
      EXPECT_NE(message.find("--repo <REPO>"), std::string::npos) << message;
      EXPECT_NE(message.find("root record"), std::string::npos) << message;
    }
  }
  // Without arguments of its own, the same root builds.
  constexpr kiv::cmdline::CommandDesc plain = {
      .name = "edges", .subcommand_required = true, .subcommands = kiv::cmdline::subcommands_of<edges::Commands>};
  EXPECT_NO_THROW((void)kiv::cmdline::json_program<edges::Commands>(plain));
}

// An environment of fixed variables.
class Variables final : public kiv::cmdline::Environment {
 public:
  explicit Variables(std::map<std::string, std::string, std::less<>> values) : values_(std::move(values)) {}
  [[nodiscard]] std::optional<std::string_view> get(std::string_view name) const override {
    const auto found = values_.find(name);
    return found == values_.end() ? std::nullopt : std::optional<std::string_view>(found->second);
  }

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

struct EnvCase {
  std::map<std::string, std::string, std::less<>> variables;
  std::vector<std::string_view> words;  // after "edges env --name n", unless E_NAME is set
  std::string result;                   // in the rendering of the value, or the failure's message
  ParseErrorKind kind = ParseErrorKind::BadValue;
};

// Every value from the environment converted and checked as a word of the
// line: a list's values one by one, a count as a number, a refusal naming the
// variable; a variable set but empty as unset.
TEST(DeclarationEdges, AValueFromTheEnvironmentIsCheckedAsAWordIs) {
  const std::string sep(1, kiv::cmdline::detail::VariableValues::separator(kiv::cmdline::ValueKind::Path));
  const std::vector<EnvCase> cases = {
      {{{"E_IDS", "1,2,3"}}, {}, "ids: [1, 2, 3]"},
      {{{"E_IDS", "7"}}, {"--ids", "8"}, "ids: [8]"},  // the line first
      {{{"E_IDS", "nan-x"}},
       {},
       "invalid value 'nan-x' from E_IDS for '--ids <IDS>': expected a whole number from 0 to 4294967295"},
      {{{"E_IDS", "1,,2"}},
       {},
       "invalid value '' from E_IDS for '--ids <IDS>': expected a whole number from 0 to 4294967295"},
      {{{"E_COLOURS", "red,green"}}, {}, "colours: [\"red\", \"green\"]"},
      {{{"E_COLOURS", "zz"}},
       {},
       "invalid value 'zz' from E_COLOURS for '--colours <COLOURS>': expected one of red, green"},
      {{{"E_DIRS", "a,b" + sep + "c"}}, {}, "dirs: [\"a,b\", \"c\"]"},
      {{{"E_DIRS", "a" + sep + sep + "c"}},
       {},
       "invalid value '' from E_DIRS for '--dirs <DIRS>': an empty word names no path"},
      {{{"E_DIRS", ""}}, {}, "dirs: []"},
      {{{"E_CONFIG", ""}}, {}, "config: None"},
      {{{"E_CONFIG", "c.toml"}}, {}, "config: Some(\"c.toml\")"},
      {{{"E_VERBOSE", "3"}}, {}, "verbose: 3"},
      {{{"E_VERBOSE", "0"}}, {}, "verbose: 0"},
      {{{"E_VERBOSE", ""}}, {}, "verbose: 0"},
      {{{"E_VERBOSE", "300"}},
       {},
       "invalid value '300' from E_VERBOSE for '--verbose...': expected a whole number from 0 to 255"},
      {{{"E_VERBOSE", "yes"}},
       {},
       "invalid value 'yes' from E_VERBOSE for '--verbose...': expected a whole number from 0 to 255"},
      {{{"E_VERBOSE", "9"}}, {"-v"}, "verbose: 1"},
      // A count a call could give back: no more than words written out can hold.
      {{{"E_DEPTH", "65535"}}, {}, "depth: 65535"},
      {{{"E_DEPTH", "65536"}},
       {},
       "invalid value '65536' from E_DEPTH for '--depth...': expected a whole number from 0 to 65535"},
      {{{"E_DEPTH", "4000000000"}},
       {},
       "invalid value '4000000000' from E_DEPTH for '--depth...': expected a whole number from 0 to 65535"},
      {{{"E_FORCE", "false"}}, {}, "force: false"},
      {{{"E_FORCE", "1"}}, {}, "force: true"},
      {{{"E_NAME", "from-env"}}, {}, "name: \"from-env\""},
      {{{"E_NAME", ""}},
       {},
       "the following required argument was not provided: --name <NAME>",
       ParseErrorKind::MissingArgument},
      {{{"E_NAME", "\xff"}},
       {},
       "invalid UTF-8 was detected in the value of '--name <NAME>' from E_NAME",
       ParseErrorKind::InvalidEncoding},
  };
  for (const EnvCase& c : cases) {
    std::vector<std::string_view> words = {"edges", "env"};
    if (!c.variables.contains("E_NAME")) words.insert(words.end(), {"--name", "n"});
    words.insert(words.end(), c.words.begin(), c.words.end());
    SCOPED_TRACE(c.variables.begin()->first + "=" + c.variables.begin()->second);
    expect_parsed(words, Variables(c.variables), c.result, c.kind);
  }
}

// A default never counts as given: a value parsed with defaults in
// relations writes out (as words, as a call) what parses and reads back to
// it, and a call that leaves them out is one the reader and the parser take.
TEST(DeclarationEdges, ADefaultInARelationIsNeverWrittenAsGiven) {
  const std::vector<std::vector<std::string_view>> lines = {
      {"edges", "go"},
      {"edges", "go", "--fast"},
      {"edges", "go", "--turbo"},
      {"edges", "go", "--fast", "--turbo"},
      {"edges", "go", "--mode=b", "--level=4", "--format=y", "--output=o"},
      {"edges", "go", "--format=x", "--output=o"},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line.back());
    const auto value = kiv::cmdline::parse<edges::Edges>(edges::root, line);
    ASSERT_TRUE(value) << value.error().message;
    const std::string shown = kiv::cmdline::render_value(*value);
    // The canonical words parse back to it.
    const std::vector<std::string> words = kiv::cmdline::to_command_line(edges::root, *value);
    const std::vector<std::string_view> again(words.begin(), words.end());
    const auto reparsed = kiv::cmdline::parse<edges::Edges>(edges::root, again);
    ASSERT_TRUE(reparsed) << reparsed.error().message;
    EXPECT_EQ(kiv::cmdline::render_value(*reparsed), shown);
    // Its call is one the JSON door takes, to the same value.
    const std::string call = kiv::cmdline::to_json(*value);
    const auto from_call = kiv::cmdline::from_json<edges::Edges>(edges::root, call);
    ASSERT_TRUE(from_call) << call << ": " << from_call.error().message;
    EXPECT_EQ(kiv::cmdline::render_value(*from_call), shown) << call;
    // The untyped door's call, read back, parses to it too.
    const auto untyped = kiv::cmdline::command_line_json(edges::root, line);
    ASSERT_TRUE(untyped) << untyped.error().message;
    const auto from_untyped = kiv::cmdline::from_json<edges::Edges>(edges::root, *untyped);
    ASSERT_TRUE(from_untyped) << *untyped << ": " << from_untyped.error().message;
    EXPECT_EQ(kiv::cmdline::render_value(*from_untyped), shown) << *untyped;
  }
  // Calls that leave a default out, beside what it may not go with.
  for (const std::string_view call : {R"({"command":["go"],"arguments":{"fast":true}})",
                                      R"({"command":["go"],"arguments":{"turbo":true}})",
                                      R"({"command":["go"],"arguments":{}})"}) {
    const auto value = kiv::cmdline::from_json<edges::Edges>(edges::root, call);
    EXPECT_TRUE(value) << call << ": " << value.error().message;
  }
}

// A program of one command has every door: its call names no command, its
// description gives its input schema, it is one tool named after the
// program, it completes, has a page and is checked by the gate.
TEST(DeclarationEdges, AProgramOfOneCommandHasEveryDoor) {
  const std::vector<std::string_view> line = {"greet", "--loud", "-n", "2", "bob"};
  const auto value = kiv::cmdline::parse<edges::Greet>(edges::greet, line);
  ASSERT_TRUE(value) << value.error().message;
  const std::string call = kiv::cmdline::to_json(*value);
  EXPECT_EQ(call, R"({"command":[],"arguments":{"name":"bob","times":2,"loud":true}})");
  const auto untyped = kiv::cmdline::command_line_json(edges::greet, line);
  ASSERT_TRUE(untyped) << untyped.error().message;
  EXPECT_EQ(Json::parse(*untyped), Json::parse(call));
  // The JSON door: the call back to words and to the value.
  EXPECT_EQ(call_words(edges::greet, call), "greet --times=2 --loud bob");
  const auto back = kiv::cmdline::from_json<edges::Greet>(edges::greet, call);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(kiv::cmdline::render_value(*back), kiv::cmdline::render_value(*value));
  EXPECT_EQ(call_words(edges::greet, R"({"command":[],"arguments":{"name":"ann"}})"), "greet ann");
  EXPECT_NE(call_words(edges::greet, R"({"command":["greet"],"arguments":{"name":"ann"}})").find("'/command/0'"),
            std::string::npos);
  EXPECT_NE(call_words(edges::greet, R"({"command":[],"arguments":{}})").find("/arguments/name"), std::string::npos);
  // The description: a call of no names, the root's input schema.
  const Json description = Json::parse(kiv::cmdline::describe_json(edges::greet));
  EXPECT_EQ(description["call_schema"]["properties"]["command"]["maxItems"], 0) << description["call_schema"];
  EXPECT_EQ(description["input_schema"]["required"], Json::array({"name"})) << description;
  EXPECT_TRUE(description["input_schema"]["properties"].contains("loud")) << description;
  // MCP: one tool, named after the program, called as the command line is.
  const kiv::cmdline::mcp::Server server{.root = &edges::greet};
  kiv::cmdline::mcp::Session session(server);
  ASSERT_TRUE(session.answer(
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"));
  const Json tools = Json::parse(*session.answer(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"));
  ASSERT_EQ(tools["result"]["tools"].size(), 1U) << tools;
  EXPECT_EQ(tools["result"]["tools"][0]["name"], "greet");
  const Json called = Json::parse(*session.answer(
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"greet","arguments":{"name":"bob","loud":true}}})"));
  EXPECT_EQ(called["result"]["isError"], false) << called;
  EXPECT_EQ(called["result"]["structuredContent"]["command_line"], Json::array({"greet", "--loud", "bob"})) << called;
  // Completion and the manual page.
  const std::vector<std::string_view> typed = {"greet", "--"};
  std::string offered;
  for (const auto& c : kiv::cmdline::complete(edges::greet, typed, 1).candidates) {
    (offered += offered.empty() ? "" : " ") += c.value;
  }
  EXPECT_EQ(offered, "--times --loud --help --version");
  const std::vector<kiv::cmdline::Page> pages = kiv::cmdline::man_pages(edges::greet, "2027-01-04");
  ASSERT_EQ(pages.size(), 1U);
  EXPECT_EQ(pages[0].name, "greet.1");
  EXPECT_NE(pages[0].text.find("\\-\\-loud"), std::string::npos) << pages[0].text;
  // The gate: the same tree passes; --loud dropped breaks each audience.
  const std::string baseline = kiv::cmdline::compat_description(edges::greet);
  const std::string corpus = kiv::cmdline::compat_corpus(edges::greet);
  EXPECT_NE(corpus.find(R"("command":[])"), std::string::npos) << corpus;
  const Json same = Json::parse(kiv::cmdline::compat_check(edges::greet, baseline, corpus));
  EXPECT_EQ(same["passes"], true) << same.dump(1);
  EXPECT_TRUE(same["changes"].empty()) << same.dump(1);
  EXPECT_GT(same["lines"].get<int>(), 3) << same.dump(1);
  const Json dropped = Json::parse(kiv::cmdline::compat_check(edges::quiet_greet, baseline, corpus));
  EXPECT_EQ(dropped["passes"], false) << dropped.dump(1);
  // An action of its own builds on it.
  const kiv::cmdline::Action<edges::Greet> act = [](const edges::Greet& g, kiv::cmdline::ActionContext&) {
    return std::variant<kiv::cmdline::ActionResult, kiv::cmdline::ActionFailure>(
        kiv::cmdline::ActionResult{.text = "hello " + g.name + "\n"});
  };
  EXPECT_NO_THROW((void)kiv::cmdline::application<edges::Greet>(edges::greet, act));
}

// A record wider than a match holds in place, and records nested deeper:
// every door as for any other.
TEST(DeclarationEdges, ARecordOfAnyWidthOrDepthHasEveryDoor) {
  const std::vector<std::string_view> line = {"many", "--f18", "--f01", "--f16", "--last", "9"};
  const auto value = kiv::cmdline::parse<edges::Many>(edges::many, line);
  ASSERT_TRUE(value) << value.error().message;
  EXPECT_TRUE(value->f01 && value->f16 && value->f18 && !value->f17);
  EXPECT_EQ(value->last, 9U);
  const std::string call = kiv::cmdline::to_json(*value);
  const Json arguments = Json::parse(call)["arguments"];
  EXPECT_EQ(arguments["f18"], true) << call;
  EXPECT_EQ(arguments["last"], 9) << call;
  EXPECT_EQ(call_words(edges::many, call), "many --f01 --f16 --f18 --last=9");
  const auto back = kiv::cmdline::from_json<edges::Many>(edges::many, call);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(kiv::cmdline::render_value(*back), kiv::cmdline::render_value(*value));
  // A relation between the first and the seventeenth, on the line and in a call.
  EXPECT_EQ(parsed_value<edges::Many>(edges::many, {"many", "--f01", "--f17"}),
            "the argument '--f17' cannot be used with '--f01'");
  EXPECT_NE(call_words(edges::many, R"({"command":[],"arguments":{"f01":true,"f17":true}})").find("f17"),
            std::string::npos);
  const Json same = Json::parse(kiv::cmdline::compat_check(
      edges::many, kiv::cmdline::compat_description(edges::many), kiv::cmdline::compat_corpus(edges::many)));
  EXPECT_EQ(same["passes"], true) << same.dump(1);

  const std::vector<std::string_view> deep_line = {"deep", "level2", "level3", "level4", "level5", "-v", "level6", "w"};
  const auto nested = kiv::cmdline::parse<edges::Deep>(edges::deep, deep_line);
  ASSERT_TRUE(nested) << nested.error().message;
  const std::string deep_call = kiv::cmdline::to_json(*nested);
  EXPECT_EQ(deep_call,
            R"({"command":["level2","level3","level4","level5","level6"],"arguments":{"verbose":true,"word":"w"}})");
  EXPECT_EQ(call_words(edges::deep, deep_call), "deep --verbose level2 level3 level4 level5 level6 w");
  std::string offered;
  const std::vector<std::string_view> typed = {"deep", "level2", "level3", "level4", "level5", "l"};
  for (const auto& c : kiv::cmdline::complete(edges::deep, typed, 5).candidates) offered += c.value;
  EXPECT_EQ(offered, "level6");
}

}  // namespace declaration_edges
