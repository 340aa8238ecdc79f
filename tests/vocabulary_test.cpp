// What each declaration makes of a command line, on typed records of a small
// tool: the value parsed (as rendered) or the failure (kind and message), then
// the canonical words of each value parsed, which parse back to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kiv/cmdline/complete.hpp"
#include "kiv/cmdline/field.hpp"
#include "kiv/cmdline/help.hpp"
#include "kiv/cmdline/json.hpp"
#include "kiv/cmdline/typed.hpp"

namespace vocabulary {

namespace cmdline = kiv::cmdline;

// Declares a small command line as constexpr grammars beside the records they fill, then checks
// parsing, help and completion against it. Tool is the top record, its command member holds one of
// Make, Keep or Tune, and root is the description that parsing, rebuilding of words and completion
// share. Test words go through parse with a FixedEnvironment and come back as one string, a
// rendering or a message; make() builds the expected rendering for the make subcommand. Renaming,
// reordering or rebounding a field therefore means changing the expected texts, and often
// defaults, along with it.
enum class Algo { zstd, lz4, none };
// The order of this table is the order the tests expect in the refusal message, the help and the
// completion candidates. Names match whole and by case: "zst" and "ZSTD" are both refused.
constexpr auto enum_names(Algo) {
  return cmdline::enum_table<Algo>({{Algo::zstd, "zstd"}, {Algo::lz4, "lz4"}, {Algo::none, "none"}});
}

// Returns an empty text for a tag that passes. Otherwise the returned text ends the failure
// message, as in "invalid value 'a,b' for '--tag <TAG>': no commas".
std::string no_comma(std::string_view tag) { return tag.find(',') == std::string_view::npos ? "" : "no commas"; }

constexpr std::array<std::string_view, 2> colours{"red", "green"};

// Members are rendered in the order they stand here, and defaults below repeats that order, so a
// field moved or added here must be moved or added there too.
struct Make {
  Algo algo = Algo::zstd;
  std::optional<std::string> colour{};
  // The 0 is only the member's own initial value. A parse without --level yields 3, from
  // default_value("3") in the grammar.
  std::uint8_t level = 0;
  // Being signed decides how "-20" after the option is read: here it is taken as the value,
  // whereas "--level -1", on an unsigned field, is reported as a missing value.
  std::int16_t nice = 0;
  std::optional<double> rate{};
  std::vector<std::string> tag{};
  std::vector<std::int32_t> offset{};
  bool sign = false;
  std::optional<std::string> key{};
  bool fast = false;
  bool slow = false;
  bool secret = false;
  std::optional<std::string> name{};
  std::vector<std::filesystem::path> paths{};

  // Groups and relations are tied together by text: "speed" in in_group must match the group
  // declared at the end, and needs("key") names the field that --sign depends on. The declared
  // order also shows in messages: "-f -S" is refused as --slow against --fast.
  static constexpr auto grammar =
      cmdline::grammar({.name = "make", .help = "Make a thing", .aliases = cmdline::names<"mk", "build", "new">},
                       KIV_CMDLINE_FIELD(Make, algo).short_name('a').default_value("zstd"),
                       KIV_CMDLINE_FIELD(Make, colour).option().one_of(colours),
                       KIV_CMDLINE_FIELD(Make, level).short_name('l').range(0, 9).default_value("3"),
                       KIV_CMDLINE_FIELD(Make, nice).option().range(-20, 19).default_value("0"),
                       KIV_CMDLINE_FIELD(Make, rate).option().greater_than(0),
                       KIV_CMDLINE_FIELD(Make, tag).short_name('t').validate(no_comma).visible_alias("label"),
                       KIV_CMDLINE_FIELD(Make, offset).option(),
                       KIV_CMDLINE_FIELD(Make, sign).short_name('s').needs("key"),
                       KIV_CMDLINE_FIELD(Make, key).option().length(2, 4),
                       KIV_CMDLINE_FIELD(Make, fast).short_name('f').in_group("speed"),
                       KIV_CMDLINE_FIELD(Make, slow).short_name('S').in_group("speed"),
                       KIV_CMDLINE_FIELD(Make, secret).option().hidden().alias("hush"),
                       KIV_CMDLINE_FIELD(Make, name).option().env("TOOL_NAME"),
                       KIV_CMDLINE_FIELD(Make, paths).required(),
                       cmdline::group("speed").at_most_one());
};

// At least one of the two is needed, and both together are accepted. Whatever order they are typed
// in, the rendering follows the members: "--daily 2 --last 1" shows last before daily.
struct Keep {
  std::optional<std::uint32_t> last{};
  std::optional<std::uint32_t> daily{};
  // Only a least value is declared, so the upper end comes from the field's type: the refusal of 0
  // speaks of a range from 1 to 4294967295, the largest std::uint32_t.
  static constexpr auto grammar = cmdline::grammar({.name = "keep", .help = "Keep some"},
                                                   KIV_CMDLINE_FIELD(Keep, last).option().at_least(1).in_group("keep"),
                                                   KIV_CMDLINE_FIELD(Keep, daily).option().at_least(1).in_group("keep"),
                                                   cmdline::group("keep").at_least_one());
};

// Bounds said as declared: a least value only, an open lower bound with a
// closed upper one, a longest text only.
struct Tune {
  std::optional<double> least{};
  // The lower bound is open and the upper one closed, so 0 is refused and 10 is accepted.
  std::optional<double> ratio{};
  // Length is counted in characters, not bytes: three letters of two UTF-8 bytes each make six
  // bytes and still fit the limit of 3, while "abcd" does not.
  std::optional<std::string> title{};
  static constexpr auto grammar = cmdline::grammar({.name = "tune", .help = "Tune a thing"},
                                                   KIV_CMDLINE_FIELD(Tune, least).option().at_least(1),
                                                   KIV_CMDLINE_FIELD(Tune, ratio).option().greater_than(0).at_most(10),
                                                   KIV_CMDLINE_FIELD(Tune, title).option().length(0, 3));
};

// The alternative held tells which subcommand was given, and with it which record carries the
// parsed fields.
struct Commands : std::variant<Make, Keep, Tune> {
  using variant_type = std::variant<Make, Keep, Tune>;
};

struct Tool {
  // As a global flag it may stand before or after the subcommand, and all occurrences add up: "-vv
  // make -v -fvt x" gives 2 + 1 + 1 = 4. The type caps the count at 255.
  std::uint8_t verbose = 0;
  // The conflict is declared on this side only, yet "-q make -v" is refused even though the two
  // flags stand on different sides of the subcommand.
  bool quiet = false;
  Commands command;
  static constexpr auto grammar =
      cmdline::grammar({.name = "tool", .help = "A tool", .subcommand_required = true},
                       KIV_CMDLINE_FIELD(Tool, verbose).global().short_name('v').counted(),
                       KIV_CMDLINE_FIELD(Tool, quiet).global().short_name('q').conflicts_with("verbose"),
                       KIV_CMDLINE_SUBCOMMANDS(Tool, command));
};

constexpr const cmdline::CommandDesc& root = cmdline::root_of<Tool>;

}  // namespace vocabulary

namespace {

using kiv::cmdline::ParseErrorKind;
using Kind = ParseErrorKind;

using Variables = std::map<std::string, std::string, std::less<>>;

// An environment of fixed variables.
class FixedEnvironment final : public kiv::cmdline::Environment {
 public:
  // With no variables set, Make's name stays None unless --name is given.
  FixedEnvironment() = default;
  explicit FixedEnvironment(std::map<std::string, std::string, std::less<>> values) : values_(std::move(values)) {}
  // The view returned points into values_, so it holds only while this environment lives. An unset
  // variable gives nullopt, which differs from one set to an empty text.
  [[nodiscard]] std::optional<std::string_view> get(std::string_view name) const override {
    const auto found = values_.find(name);
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }

 private:
  // The transparent comparator std::less<> lets find take a string_view without building a
  // std::string first.
  std::map<std::string, std::string, std::less<>> values_;
};

// The rendering of a Make given only its paths and no environment. paths itself is left out
// because make() appends it, and level is 3 because the grammar's default applies.
const std::string defaults =
    "algo: zstd, colour: None, level: 3, nice: 0, rate: None, tag: [], offset: [], sign: false, key: None, "
    "fast: false, slow: false, secret: false, name: None";
// Builds the expected rendering of a make command from only the fields that differ from defaults.
// The fields text must start with a field name and use the rendering's own spelling; an empty one
// leaves the defaults as they are. quiet is fixed at false.
std::string make(const std::string& fields, const std::string& verbose = "0", const std::string& paths = "[\"p\"]") {
  std::string shown = defaults;
  // Each "field: value" given replaces the default one; fields are separated
  // by ", " before a field's name.
  const auto next_field = [&](std::size_t from) {
    // A ", " may also sit inside a list, so each one is tested. In tag: ["a", "b"], offset: [4]
    // the first is followed by "b"], offset up to the colon, which is no field name; the second is
    // followed by offset, so the split falls there.
    for (std::size_t at = fields.find(", ", from); at != std::string::npos; at = fields.find(", ", at + 1)) {
      const std::string name = fields.substr(at + 2, fields.find(':', at + 2) - at - 2);
      // The second test is for algo, which opens defaults and so has no ", " before it.
      if (defaults.find(", " + name + ": ") != std::string::npos || defaults.starts_with(name + ": ")) return at;
    }
    // No further field follows, so the current one runs to the end of the text.
    return fields.size();
  };
  // Each round handles one field and then steps over the two characters of ", ". After the last
  // field, at lies past the end and the loop stops.
  for (std::size_t at = 0; at < fields.size();) {
    const std::size_t end = next_field(at);
    const std::string one = fields.substr(at, end - at);
    const std::string name = one.substr(0, one.find(':') + 1);
    // Searched anew each round, since earlier replacements may have changed the length of shown
    // and moved what follows.
    const std::size_t was = shown.find(name);
    // The old value ends at the next ", ", which works because no default value contains one;
    // naming a list field twice would break this. For name, the last field, find returns npos and
    // min falls back to the end of the text.
    shown.replace(was, std::min(shown.find(", ", was), shown.size()) - was, one);
    at = end + 2;
  }
  return "Tool { verbose: " + verbose + ", quiet: false, command: Make { " + shown + ", paths: " + paths + " } }";
}

// One row of the table test: the words typed and the single text expected back, whether rendering
// or message.
struct Case {
  std::vector<std::string_view> words;
  std::string parsed;          // the rendering of the value, or
  // BadValue is the default so that rows expecting a refused value, or a success, can leave it
  // out; other failures name their kind.
  Kind kind = Kind::BadValue;  // the failure's kind and message
};

// Folds success and failure into one string, so a test can compare either with a single
// expectation. Help arrives the same way: for --help, parse yields no value and the help text is
// the error's message.
std::string parsed(const std::vector<std::string_view>& words, const FixedEnvironment& env) {
  const auto value = kiv::cmdline::parse<vocabulary::Tool>(vocabulary::root, words, env);
  if (!value) return value.error().message;
  return kiv::cmdline::render_value(*value);
}

TEST(Vocabulary, EachDeclarationTakesWhatItSays) {
  // The variable is set for the whole table, so every make row that parses without --name expects
  // name: Some("from-env").
  const FixedEnvironment env(Variables{{"TOOL_NAME", "from-env"}});
  const std::vector<Case> cases = {
      // Enumerated values: an enumeration's names, or a list of texts.
      {{"tool", "make", "p"}, make("name: Some(\"from-env\")")},
      {{"tool", "make", "-a", "lz4", "p"}, make("algo: lz4, name: Some(\"from-env\")")},
      {{"tool", "make", "--algo", "zst", "p"},
       "invalid value 'zst' for '--algo <ALGO>': expected one of zstd, lz4, none"},
      {{"tool", "make", "--algo", "ZSTD", "p"},
       "invalid value 'ZSTD' for '--algo <ALGO>': expected one of zstd, lz4, none"},
      {{"tool", "make", "--colour=green", "p"}, make("colour: Some(\"green\"), name: Some(\"from-env\")")},
      {{"tool", "make", "--colour=blue", "p"},
       "invalid value 'blue' for '--colour <COLOUR>': expected one of red, green"},
      // Numbers in their ranges; a signed one takes a negative number as its own word.
      {{"tool", "make", "-l9", "--nice", "-20", "p"}, make("level: 9, nice: -20, name: Some(\"from-env\")")},
      {{"tool", "make", "-l", "10", "p"},
       "invalid value '10' for '--level <LEVEL>': expected a whole number from 0 to 9"},
      {{"tool", "make", "--nice", "-21", "p"},
       "invalid value '-21' for '--nice <NICE>': expected a whole number from -20 to 19"},
      {{"tool", "make", "--nice", "20", "p"},
       "invalid value '20' for '--nice <NICE>': expected a whole number from -20 to 19"},
      {{"tool", "make", "--nice", "x", "p"},
       "invalid value 'x' for '--nice <NICE>': expected a whole number from -20 to 19"},
      {{"tool", "make", "--level", "-1", "p"},
       "a value is required for '--level <LEVEL>' but none was supplied",
       Kind::MissingValue},
      {{"tool", "make", "--rate", "0.25", "p"}, make("rate: Some(0.25), name: Some(\"from-env\")")},
      {{"tool", "make", "--rate", "1e3", "p"}, make("rate: Some(1000), name: Some(\"from-env\")")},
      {{"tool", "make", "--rate", "1e9", "p"}, make("rate: Some(1e+09), name: Some(\"from-env\")")},
      {{"tool", "make", "--rate", "2.5e19", "p"}, make("rate: Some(2.5e+19), name: Some(\"from-env\")")},
      {{"tool", "make", "--rate", "0", "p"}, "invalid value '0' for '--rate <RATE>': expected a number greater than 0"},
      {{"tool", "make", "--rate", "-0.5", "p"},
       "invalid value '-0.5' for '--rate <RATE>': expected a number greater than 0"},
      {{"tool", "make", "--rate", "nan", "p"},
       "invalid value 'nan' for '--rate <RATE>': expected a number greater than 0"},
      {{"tool", "make", "--rate", "1e999", "p"},
       "invalid value '1e999' for '--rate <RATE>': expected a number greater than 0"},
      // Options given once per value, in every form, with a check of the program's own.
      {{"tool", "make", "-t", "a", "p", "--tag=b", "-tc", "--label", "d", "--offset", "-3", "--offset=4"},
       make("tag: [\"a\", \"b\", \"c\", \"d\"], offset: [-3, 4], name: Some(\"from-env\")")},
      {{"tool", "make", "-t", "a,b", "p"}, "invalid value 'a,b' for '--tag <TAG>': no commas"},
      // Counted flags, clustered short flags, a global among them.
      {{"tool", "-vv", "make", "-v", "-fvt", "x", "p"},
       make("tag: [\"x\"], fast: true, name: Some(\"from-env\")", "4")},
      {{"tool", "-q", "make", "-v", "p"},
       "the argument '--quiet' cannot be used with '--verbose...'",
       Kind::ConflictingArguments},
      {{"tool", "make", "-fx", "p"}, "unexpected argument '-x' found", Kind::UnexpectedArgument},
      // Relations: needs, a group of at most one, a group of at least one.
      {{"tool", "make", "-s", "p"},
       "the following required argument was not provided: --key <KEY>",
       Kind::MissingArgument},
      {{"tool", "make", "-s", "--key", "ab", "p"}, make("sign: true, key: Some(\"ab\"), name: Some(\"from-env\")")},
      {{"tool", "make", "--key", "abcde", "p"},
       "invalid value 'abcde' for '--key <KEY>': expected text of 2 to 4 characters"},
      {{"tool", "make", "-f", "-S", "p"},
       "the argument '--slow' cannot be used with '--fast'",
       Kind::ConflictingArguments},
      {{"tool", "keep"},
       "the following required argument was not provided: <--last <LAST>|--daily <DAILY>>",
       Kind::MissingArgument},
      {{"tool", "keep", "--daily", "2", "--last", "1"},
       "Tool { verbose: 0, quiet: false, command: Keep { last: Some(1), daily: Some(2) } }"},
      {{"tool", "keep", "--last", "0"},
       "invalid value '0' for '--last <LAST>': expected a whole number from 1 to 4294967295"},
      // Bounds of floating-point numbers said as declared; a text with a longest length only.
      {{"tool", "tune", "--least", "1"},
       "Tool { verbose: 0, quiet: false, command: Tune { least: Some(1), ratio: None, title: None } }"},
      {{"tool", "tune", "--least", "0.5"},
       "invalid value '0.5' for '--least <LEAST>': expected a number of at least 1"},
      {{"tool", "tune", "--ratio", "10"},
       "Tool { verbose: 0, quiet: false, command: Tune { least: None, ratio: Some(10), title: None } }"},
      {{"tool", "tune", "--ratio", "0"},
       "invalid value '0' for '--ratio <RATIO>': expected a number greater than 0 and of at most 10"},
      {{"tool", "tune", "--title", "\xc3\xa9\xc3\xa9\xc3\xa9"},
       "Tool { verbose: 0, quiet: false, command: Tune { least: None, ratio: None, title: "
       "Some(\"\xc3\xa9\xc3\xa9\xc3\xa9\") } }"},
      {{"tool", "tune", "--title", "abcd"},
       "invalid value 'abcd' for '--title <TITLE>': expected text of at most 3 characters"},
      // Hidden options and aliases, command aliases past a braced list, the environment.
      {{"tool", "build", "--hush", "--name", "cli", "p"}, make("secret: true, name: Some(\"cli\")")},
      {{"tool", "new", "--secret", "p"}, make("secret: true, name: Some(\"from-env\")")},
      // Lists of one or more.
      {{"tool", "make"}, "the following required argument was not provided: <PATHS>...", Kind::MissingArgument},
      {{"tool", "make", "a", "-f", "b"}, make("fast: true, name: Some(\"from-env\")", "0", "[\"a\", \"b\"]")},
      {{"tool", "make", "a", "b", "c"}, make("name: Some(\"from-env\")", "0", "[\"a\", \"b\", \"c\"]")},
      {{"tool", "make", "a", "--", "-b"}, make("name: Some(\"from-env\")", "0", "[\"a\", \"-b\"]")},
      {{"tool", "make", "a", "-f", "b", "c", "--", "-d"},
       make("fast: true, name: Some(\"from-env\")", "0", "[\"a\", \"b\", \"c\", \"-d\"]")},
  };
  for (const Case& c : cases) {
    const auto value = kiv::cmdline::parse<vocabulary::Tool>(vocabulary::root, c.words, env);
    if (value) {
      EXPECT_EQ(kiv::cmdline::render_value(*value), c.parsed) << c.words.back();
      // Its canonical words parse back to it.
      const std::vector<std::string> canonical = kiv::cmdline::to_command_line(vocabulary::root, *value);
      // These views point into canonical, which must stay alive and unchanged until the second
      // parse is done.
      const std::vector<std::string_view> again(canonical.begin(), canonical.end());
      // If the second parse fails, parsed returns its message, which differs from the rendering,
      // so that shows up here as well.
      EXPECT_EQ(parsed(again, env), c.parsed) << kiv::cmdline::render_value(*value);
    } else {
      EXPECT_EQ(value.error().message, c.parsed) << c.words.back();
      // When a rendering was expected, the mismatch above already reports the failure and kind
      // holds only its default, so it is compared only for rows that expect a message.
      if (!c.parsed.starts_with("Tool")) {
        EXPECT_EQ(value.error().kind, c.kind) << c.parsed;
      }
    }
  }
}

TEST(Vocabulary, ACountStopsAtItsTypesLargest) {
  const FixedEnvironment env;
  // 300 is more than std::uint8_t can hold. A count that wrapped would show 300 - 256 = 44 instead
  // of 255.
  const std::string many = "-" + std::string(300, 'v');
  EXPECT_EQ(parsed({"tool", many, "make", "p"}, env), make("", "255"));
}

// More values than the matcher keeps by itself, of two options given in turn:
// each option's values in the order given.
TEST(Vocabulary, ManyValuesOfRepeatedOptionsKeepTheirOrder) {
  // Owned strings, because the words are built at run time. The views are taken only after the
  // loop, since growth of the vector could move the strings and leave earlier views dangling.
  std::vector<std::string> words = {"tool", "make", "p"};
  std::string tags;
  std::string offsets;
  for (int i = 0; i < 20; ++i) {
    // Each round adds three words, such as -t t0 --offset=0, so the two options alternate and
    // their values must be sorted out per option.
    words.insert(words.end(), {"-t", "t" + std::to_string(i), "--offset=" + std::to_string(i)});
    tags += (i == 0 ? "\"t" : ", \"t") + std::to_string(i) + '"';
    offsets += (i == 0 ? "" : ", ") + std::to_string(i);
  }
  const std::vector<std::string_view> argv(words.begin(), words.end());
  EXPECT_EQ(parsed(argv, FixedEnvironment()), make("tag: [" + tags + "], offset: [" + offsets + "]"));
}

TEST(Vocabulary, TheEnvironmentComesAfterTheCommandLine) {
  const FixedEnvironment none;
  EXPECT_EQ(parsed({"tool", "make", "p"}, none), make(""));
  // The variable holds "e" and the option "c", so the expected Some("c") shows that the command
  // line wins.
  const FixedEnvironment set(Variables{{"TOOL_NAME", "e"}});
  EXPECT_EQ(parsed({"tool", "make", "--name=c", "p"}, set), make("name: Some(\"c\")"));
}

TEST(Vocabulary, HelpAndCompletionShowTheDeclarations) {
  const FixedEnvironment env;
  const std::string help = parsed({"tool", "make", "--help"}, env);
  // Fragments rather than the whole page, so the check does not depend on the order or layout of
  // the lines around them.
  for (const std::string_view shown : {"[possible values: zstd, lz4, none]",
                                       "[possible values: red, green]",
                                       "[range: 0..=9]",
                                       "[range: -20..=19]",
                                       "[range: >0]",
                                       "[aliases: --label]",
                                       "[requires: --key <KEY>]",
                                       "[env: TOOL_NAME]",
                                       "-v, --verbose...",
                                       "-t, --tag <TAG>...",
                                       "--offset <OFFSET>...",
                                       "[at most one of: --fast, --slow]",
                                       "Usage: tool make [OPTIONS] <PATHS>..."}) {
    EXPECT_NE(help.find(shown), std::string::npos) << shown << "\n" << help;
  }
  // A hidden option must leave no trace in the help, neither its name nor its alias, though the
  // table test shows that both still parse.
  EXPECT_EQ(help.find("secret"), std::string::npos) << help;
  EXPECT_EQ(help.find("hush"), std::string::npos) << help;
  EXPECT_NE(parsed({"tool", "keep", "--help"}, env).find("Usage: tool keep [OPTIONS] <--last <LAST>|--daily <DAILY>>"),
            std::string::npos);
  // A conflict declared on one side, noted there; the other side says nothing.
  const std::string top = parsed({"tool", "--help"}, env);
  // The spacing is part of the check: --quiet is five characters shorter than --verbose..., so it
  // takes 5 + 2 = 7 spaces to reach the same column.
  EXPECT_NE(top.find("-q, --quiet       [conflicts with: --verbose...]"), std::string::npos) << top;
  EXPECT_EQ(top.find("--verbose...  [conflicts"), std::string::npos) << top;

  // Completes the last of the words given, hence the index size() - 1, which needs at least one
  // word. The candidates are joined by single spaces in the order returned.
  const auto candidates = [](std::vector<std::string_view> words) {
    const auto completion = kiv::cmdline::complete(vocabulary::root, words, words.size() - 1);
    std::string out;
    for (const auto& c : completion.candidates) (out += out.empty() ? "" : " ") += c.value;
    return out;
  };
  EXPECT_EQ(candidates({"tool", "make", "--algo", ""}), "zstd lz4 none");
  // With the value attached by "=", the candidate is the whole word including "--colour=", not the
  // bare value.
  EXPECT_EQ(candidates({"tool", "make", "--colour=g"}), "--colour=green");
  EXPECT_EQ(candidates({"tool", "make", "-t", "a", "--t"}), "--tag");  // given once, offered again
  EXPECT_EQ(candidates({"tool", "make", "--se"}), "");                 // hidden
}

}  // namespace
