// Values of a program's own types (value_traits), and the durations and
// KEY=VALUE pairs built on them, through every door: the command line and
// the environment, the canonical words, JSON out and in, the schema's
// pattern against the parser, help, completion, documents and the gate.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "kiv/cmdline/compat.hpp"
#include "kiv/cmdline/complete.hpp"
#include "kiv/cmdline/docs.hpp"
#include "kiv/cmdline/field.hpp"
#include "kiv/cmdline/help.hpp"
#include "kiv/cmdline/json.hpp"
#include "kiv/cmdline/typed.hpp"

namespace value_types {

// A type of the test's own: a time of day, HH:MM.
struct TimeOfDay {
  // Minutes since midnight, 0 to 1439 when made by parse. The word written back relies on that
  // range for its two digits each of hours and minutes.
  int minutes = 0;
  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

// Level and When differ in use: Level is also the value half of a KEY=VALUE pair, When is the
// value of an option that may stand alone or be negated.
enum class Level { low, high };
enum class When { automatic, always, never };
// The parameter has no name because its type alone picks the table. The order of the entries is
// the order in which a refusal lists the words: "expected one of auto, always, never".
constexpr auto enum_names(When) {
  return kiv::cmdline::enum_table<When>({{When::automatic, "auto"}, {When::always, "always"}, {When::never, "never"}});
}
constexpr auto enum_names(Level) {
  return kiv::cmdline::enum_table<Level>({{Level::low, "low"}, {Level::high, "high"}});
}

}  // namespace value_types

// Stands outside the test's namespace, as a specialisation must be declared in a namespace that
// encloses the template, and before the records below, which use the type in their grammars.
template <>
struct kiv::cmdline::value_traits<value_types::TimeOfDay> {
  static constexpr std::string_view name = "time-of-day";
  static constexpr std::string_view value_name = "HH:MM";
  static constexpr std::string_view expected = "a time of day, 00:00 to 23:59";
  // Says in a regular expression what parse says in code, so a change to one needs the same change
  // in the other. The anchors matter, because the test searches with it rather than matching the
  // whole word: without them "109:305" would be found to hold a time.
  static constexpr std::string_view pattern = "^(?:[01][0-9]|2[0-3]):[0-5][0-9]$";
  static constexpr std::array<std::string_view, 1> examples{"09:30"};
  static constexpr bool digit(char c) { return c >= '0' && c <= '9'; }
  static constexpr std::optional<value_types::TimeOfDay> parse(std::string_view word) {
    // The length is tested first, so the indexing after it stays inside the word. This also
    // refuses "9:30", which has four characters.
    if (word.size() != 5 || word[2] != ':' || !digit(word[0]) || !digit(word[1]) || !digit(word[3]) || !digit(word[4]))
      return std::nullopt;
    const int hours = (word[0] - '0') * 10 + (word[1] - '0'), minutes = (word[3] - '0') * 10 + (word[4] - '0');
    // Two digits can still say too much: 24:00 and 12:60 get this far and are refused here.
    if (hours > 23 || minutes > 59) return std::nullopt;
    // For "23:59" this is 23 * 60 + 59 = 1439.
    return value_types::TimeOfDay{hours * 60 + minutes};
  }
  // The inverse of parse: 570 minutes are 570 / 60 = 9 and 570 % 60 = 30, written "09:30". The
  // zeros in front are needed, since parse takes no shorter form.
  static std::string word(const value_types::TimeOfDay& time) {
    // Writes exactly two digits, which is right for 0 to 99.
    const auto two = [](int n) {
      return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
    };
    return two(time.minutes / 60) + ':' + two(time.minutes % 60);
  }
};

namespace value_types {

namespace cmdline = kiv::cmdline;
using namespace std::chrono_literals;

// One field for each kind of value under test. The order of the fields is relied on further down,
// by the assertions on argument positions, the rendered value, the canonical words and the JSON.
struct Run {
  std::chrono::milliseconds timeout = 30s;
  std::optional<std::chrono::seconds> every{};
  // The container decides what repeats mean. This list of pairs keeps the order given and the same
  // key twice; the map below holds one value per key, in key order, so that a later "a=low"
  // replaces "a=high".
  std::vector<std::pair<std::string, std::string>> header{};
  std::map<std::string, Level> level{};
  std::optional<TimeOfDay> at{};
  std::uint8_t retries = 3;
  std::int32_t nice = -5;
  Level mode = Level::high;
  // Starts at 00:00 while the grammar says "08:05". The tests expect 08:05 from a bare "run", so
  // it is the grammar's default that counts, not the member's initial value.
  TimeOfDay start{};
  static constexpr auto grammar =
      cmdline::grammar({.name = "run", .help = "Run a thing", .version = "1.0.0"},
                       KIV_CMDLINE_FIELD(Run, timeout).option().default_value(30s).help("How long to wait"),
                       KIV_CMDLINE_FIELD(Run, every).option().help("How often"),
                       KIV_CMDLINE_FIELD(Run, header).short_name('H').help("A header"),
                       KIV_CMDLINE_FIELD(Run, level).option().help("A level per part"),
                       KIV_CMDLINE_FIELD(Run, at).option().env("VALUE_TYPES_AT").help("When"),
                       KIV_CMDLINE_FIELD(Run, retries).option().range(0, 9).default_value(3),
                       KIV_CMDLINE_FIELD(Run, nice).option().default_value(-5),
                       KIV_CMDLINE_FIELD(Run, mode).option().default_value(Level::high),
                       KIV_CMDLINE_FIELD(Run, start).option().default_value("08:05"));
};
constexpr const cmdline::CommandDesc& root = cmdline::root_of<Run>;
// A typed default is written as its word when the program compiles.
static_assert(root.args[0].default_value == "30s");
// Positions follow the order of the fields, counted from 0: retries is the sixth, so it stands at
// 5. A field put in before these moves the numbers.
static_assert(root.args[5].default_value == "3" && root.args[6].default_value == "-5");
static_assert(root.args[7].default_value == "high" && root.args[8].default_value == "08:05");

// The same program a release later, its timeout a time of day.
struct Changed {
  // The member that differs: an optional time of day with no default, where Run has a duration of
  // 30s. The other fields repeat those of Run, so that what the gate reports about values comes
  // from this one.
  std::optional<TimeOfDay> timeout{};
  std::optional<std::chrono::seconds> every{};
  std::vector<std::pair<std::string, std::string>> header{};
  std::map<std::string, Level> level{};
  std::optional<TimeOfDay> at{};
  std::uint8_t retries = 3;
  std::int32_t nice = -5;
  Level mode = Level::high;
  TimeOfDay start{};
  static constexpr auto grammar =
      cmdline::grammar({.name = "run", .help = "Run a thing", .version = "1.1.0"},
                       KIV_CMDLINE_FIELD(Changed, timeout).option().help("How long to wait"),
                       KIV_CMDLINE_FIELD(Changed, every).option().help("How often"),
                       KIV_CMDLINE_FIELD(Changed, header).short_name('H').help("A header"),
                       KIV_CMDLINE_FIELD(Changed, level).option().help("A level per part"),
                       KIV_CMDLINE_FIELD(Changed, at).option().env("VALUE_TYPES_AT").help("When"),
                       KIV_CMDLINE_FIELD(Changed, retries).option().range(0, 9).default_value(3),
                       KIV_CMDLINE_FIELD(Changed, nice).option().default_value(-5),
                       KIV_CMDLINE_FIELD(Changed, mode).option().default_value(Level::high),
                       KIV_CMDLINE_FIELD(Changed, start).option().default_value("08:05"));
};
constexpr const cmdline::CommandDesc& changed = cmdline::root_of<Changed>;

// Value policies: an option given alone, one whose value may begin with '-',
// negations of a valued option and of a flag.
struct Paint {
  // Optional, because an option left out must differ from the three words it can carry: nothing
  // given is None, --color alone is always, --no-color is never.
  std::optional<When> color{};
  std::optional<std::string> reason{};
  bool cache = false;
  // A positional list that also catches the word after a bare --color: in "paint --color never"
  // the word never lands here.
  std::vector<std::string> files{};
  static constexpr auto grammar = cmdline::grammar(
      {.name = "paint", .help = "Paint", .version = "1.0.0"},
      KIV_CMDLINE_FIELD(Paint, color)
          .value_name("WHEN")
          .bare_value(When::always)
          .negation("no-color", When::never)
          .help("When to colour"),
      KIV_CMDLINE_FIELD(Paint, reason).allow_hyphen_values().help("Why"),
      KIV_CMDLINE_FIELD(Paint, cache).option().negation("no-cache").env("VALUE_TYPES_CACHE").help("Use the cache"),
      KIV_CMDLINE_FIELD(Paint, files));
};
constexpr const cmdline::CommandDesc& paint = cmdline::root_of<Paint>;

// Paint a release later: --color takes its value with it, --no-cache is gone,
// --reason takes no value beginning with '-', the files come after "--".
struct PlainPaint {
  std::optional<When> color{};
  std::optional<std::string> reason{};
  bool cache = false;
  std::vector<std::string> files{};
  static constexpr auto grammar = cmdline::grammar(
      {.name = "paint", .help = "Paint", .version = "1.1.0"},
      KIV_CMDLINE_FIELD(PlainPaint, color).value_name("WHEN").negation("no-color", When::never).help("When to colour"),
      KIV_CMDLINE_FIELD(PlainPaint, reason).option().help("Why"),
      KIV_CMDLINE_FIELD(PlainPaint, cache).option().env("VALUE_TYPES_CACHE").help("Use the cache"),
      KIV_CMDLINE_FIELD(PlainPaint, files).after_separator());
};
// Used in both directions below: as the later release checked against Paint's baseline, and as the
// earlier one whose baseline Paint is checked against.
constexpr const cmdline::CommandDesc& plain_paint = cmdline::root_of<PlainPaint>;

// The words of a job to run, given only after "--".
struct Job {
  // A required positional that comes before the list. It is filled first even behind the
  // separator: "job -- q a" gives the queue "q" and the one word "a".
  std::string queue{};
  bool fast = false;
  std::vector<std::string> args{};
  static constexpr auto grammar =
      cmdline::grammar({.name = "job", .help = "Run a job"},
                       KIV_CMDLINE_FIELD(Job, queue),
                       KIV_CMDLINE_FIELD(Job, fast).option(),
                       KIV_CMDLINE_FIELD(Job, args).after_separator().help("The job's words"));
};
constexpr const cmdline::CommandDesc& job = cmdline::root_of<Job>;

// A check of the program's own, named as it states, in four releases: named,
// renamed (stricter), not named, and gone.
std::string tag_ok(std::string_view tag) { return tag.empty() ? "a tag is not empty" : ""; }
// The variable arguments carry the end of the builder chain, commas included. Untagged passes
// nothing there, so its chain stops at option(). Each use makes a distinct type with a grammar of
// its own, while name, help and version stay the same, which leaves the check as the one
// difference between them.
#define TAGGED(Record, ...)                                                                                    \
  struct Record {                                                                                              \
    std::optional<std::string> tag{};                                                                          \
    static constexpr auto grammar = cmdline::grammar({.name = "tagged", .help = "Tagged", .version = "1.0.0"}, \
                                                     KIV_CMDLINE_FIELD(Record, tag).option() __VA_ARGS__);     \
  }
TAGGED(TaggedV1, .validate(tag_ok, "tag-v1"));
// The same function as in TaggedV1 under another name. The gate has to report a change all the
// same, which shows that it compares the name stated and not the function.
TAGGED(TaggedV2, .validate(tag_ok, "tag-v2"));
TAGGED(TaggedUnnamed, .validate(tag_ok));
TAGGED(Untagged, );
#undef TAGGED

// A group of which one is required: every line of the gate's corpus gives one.
struct Feed {
  std::optional<std::string> file{};
  bool input = false;
  // Stands outside the group. A line that gave this option and no source would be refused, so an
  // example line for it has to bring a member of the group along.
  std::uint8_t level = 0;
  static constexpr auto grammar = cmdline::grammar({.name = "feed", .help = "Feed", .version = "1.0.0"},
                                                   KIV_CMDLINE_FIELD(Feed, file).option().in_group("source"),
                                                   KIV_CMDLINE_FIELD(Feed, input).option().in_group("source"),
                                                   KIV_CMDLINE_FIELD(Feed, level).option(),
                                                   cmdline::group("source").exactly_one());
};
constexpr const cmdline::CommandDesc& feed = cmdline::root_of<Feed>;

// A flag turned off by its negation: it asks for nothing and conflicts with nothing.
struct Tidy {
  bool cache = false;
  std::optional<std::string> dir{};
  bool fresh = false;
  // needs and conflicts_with refer to fields by their names, and both names belong to fields
  // listed after this one.
  static constexpr auto grammar = cmdline::grammar(
      {.name = "tidy", .help = "Tidy"},
      KIV_CMDLINE_FIELD(Tidy, cache).option().negation("no-cache").needs("dir").conflicts_with("fresh"),
      KIV_CMDLINE_FIELD(Tidy, dir).option(),
      KIV_CMDLINE_FIELD(Tidy, fresh).option());
};
constexpr const cmdline::CommandDesc& tidy = cmdline::root_of<Tidy>;

// Defaults computed at run time: one the argument takes, one it refuses.
std::uint32_t cores() { return 6; }
// Below the at_least(1) of the argument that uses it, so the default itself has to be refused when
// the line leaves the option out.
std::uint32_t none() { return 0; }
struct Work {
  // Zero would break at_least(1), and the function gives 6. A parsed value of 6 can thus have come
  // from the function alone, not from this initial value.
  std::uint32_t jobs = 0;
  // Has no default of any kind, for contrast: it is null in the JSON and writes no word.
  std::optional<std::uint32_t> spare{};
  static constexpr auto grammar = cmdline::grammar({.name = "work", .help = "Work", .version = "1.0.0"},
                                                   KIV_CMDLINE_FIELD(Work, jobs)
                                                       .option()
                                                       .at_least(1)
                                                       .default_from<&cores>("the number of cores")
                                                       .help("How many at once"),
                                                   KIV_CMDLINE_FIELD(Work, spare).option());
};
constexpr const cmdline::CommandDesc& work = cmdline::root_of<Work>;
// Defaults computed at run time of a path and of a number with a fraction.
std::filesystem::path cache_home() { return "/var/cache/place"; }
// 2.5 has an exact binary form, so the test may compare with equality and expect "2.5" in the
// help.
double usual_rate() { return 2.5; }
struct Place {
  std::filesystem::path dir{};
  double rate = 0;
  static constexpr auto grammar =
      cmdline::grammar({.name = "place", .help = "Place"},
                       KIV_CMDLINE_FIELD(Place, dir).option().default_from<&cache_home>("the cache"),
                       KIV_CMDLINE_FIELD(Place, rate).option().default_from<&usual_rate>("the usual rate"));
};
constexpr const cmdline::CommandDesc& place = cmdline::root_of<Place>;
// A function whose value the member would hold narrowed is no default of it.
int below_zero() { return -1; }
// Asks whether the call to default_from is allowed at all. This works because the refusal is part
// of the function's constraints: an error inside its body would stop the compilation instead of
// making the concept false.
template <auto Function>
concept DefaultsJobs = requires {
  cmdline::field<"jobs">(&Work::jobs).default_from<Function>("x");
};
// jobs is a std::uint32_t. A function returning int could give a negative number and one returning
// double a fraction, so both are ruled out by return type, before any value is known.
static_assert(DefaultsJobs<&cores> && !DefaultsJobs<&below_zero> && !DefaultsJobs<&usual_rate>);
struct Idle {
  std::uint32_t jobs = 0;
  static constexpr auto grammar =
      cmdline::grammar({.name = "idle", .help = "Idle"},
                       KIV_CMDLINE_FIELD(Idle, jobs).option().at_least(1).default_from<&none>("no workers"));
};
constexpr const cmdline::CommandDesc& idle = cmdline::root_of<Idle>;

// Values known only at run time: queues the program would list, one that
// would reach the terminal as an escape sequence, and functions that are
// slow or fail.
std::vector<cmdline::Candidate> queues(std::string_view, std::span<const std::string_view> line) {
  // Returns the whole list whatever was typed; keeping those that begin with the word is left to
  // the completion. The count in the second description shows what the span holds: the words
  // before the cursor, without the one being completed. The last four entries carry a control
  // character, three in the value and one in the description alone, and the test expects none of
  // them to be offered.
  return {{"alpha", "the first"},
          {"beta", std::to_string(line.size()) + " words before"},
          {"\x1b[31mred", ""},
          {"tab\tbed", ""},
          {"c1\xc2\x9b", ""},
          {"quiet", "\x1b]0;title\x07"}};
}
// Sleeps for longer than the test allows the whole completion to take, so waiting for it to finish
// would fail the test even if the candidate were then thrown away.
std::vector<cmdline::Candidate> slow(std::string_view, std::span<const std::string_view>) {
  std::this_thread::sleep_for(std::chrono::seconds(5));
  return {{"late", ""}};
}
// Throws in place of returning. The tests expect an empty offer, so the exception must not get out
// of the completion.
std::vector<cmdline::Candidate> failing(std::string_view, std::span<const std::string_view>) {
  throw std::runtime_error("no queues");
}
struct Pause {
  std::vector<std::string> names{};
  // The underscore becomes a hyphen in the option's name: the tests type --slow-one and
  // --failing-one.
  std::optional<std::string> slow_one{};
  std::optional<std::string> failing_one{};
  static constexpr auto grammar =
      cmdline::grammar({.name = "pause", .help = "Pause queues"},
                       KIV_CMDLINE_FIELD(Pause, names).complete_with(queues),
                       KIV_CMDLINE_FIELD(Pause, slow_one).option().complete_with(slow),
                       KIV_CMDLINE_FIELD(Pause, failing_one).option().complete_with(failing));
};
constexpr const cmdline::CommandDesc& pause = cmdline::root_of<Pause>;

}  // namespace value_types

namespace value_types_test {

using Json = nlohmann::json;
using namespace std::chrono_literals;

using Values = std::map<std::string, std::string, std::less<>>;

// Stands in for the process environment with a fixed map, so a variable set in the shell that runs
// the tests cannot change a result.
class Variables final : public kiv::cmdline::Environment {
 public:
  explicit Variables(Values values) : values_(std::move(values)) {}
  // The view returned points into the map, so it holds as long as this object does. The map's
  // transparent comparison lets it be searched with a view without building a string first.
  [[nodiscard]] std::optional<std::string_view> get(std::string_view name) const override {
    const auto found = values_.find(name);
    // The type is spelled out because nullopt and a string have no common type that the
    // conditional could take.
    return found == values_.end() ? std::nullopt : std::optional<std::string_view>(found->second);
  }

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

// The value parsed, as rendered, or the failure's message.
std::string parsed(std::vector<std::string_view> words, const kiv::cmdline::Environment& env) {
  // Value and failure both come back as one string, so that a table can mix words that are taken
  // with words that are refused.
  const auto value = kiv::cmdline::parse<value_types::Run>(value_types::root, words, env);
  if (!value) return value.error().message;
  return kiv::cmdline::render_value(*value);
}

struct LineCase {
  std::vector<std::string_view> words;
  std::string shown;  // a part of the value rendered, or the failure's message
};

TEST(ValueTypes, EachTakesItsOwnWordsAndRefusesOthersWithWhatItExpects) {
  // The units listed depend on what the member counts in. timeout holds milliseconds and takes ms;
  // every holds seconds and has to refuse it, which is why there are two texts.
  const std::string duration_ms = "expected a duration such as 1h30m: whole numbers of d, h, m, s, ms, largest first";
  const std::string duration_s = "expected a duration such as 1h30m: whole numbers of d, h, m, s, largest first";
  // The limits come from a signed 64-bit count of milliseconds, whose maximum is
  // 9223372036854775807. Divided by 86400000 that is 106751991167 whole days, with 25975807 ms
  // over, which is 7h12m55s807ms. So the row ending in 807 plus one is the first sum that does not
  // fit, although each of its parts does.
  const LineCase cases[] = {
      {{"run"}, "timeout: \"30s\""},
      {{"run"}, "retries: 3, nice: -5, mode: high, start: \"08:05\""},
      {{"run", "--timeout", "1h30m"}, "timeout: \"1h30m\""},
      {{"run", "--timeout", "90m"}, "timeout: \"1h30m\""},  // the canonical word
      {{"run", "--timeout=250ms"}, "timeout: \"250ms\""},
      {{"run", "--timeout", "0s"}, "timeout: \"0ms\""},
      {{"run", "--timeout", "1d2h3m4s5ms"}, "timeout: \"1d2h3m4s5ms\""},
      {{"run", "--timeout", "106751991167d"}, "timeout: \"106751991167d\""},  // the most days 64 bits hold
      {{"run", "--timeout", "106751991168d"},
       "invalid value '106751991168d' for '--timeout <DURATION>': " + duration_ms},  // past them
      {{"run", "--timeout", "1067519911670d"},
       "invalid value '1067519911670d' for '--timeout <DURATION>': " + duration_ms},  // a digit more
      {{"run", "--timeout", "106751991167d7h12m55s808ms"},
       "invalid value '106751991167d7h12m55s808ms' for '--timeout <DURATION>': " + duration_ms},  // one past
      {{"run", "--timeout", "250us"}, "invalid value '250us' for '--timeout <DURATION>': " + duration_ms},
      {{"run", "--timeout", "30m1h"}, "invalid value '30m1h' for '--timeout <DURATION>': " + duration_ms},
      {{"run", "--timeout", "1h1h"}, "invalid value '1h1h' for '--timeout <DURATION>': " + duration_ms},
      {{"run", "--timeout", "5"}, "invalid value '5' for '--timeout <DURATION>': " + duration_ms},
      {{"run", "--timeout", "1.5h"}, "invalid value '1.5h' for '--timeout <DURATION>': " + duration_ms},
      {{"run", "--timeout", "5M"}, "invalid value '5M' for '--timeout <DURATION>': " + duration_ms},
      {{"run", "--timeout="}, "invalid value '' for '--timeout <DURATION>': " + duration_ms},
      {{"run", "--timeout=-5s"}, "invalid value '-5s' for '--timeout <DURATION>': " + duration_ms},
      {{"run", "--every", "2m"}, "every: Some(\"2m\")"},
      {{"run", "--every", "120s"}, "every: Some(\"2m\")"},
      {{"run", "--every", "250ms"}, "invalid value '250ms' for '--every <DURATION>': " + duration_s},
      {{"run", "-H", "a=b", "-H", "a=c", "-H", "k=v=w", "-H", "e="},
       "header: [\"a=b\", \"a=c\", \"k=v=w\", \"e=\"]"},  // order and repeats kept; split at the first '='
      {{"run", "-H", "=b"},
       "invalid value '=b' for '--header <KEY=VALUE>': expected KEY=VALUE: a key, '=' and a value"},
      {{"run", "-H", "ab"},
       "invalid value 'ab' for '--header <KEY=VALUE>': expected KEY=VALUE: a key, '=' and a value"},
      {{"run", "--level", "b=high", "--level", "a=high", "--level", "a=low"},
       "level: [\"a=low\", \"b=high\"]"},  // a key's last, in key order
      {{"run", "--level", "a=mid"},
       "invalid value 'a=mid' for '--level <KEY=VALUE>': expected KEY=VALUE: a key, '=' and one of low, high"},
      {{"run", "--at", "09:30"}, "at: Some(\"09:30\")"},
      {{"run", "--at", "24:00"}, "invalid value '24:00' for '--at <HH:MM>': expected a time of day, 00:00 to 23:59"},
  };
  // Empty on purpose: the option --at also reads a variable, and the rows expect what the words
  // alone give.
  const Variables none{Values{}};
  for (const LineCase& c : cases) {
    const std::string shown = parsed(c.words, none);
    // Looks for a part of the text, so a row about one field need not repeat the other eight.
    EXPECT_NE(shown.find(c.shown), std::string::npos) << c.words.back() << "\n" << shown;
  }
  // From the environment, checked as a word is, the variable named.
  EXPECT_NE(parsed({"run"}, Variables(Values{{"VALUE_TYPES_AT", "07:05"}})).find("at: Some(\"07:05\")"),
            std::string::npos);
  // Compared in full, unlike the rows above, to pin where the variable's name stands in the
  // message: between the word refused and the option it was meant for. The zero missing in front
  // is what makes the word wrong.
  EXPECT_EQ(parsed({"run"}, Variables(Values{{"VALUE_TYPES_AT", "7:05"}})),
            "invalid value '7:05' from VALUE_TYPES_AT for '--at <HH:MM>': expected a time of day, 00:00 to 23:59");
}

TEST(ValueTypes, AValueIsItsCanonicalWordInWordsAndJsonBothWays) {
  // Written on purpose in forms that are not canonical: 90m for 1h30m, 60s for 1m, and the level
  // keys out of order. The header's value holds a comma, which must not split it into two.
  const std::vector<std::string_view> line = {"run",
                                              "--timeout",
                                              "90m",
                                              "--every",
                                              "60s",
                                              "-H",
                                              "x=1,2",
                                              "--level",
                                              "b=high",
                                              "--level",
                                              "a=low",
                                              "--at",
                                              "23:59"};
  const auto value = kiv::cmdline::parse<value_types::Run>(value_types::root, line);
  ASSERT_TRUE(value) << value.error().message;
  EXPECT_EQ(value->timeout, 90min);
  EXPECT_EQ(value->every, 1min);
  EXPECT_EQ(value->level.at("a"), value_types::Level::low);
  // The last four fields were never given, yet their words are expected too: defaults are written
  // out, so the line says the whole value.
  const std::vector<std::string> words = kiv::cmdline::to_command_line(value_types::root, *value);
  std::string joined;
  // The inner assignment puts in the space, the outer one the word. The test for empty keeps a
  // space from standing at the front.
  for (const std::string& word : words) (joined += joined.empty() ? "" : " ") += word;
  // Options with values are joined to them by '=', also where the value has one itself:
  // --header=x=1,2 ends the option's name at the first. The levels come out in the map's order, a
  // before b.
  EXPECT_EQ(joined,
            "run --timeout=1h30m --every=1m --header=x=1,2 --level=a=low --level=b=high --at=23:59 --retries=3 "
            "--nice=-5 --mode=high --start=08:05");
  const std::string call = kiv::cmdline::to_json(*value);
  // Compared as parsed JSON, so spacing and the order of members do not matter, while the order
  // inside the lists does.
  EXPECT_EQ(Json::parse(call)["arguments"],
            Json::parse(R"({"timeout":"1h30m","every":"1m","header":["x=1,2"],"level":["a=low","b=high"],
                            "at":"23:59","retries":3,"nice":-5,"mode":"high","start":"08:05"})"));
  const auto back = kiv::cmdline::from_json<value_types::Run>(value_types::root, call);
  ASSERT_TRUE(back) << back.error().message;
  // Run defines no equality, so the two values are compared by how they are rendered.
  EXPECT_EQ(kiv::cmdline::render_value(*back), kiv::cmdline::render_value(*value));
  // The JSON door refuses what the parser refuses, naming the member.
  struct CallCase {
    std::string_view arguments;
    std::string_view part;  // of the failure's message
  };
  // A duration must be a string here: the number 300 is refused although it could be read as a
  // count of something. For a list the path in the message goes down to the item, counted from 0.
  const CallCase refused[] = {
      {R"({"timeout":"5x"})", "'/arguments/timeout': '5x' is not of that form; expected a duration"},
      {R"({"timeout":300})", "/arguments/timeout"},
      {R"({"header":["ab"]})", "'/arguments/header/0': 'ab' is not of that form; expected KEY=VALUE"},
      {R"({"level":["a=mid"]})", "/arguments/level/0"},
      {R"({"at":"9:30"})", "'/arguments/at': '9:30' is not of that form; expected a time of day"},
  };
  for (const CallCase& c : refused) {
    // The words are asked for and no value is parsed from them. The refusal therefore has to come
    // from the step that turns a call into words.
    const auto words = kiv::cmdline::json_command_line(
        value_types::root, R"({"command":[],"arguments":)" + std::string(c.arguments) + "}");
    ASSERT_FALSE(words) << c.arguments;
    EXPECT_NE(words.error().message.find(c.part), std::string::npos) << words.error().message;
  }
}

// The schema's pattern takes exactly the words the parser takes (checked by
// an ECMAScript engine), and the description names the type.
TEST(ValueTypes, ThePatternTakesExactlyTheWordsTheParserTakes) {
  const Json description = Json::parse(kiv::cmdline::describe_json(value_types::root));
  const Json& properties = description["input_schema"]["properties"];
  // One list serves five patterns. Words right for one type are refusals for another: "09:30" is
  // no duration and "a=low" no time of day. The long numbers at the end probe how many digits a
  // count may have before its unit.
  const std::vector<std::string> words = {"",
                                          "0",
                                          "0s",
                                          "00s",
                                          "5ms",
                                          "5m",
                                          "5m5ms",
                                          "5ms5m",
                                          "1h30m",
                                          "1h1h",
                                          "1d",
                                          "1d1ms",
                                          "1dd",
                                          "ms",
                                          "s",
                                          "5us",
                                          "5ns",
                                          "-5s",
                                          "+5s",
                                          "5 s",
                                          "1.5h",
                                          "5M",
                                          "5mss",
                                          "1h30",
                                          "a=b",
                                          "=b",
                                          "ab",
                                          "a==b",
                                          "a=",
                                          "a=\nb",
                                          "a=low",
                                          "a=high",
                                          "a=mid",
                                          "a=lowx",
                                          "09:30",
                                          "23:59",
                                          "24:00",
                                          "9:30",
                                          "12:60",
                                          "00:00",
                                          "9999999999d",
                                          "99999999999d",
                                          "99999999999h",
                                          "9999999999999m",
                                          "999999999999999s",
                                          "999999999999999999ms",
                                          "99999999999999999999ms",
                                          "1234567890123456s",
                                          "1067519911670d"};
  // Words the pattern takes that overflow the count: it cannot add, and the
  // reader refuses them as the parser does.
  const std::map<std::string_view, std::vector<std::string>> overflowing = {
      {"timeout", {"9999999999999999999ms", "106751991168d", "2562047788016h"}},
      {"every", {"9999999999999999999s", "106751991167301d"}},
  };
  // The parser's yes or no as a plain function pointer, so that members of different types fit in
  // one table.
  struct Member {
    std::string_view id;
    bool (*takes)(std::string_view);
  };
  // The three members here cover a duration in milliseconds, one in seconds, and the test's own
  // type. The pairs are checked apart, as their pattern sits one level deeper in the schema.
  const Member members[] = {
      {"timeout", kiv::cmdline::value_type_of<std::chrono::milliseconds>.takes},
      {"every", kiv::cmdline::value_type_of<std::chrono::seconds>.takes},
      {"at", kiv::cmdline::value_type_of<value_types::TimeOfDay>.takes},
  };
  for (const Member& member : members) {
    const Json& schema = properties[std::string(member.id)];
    // An optional member offers its value as the first of two alternatives, while a member that is
    // not optional, as timeout, has the pattern at the top.
    const Json& item = schema.contains("anyOf") ? schema["anyOf"][0] : schema;
    ASSERT_TRUE(item.contains("pattern")) << schema;
    // Used with regex_search below, which finds a match anywhere in the word. A pattern that lost
    // an anchor would then take "5mss" or "1h30", and the comparison would show it.
    const std::regex pattern(item["pattern"].get<std::string>(), std::regex::ECMAScript);
    for (const std::string& word : words) {
      EXPECT_EQ(std::regex_search(word, pattern), member.takes(word)) << member.id << " '" << word << "'";
    }
    // A member without an entry, as "at", loops over an empty list. Both sides of the conditional
    // give a vector by value, which lives until the loop ends.
    for (const std::string& word :
         overflowing.contains(member.id) ? overflowing.at(member.id) : std::vector<std::string>{}) {
      // A pattern can limit how many digits a number has but not how large the sum is.
      // 106751991168d has as many digits as the largest count of days and passes; 1067519911670d,
      // one digit longer, stands in the list above, where pattern and parser must agree.
      EXPECT_TRUE(std::regex_search(word, pattern)) << member.id << " '" << word << "'";
      EXPECT_FALSE(member.takes(word)) << member.id << " '" << word << "'";
    }
  }
  // A repeated option is an array in the schema, so the pattern for one pair belongs to its items.
  const auto pair_item = [&](std::string_view id) { return properties[std::string(id)]["items"]["pattern"]; };
  const std::regex header(pair_item("header").get<std::string>(), std::regex::ECMAScript);
  const std::regex level(pair_item("level").get<std::string>(), std::regex::ECMAScript);
  // The words with '=' matter most here. "a==b" has a second '=' in the value, "a=" an empty
  // value, and "a=\nb" a line break, which '.' does not match in this grammar of regular
  // expressions.
  for (const std::string& word : words) {
    // The call is put in parentheses because the comma between the template arguments would
    // otherwise split the macro's arguments.
    EXPECT_EQ(std::regex_search(word, header),
              (kiv::cmdline::value_type_of<std::pair<std::string, std::string>>.takes(word)))
        << "'" << word << "'";
    EXPECT_EQ(std::regex_search(word, level),
              (kiv::cmdline::value_type_of<std::pair<std::string, value_types::Level>>.takes(word)))
        << "'" << word << "'";
  }
  // Stays null if no argument has the name. The lookups below then give null as well, and the
  // comparisons fail with the empty result printed.
  Json timeout;
  for (const Json& arg : description["arguments"])
    if (arg["name"] == "timeout") timeout = arg;
  EXPECT_EQ(timeout["type"], "text") << timeout;
  EXPECT_EQ(timeout["value_type"], "duration") << timeout;
  EXPECT_EQ(timeout["default"], "30s") << timeout;
  // Typed defaults, as the member's JSON.
  EXPECT_EQ(properties["retries"]["default"], 3) << properties;
  // Numbers are expected as JSON numbers, enums and times as strings: the default has the type its
  // member has, not the text written in the help.
  EXPECT_EQ(properties["nice"]["default"], -5) << properties;
  EXPECT_EQ(properties["mode"]["default"], "high") << properties;
  EXPECT_EQ(properties["start"]["default"], "08:05") << properties;
}

TEST(ValueTypes, HelpCompletionAndTheDocumentsSayWhatATypeTakes) {
  const std::string help = kiv::cmdline::render_help(value_types::root, "run");
  EXPECT_NE(help.find("--timeout <DURATION>"), std::string::npos) << help;
  EXPECT_NE(help.find("[default: 30s]"), std::string::npos) << help;
  // Range and default are looked for as one string, which also pins their order and the single
  // space between them.
  EXPECT_NE(help.find("[range: 0..=9] [default: 3]"), std::string::npos) << help;
  EXPECT_NE(help.find("[default: -5]"), std::string::npos) << help;
  EXPECT_NE(help.find("[default: high]"), std::string::npos) << help;
  EXPECT_NE(help.find("[default: 08:05]"), std::string::npos) << help;
  EXPECT_NE(help.find("-H, --header <KEY=VALUE>..."), std::string::npos) << help;
  EXPECT_NE(help.find("--at <HH:MM>"), std::string::npos) << help;
  struct CompleteCase {
    std::vector<std::string_view> words;  // the last at the cursor
    std::string offered;
  };
  // A number without a unit is completed with the units still allowed, largest first. After "1h5"
  // that leaves m, s and ms, since units must go down. "5m" is a whole duration and also the start
  // of "5ms", so both are offered. With '=' the whole word is offered again, option included. An
  // empty word has no number to go on and gives nothing.
  const CompleteCase cases[] = {
      {{"run", "--timeout", "5"}, "5d 5h 5m 5s 5ms"},
      {{"run", "--timeout", "1h5"}, "1h5m 1h5s 1h5ms"},
      {{"run", "--timeout", "5m"}, "5m 5ms"},
      {{"run", "--timeout=1d2"}, "--timeout=1d2h --timeout=1d2m --timeout=1d2s --timeout=1d2ms"},
      {{"run", "--every", "5"}, "5d 5h 5m 5s"},
      {{"run", "--timeout", ""}, ""},
  };
  for (const CompleteCase& c : cases) {
    std::string offered;
    // The index names the word at the cursor, here the last of each row.
    for (const auto& candidate : kiv::cmdline::complete(value_types::root, c.words, c.words.size() - 1).candidates)
      (offered += offered.empty() ? "" : " ") += candidate.value;
    EXPECT_EQ(offered, c.offered) << c.words.back();
  }
  // The date is handed in, so the page does not depend on the day the test runs.
  const std::vector<kiv::cmdline::Page> pages = kiv::cmdline::man_pages(value_types::root, "2027-01-04");
  ASSERT_EQ(pages.size(), 1U);
  EXPECT_NE(pages[0].text.find("whole numbers of d, h, m, s, ms"), std::string::npos) << pages[0].text;
}

TEST(ValueTypes, TheGateClassesAChangedTypeAsBreaking) {
  // The baseline describes the interface and the corpus holds example lines. Both are written from
  // the old release and then put to whichever release is being checked.
  const std::string baseline = kiv::cmdline::compat_description(value_types::root);
  const std::string corpus = kiv::cmdline::compat_corpus(value_types::root);
  EXPECT_NE(corpus.find("1h30m"), std::string::npos) << corpus;
  // Checks the release against itself first. A failure below can then be put down to the change
  // and not to a corpus the program never took.
  const Json same = Json::parse(kiv::cmdline::compat_check(value_types::root, baseline, corpus));
  EXPECT_EQ(same["passes"], true) << same.dump(1);
  const Json other = Json::parse(kiv::cmdline::compat_check(value_types::changed, baseline, corpus));
  EXPECT_EQ(other["passes"], false) << other.dump(1);
  // Searches the whole report, so the test does not depend on where in it the change is listed.
  EXPECT_NE(other.dump().find("value type changed"), std::string::npos) << other.dump(1);
}

// The third member is for the rows in which the cache variable is set; the other rows run without
// it.
struct PolicyCase {
  std::vector<std::string_view> words;
  std::string shown;  // a part of the value rendered, or of the failure's message and tip
  std::string cache_variable = {};
};

TEST(ValuePolicies, AloneHyphenAndNegationReadAsDeclared) {
  // --color and --no-color are two names of one argument, so they exclude each other, and
  // --no-color given twice counts as a repeat. --reason takes the next word whatever it looks
  // like, so "--help" and "--" become its value and lose their usual meaning. The rows with "1"
  // set the variable, and the one with --no-cache shows that the line wins over it.
  const PolicyCase cases[] = {
      {{"paint"}, "color: None, reason: None, cache: false, files: []"},
      {{"paint", "--color"}, "color: Some(always)"},
      {{"paint", "--color=never"}, "color: Some(never)"},
      {{"paint", "--color", "never"}, "files: [\"never\"]"},  // never its value: a word of its own
      {{"paint", "--color", "--", "never"}, "color: Some(always)"},
      {{"paint", "--no-color"}, "color: Some(never)"},
      {{"paint", "--no-color=x"}, "unexpected value 'x' for '--no-color' found; no more were expected"},
      {{"paint", "--color", "--no-color"}, "the argument '--no-color' cannot be used with '--color[=<WHEN>]'"},
      {{"paint", "--no-color", "--no-color"}, "the argument '--no-color' cannot be used multiple times"},
      {{"paint", "--color=nope"}, "invalid value 'nope' for '--color[=<WHEN>]': expected one of auto, always, never"},
      {{"paint", "--reason", "-x is broken"}, "reason: Some(\"-x is broken\")"},
      {{"paint", "--reason", "--help"}, "reason: Some(\"--help\")"},
      {{"paint", "--reason", "--"}, "reason: Some(\"--\")"},
      {{"paint", "--reason"}, "a value is required for '--reason <REASON>' but none was supplied"},
      {{"paint", "--cache"}, "cache: true"},
      {{"paint"}, "cache: true", "1"},
      {{"paint", "--no-cache"}, "cache: false", "1"},
      {{"paint", "--no-cache", "--cache"}, "the argument '--cache' cannot be used with '--no-cache'"},
      {{"paint", "--no-cach"}, "a similar argument exists: '--no-cache'"},
  };
  for (const PolicyCase& c : cases) {
    // Leaves the variable out altogether where the row names no value, rather than setting it to
    // an empty one.
    const Variables env(c.cache_variable.empty() ? Values{} : Values{{"VALUE_TYPES_CACHE", c.cache_variable}});
    const auto value = kiv::cmdline::parse<value_types::Paint>(value_types::paint, c.words, env);
    // The tip is added to the message, so a row can look for text from either; the last row finds
    // its words in the tip.
    const std::string shown =
        value ? kiv::cmdline::render_value(*value) : value.error().message + " / " + value.error().tip;
    EXPECT_NE(shown.find(c.shown), std::string::npos) << c.words.back() << "\n" << shown;
  }
}

TEST(ValuePolicies, AFlagSaidFalseWhereAVariableCouldSayTrueIsWrittenAsItsNegation) {
  const auto words =
      kiv::cmdline::json_command_line(value_types::paint, R"({"command":[],"arguments":{"cache":false}})");
  ASSERT_TRUE(words) << words.error().message;
  // Leaving the flag out would not be enough: the argument also reads VALUE_TYPES_CACHE, and a
  // later parse could turn it on again. Saying false therefore takes a word.
  EXPECT_EQ(*words, (std::vector<std::string>{"paint", "--no-cache"}));
  std::vector<std::string> canonical;
  kiv::cmdline::append_command_line(canonical, value_types::Paint{.cache = false});
  // The other members write nothing here: both optionals are empty and there are no files.
  EXPECT_EQ(canonical, (std::vector<std::string>{"paint", "--no-cache"}));
  // These are views of the strings in canonical, which must stay unchanged while the line is in
  // use.
  const std::vector<std::string_view> line(canonical.begin(), canonical.end());
  // Sets the variable to the opposite of the value written, the one case in which a missing
  // --no-cache would show.
  const value_types_test::Variables on(value_types_test::Values{{"VALUE_TYPES_CACHE", "1"}});
  const auto value = kiv::cmdline::parse<value_types::Paint>(value_types::paint, line, on);
  ASSERT_TRUE(value) << value.error().message;
  EXPECT_FALSE(value->cache);
}

TEST(ValuePolicies, AFlagTurnedOffTakesPartInNoRelation) {
  // Being named on the line is not what counts, but being on. --no-cache alone does not ask for
  // --dir and may stand beside --fresh, while --cache does the first and refuses the second.
  const PolicyCase cases[] = {
      {{"tidy", "--no-cache"}, "cache: false, dir: None, fresh: false"},
      {{"tidy", "--no-cache", "--fresh"}, "cache: false, dir: None, fresh: true"},
      {{"tidy", "--cache"}, "the following required argument was not provided: --dir <DIR>"},
      {{"tidy", "--cache", "--dir", "d", "--fresh"}, "the argument '--cache' cannot be used with '--fresh'"},
  };
  for (const PolicyCase& c : cases) {
    const auto value = kiv::cmdline::parse<value_types::Tidy>(value_types::tidy, c.words);
    const std::string shown = value ? kiv::cmdline::render_value(*value) : value.error().message;
    EXPECT_NE(shown.find(c.shown), std::string::npos) << c.words.back() << "\n" << shown;
  }
}

TEST(ValuePolicies, EveryDoorSaysThem) {
  const std::string help = kiv::cmdline::render_help(value_types::paint, "paint");
  EXPECT_NE(help.find("Usage: paint [OPTIONS] [FILES]..."), std::string::npos) << help;
  EXPECT_NE(help.find("--color[=<WHEN>]"), std::string::npos) << help;
  // Both notes give the word as it would be typed after '=', so a reader sees that --no-color is
  // short for --color=never.
  EXPECT_NE(help.find("[alone: always] [negation: --no-color for =never]"), std::string::npos) << help;
  EXPECT_NE(help.find("[negation: --no-cache]"), std::string::npos) << help;
  std::string offered;
  const std::vector<std::string_view> typed = {"paint", "--no"};
  for (const auto& c : kiv::cmdline::complete(value_types::paint, typed, 1).candidates) offered += c.value + " ";
  // Negations are offered in the order of the fields, each under its own name.
  EXPECT_EQ(offered, "--no-color --no-cache ");
  // The cursor is on the "--" itself, which could be the start of a long option. --color must not
  // be offered, because --no-color has already settled that argument.
  const std::vector<std::string_view> after = {"paint", "--no-color", "--"};
  offered.clear();
  for (const auto& c : kiv::cmdline::complete(value_types::paint, after, 2).candidates) offered += c.value + " ";
  EXPECT_EQ(offered.find("--color"), std::string::npos) << offered;
  // JSON: the value, whichever name gave it; the description says each policy.
  const auto value =
      kiv::cmdline::parse<value_types::Paint>(value_types::paint, std::vector<std::string_view>{"paint", "--no-color"});
  ASSERT_TRUE(value);
  // The JSON holds the value never and no trace of the name used. Optionals left out are null, and
  // the empty list is written as a list.
  EXPECT_EQ(kiv::cmdline::to_json(*value),
            R"({"command":[],"arguments":{"color":"never","reason":null,"cache":false,"files":[]}})");
  const auto words = kiv::cmdline::json_command_line(value_types::paint,
                                                     R"({"command":[],"arguments":{"color":"always","reason":"-x"}})");
  ASSERT_TRUE(words) << words.error().message;
  std::string joined;
  for (const std::string& word : *words) (joined += joined.empty() ? "" : " ") += word;
  // The '=' keeps each value with its option: --color would not take a separate word, and -x after
  // it cannot be mistaken for an option of its own.
  EXPECT_EQ(joined, "paint --color=always --reason=-x");
  const Json description = Json::parse(kiv::cmdline::describe_json(value_types::paint));
  // The arguments stand in the order of the fields: 0 is color, 1 is reason, 2 is cache.
  EXPECT_EQ(description["arguments"][0]["bare_value"], "always") << description["arguments"][0];
  EXPECT_EQ(description["arguments"][0]["negation"], Json::parse(R"({"long":"--no-color","value":"never"})"));
  EXPECT_EQ(description["arguments"][1]["hyphen_values"], true);
  // A flag's negation carries the JSON value false, where the one of color above carries a word.
  EXPECT_EQ(description["arguments"][2]["negation"]["value"], false);
  const std::vector<kiv::cmdline::Page> pages = kiv::cmdline::man_pages(value_types::paint, "2027-01-04");
  EXPECT_NE(pages[0].text.find("Given alone, without a value"), std::string::npos) << pages[0].text;
  // The gate: --color that no longer stands alone, --no-cache gone. Its
  // corpus writes each form.
  const std::string baseline = kiv::cmdline::compat_description(value_types::paint);
  const std::string corpus = kiv::cmdline::compat_corpus(value_types::paint);
  // One line for each form the policies allow. A form missing from the corpus would never be tried
  // against a later release.
  for (const std::string_view line : {R"(["paint","--color"])",
                                      R"(["paint","--no-color"])",
                                      R"(["paint","--reason","-x"])",
                                      R"(["paint","--no-cache"])"}) {
    EXPECT_NE(corpus.find(line), std::string::npos) << line << "\n" << corpus;
  }
  // A command with a required group: a member of it on each line.
  const std::string fed = kiv::cmdline::compat_corpus(value_types::feed);
  // The required group is met by its first member, --file. What follows the '=' is left open, so
  // the test does not depend on the example value chosen.
  EXPECT_NE(fed.find(R"('feed' with its required arguments","words":["feed","--file=)"), std::string::npos) << fed;
  const Json same = Json::parse(kiv::cmdline::compat_check(value_types::paint, baseline, corpus));
  EXPECT_EQ(same["passes"], true) << same.dump(1);
  const Json report = Json::parse(kiv::cmdline::compat_check(value_types::plain_paint, baseline, corpus));
  EXPECT_EQ(report["passes"], false) << report.dump(1);
  EXPECT_NE(report.dump().find("value given alone changed"), std::string::npos) << report.dump(1);
  EXPECT_NE(report.dump().find("negation removed or renamed"), std::string::npos) << report.dump(1);
  // Each change by its name, with the audiences it breaks.
  const auto breaks_of = [](const Json& checked, std::string_view change) {
    // Returns the audiences of the first change with this name. A name that is not found gives a
    // text of its own, which differs from the "[]" of a change that breaks nobody.
    for (const Json& one : checked["changes"]) {
      if (one["change"] == change) return one["breaks"].dump();
    }
    return std::string("no such change");
  };
  // Expects the command line alone: a caller using JSON sends the value under its member's name
  // and never writes a hyphen or a separator.
  EXPECT_EQ(breaks_of(report, "value may no longer begin with '-'"), R"(["command_line"])") << report.dump(1);
  EXPECT_EQ(breaks_of(report, "now given only after '--'"), R"(["command_line"])") << report.dump(1);
  // The other way: nothing a caller wrote is refused.
  const Json back = Json::parse(kiv::cmdline::compat_check(value_types::paint,
                                                           kiv::cmdline::compat_description(value_types::plain_paint),
                                                           kiv::cmdline::compat_corpus(value_types::plain_paint)));
  // An empty list means that the change is still reported but breaks no audience. Lines that wrote
  // "--" before the files go on working when it is no longer required.
  EXPECT_EQ(breaks_of(back, "no longer only after '--'"), "[]") << back.dump(1);
  EXPECT_EQ(breaks_of(back, "value may now begin with '-'"), "[]") << back.dump(1);
}

TEST(ValuePolicies, ACheckIsKnownToTheGateByTheNameItStates) {
  const kiv::cmdline::CommandDesc& v1 = kiv::cmdline::root_of<value_types::TaggedV1>;
  // A named check is described by its name, an unnamed one by true: that there is a check can
  // still be told, but not which.
  EXPECT_EQ(Json::parse(kiv::cmdline::describe_json(v1))["arguments"][0]["validator"], "tag-v1");
  EXPECT_EQ(Json::parse(kiv::cmdline::describe_json(
                kiv::cmdline::root_of<value_types::TaggedUnnamed>))["arguments"][0]["validator"],
            true);
  const std::string baseline = kiv::cmdline::compat_description(v1);
  const std::string corpus = kiv::cmdline::compat_corpus(v1);
  // The struct holds a reference, not a copy, to each release's description. The last member says
  // whether the change has to fail the gate.
  const struct {
    const kiv::cmdline::CommandDesc& now;
    std::string_view change;
    bool breaks;
  } rows[] = {
      {kiv::cmdline::root_of<value_types::TaggedV2>, "validator changed", true},
      {kiv::cmdline::root_of<value_types::TaggedUnnamed>, "validator no longer named", true},
      {kiv::cmdline::root_of<value_types::Untagged>, "validator removed", false},
  };
  for (const auto& row : rows) {
    const Json report = Json::parse(kiv::cmdline::compat_check(row.now, baseline, corpus));
    // Dropping a check lets more words through, so nobody's line breaks and the gate passes. When
    // the name changes or is gone, it can no longer be told that the same words are taken, and the
    // gate fails.
    EXPECT_EQ(report["passes"], !row.breaks) << report.dump(1);
    EXPECT_NE(report.dump().find(row.change), std::string::npos) << report.dump(1);
  }
  // The opposite direction, from no check to a named one: words taken before may now be refused,
  // so this has to fail.
  const Json added = Json::parse(
      kiv::cmdline::compat_check(v1,
                                 kiv::cmdline::compat_description(kiv::cmdline::root_of<value_types::Untagged>),
                                 kiv::cmdline::compat_corpus(kiv::cmdline::root_of<value_types::Untagged>)));
  EXPECT_EQ(added["passes"], false) << added.dump(1);
  EXPECT_NE(added.dump().find("validator added"), std::string::npos) << added.dump(1);
}

TEST(ValuePolicies, AListAfterTheSeparatorTakesItsWordsThereAndOnlyThere) {
  // Behind the separator nothing is read as an option, so "--fast" goes into the list and the flag
  // stays off; before it, the same word turns the flag on. A spare word with no separator is
  // refused, and the tip names the way to give it.
  const std::vector<PolicyCase> cases = {
      {{"job", "q"}, R"(queue: "q", fast: false, args: [])"},
      {{"job", "q", "--", "make", "-j4", "--fast"}, R"(queue: "q", fast: false, args: ["make", "-j4", "--fast"])"},
      {{"job", "q", "--fast", "--", "a"}, R"(fast: true, args: ["a"])"},
      {{"job", "--", "q", "a"}, R"(queue: "q", fast: false, args: ["a"])"},
      {{"job", "q", "make"},
       "unexpected argument 'make' found\ntip: to give 'make' as one of the <ARGS>, write '--' before it"},
      {{"job", "q", "--", "a", "--", "b"}, R"(args: ["a", "--", "b"])"},  // a second "--" is a word of them
  };
  for (const PolicyCase& c : cases) {
    const auto value = kiv::cmdline::parse<value_types::Job>(value_types::job, c.words);
    // Joined with a line break and "tip: ", so that one row can check the message and the tip
    // together.
    const std::string shown =
        value ? kiv::cmdline::render_value(*value) : value.error().message + "\ntip: " + value.error().tip;
    EXPECT_NE(shown.find(c.shown), std::string::npos) << c.words.back() << "\n" << shown;
  }
  EXPECT_NE(kiv::cmdline::render_help(value_types::job, "job").find("Usage: job [OPTIONS] <QUEUE> [-- <ARGS>...]"),
            std::string::npos);
  // The canonical words and the JSON door write "--" before its words.
  const value_types::Job given{.queue = "q", .args = {"a"}};
  std::vector<std::string> canonical;
  kiv::cmdline::append_command_line(canonical, given);
  // The separator is written because there is a word to put after it; the flag is off, has no
  // variable, and writes nothing.
  EXPECT_EQ(canonical, (std::vector<std::string>{"job", "q", "--", "a"}));
  const auto words =
      kiv::cmdline::json_command_line(value_types::job, R"({"command":[],"arguments":{"queue":"q","args":["a"]}})");
  ASSERT_TRUE(words) << words.error().message;
  EXPECT_EQ(*words, (std::vector<std::string>{"job", "q", "--", "a"}));
  // The last word is empty: the cursor stands where a new word would begin. With the queue given,
  // the one thing offered is the separator that opens the list.
  const std::vector<std::string_view> typed = {"job", "q", ""};
  const auto offered = kiv::cmdline::complete(value_types::job, typed, 2).candidates;
  ASSERT_EQ(offered.size(), 1U);
  EXPECT_EQ(offered[0].value, "--");
  // With a hyphen typed the options are offered as well. The separator comes after them, and the
  // space at the end of the expected text shows that it is a candidate of its own.
  const std::vector<std::string_view> dash = {"job", "q", "-"};
  std::string options;
  for (const auto& c : kiv::cmdline::complete(value_types::job, dash, 2).candidates) options += c.value + " ";
  EXPECT_NE(options.find("--fast --help -- "), std::string::npos) << options;
  EXPECT_EQ(Json::parse(kiv::cmdline::describe_json(value_types::job))["arguments"][2]["after_separator"], true);
}

TEST(ValueTypes, ADefaultComputedAtRunTimeMayBeAPathOrAFraction) {
  const auto value =
      kiv::cmdline::parse<value_types::Place>(value_types::place, std::vector<std::string_view>{"place"});
  ASSERT_TRUE(value) << value.error().message;
  EXPECT_EQ(value->dir, std::filesystem::path("/var/cache/place"));
  EXPECT_EQ(value->rate, 2.5);
  const std::string help = kiv::cmdline::render_help(value_types::place, "place");
  // The help is for the machine it runs on, so it gives the value computed here and, in brackets,
  // what it is.
  EXPECT_NE(help.find("[default: /var/cache/place (the cache)]"), std::string::npos) << help;
  EXPECT_NE(help.find("[default: 2.5 (the usual rate)]"), std::string::npos) << help;
}

TEST(ValueTypes, ADefaultComputedAtRunTimeIsThisMachinesOnTheLineAndWhatItIsInDocuments) {
  const auto value = kiv::cmdline::parse<value_types::Work>(value_types::work, std::vector<std::string_view>{"work"});
  ASSERT_TRUE(value) << value.error().message;
  // Nothing on the line and no variable for it, so this is what the function returned. The parse
  // with --jobs 2 further down shows that a given word replaces it.
  EXPECT_EQ(value->jobs, 6U);
  EXPECT_EQ(kiv::cmdline::to_json(*value), R"({"command":[],"arguments":{"jobs":6,"spare":null}})");
  const auto given =
      kiv::cmdline::parse<value_types::Work>(value_types::work, std::vector<std::string_view>{"work", "--jobs", "2"});
  ASSERT_TRUE(given);
  EXPECT_EQ(given->jobs, 2U);
  // The computed value goes through the same range check as a word from the line, so 0 is refused.
  // The message names the default by its description, since there is no word the user could look
  // for.
  const auto refused = kiv::cmdline::parse<value_types::Idle>(value_types::idle, std::vector<std::string_view>{"idle"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "invalid value '0' from its default (no workers) for '--jobs <JOBS>': expected a whole number from 1 to "
            "4294967295");
  const std::string help = kiv::cmdline::render_help(value_types::work, "work");
  // The upper end was not set by the grammar: 4294967295 is the largest std::uint32_t.
  EXPECT_NE(help.find("How many at once [range: 1..=4294967295] [default: 6 (the number of cores)]"), std::string::npos)
      << help;
  // A call that leaves it out gets this machine's; the schema and the
  // documents say what it is, not what it is here.
  const auto words = kiv::cmdline::json_command_line(value_types::work, R"({"command":[],"arguments":{}})");
  ASSERT_TRUE(words) << words.error().message;
  // The last word, because --spare was left out and has no default that could follow it.
  EXPECT_EQ(words->back(), "--jobs=6");
  const Json description = Json::parse(kiv::cmdline::describe_json(value_types::work));
  const Json& jobs = description["input_schema"]["properties"]["jobs"];
  // A number here would state one machine's value as if it held for all, so the schema carries the
  // text alone, in the description.
  EXPECT_FALSE(jobs.contains("default")) << jobs;
  EXPECT_EQ(jobs["description"], "How many at once. Default: the number of cores.") << jobs;
  EXPECT_EQ(description["arguments"][0]["default"], nullptr);
  EXPECT_EQ(description["arguments"][0]["default_from"], "the number of cores");
  const std::vector<kiv::cmdline::Page> pages = kiv::cmdline::man_pages(value_types::work, "2027-01-04");
  EXPECT_NE(pages[0].text.find("Default: the number of cores"), std::string::npos) << pages[0].text;
  // The man page must not hold the computed value either, as it may be read on another machine.
  EXPECT_EQ(pages[0].text.find("Default: 6"), std::string::npos) << pages[0].text;
  const std::string baseline = kiv::cmdline::compat_description(value_types::work);
  const std::string corpus = kiv::cmdline::compat_corpus(value_types::work);
  const Json same = Json::parse(kiv::cmdline::compat_check(value_types::work, baseline, corpus));
  // The baseline and the corpus come from this same grammar, so a computed default must not count
  // as a change between two descriptions of it.
  EXPECT_EQ(same["passes"], true) << same.dump(1);
}

// Completion from a function of the program's: what begins as the word does
// and is safe to show; nothing from one that is slow or fails, and the slow
// one does not hold completion up.
TEST(ValueTypes, ValuesKnownAtRunTimeCompleteWithinTheBound) {
  // Puts each candidate and its description into one string, so a test can see what is offered, in
  // which order, and what the function was told about the line.
  const auto offered = [](std::vector<std::string_view> words) {
    std::string out;
    for (const auto& c : kiv::cmdline::complete(value_types::pause, words, words.size() - 1).candidates)
      (out += out.empty() ? "" : " ") += c.value + (c.description.empty() ? "" : "(" + c.description + ")");
    return out;
  };
  // One word, the program's name, stands before the empty word at the cursor, hence "1 words
  // before". The four entries with control characters are gone.
  EXPECT_EQ(offered({"pause", ""}), "alpha(the first) beta(1 words before)");
  // The typed "b" leaves out alpha, and the count has gone up to two with the queue already given.
  EXPECT_EQ(offered({"pause", "alpha", "b"}), "beta(2 words before)");
  EXPECT_EQ(offered({"pause", "--failing-one", ""}), "");
  EXPECT_EQ(offered({"pause", "--failing-one=a"}), "");
  // A steady clock, so that a change of the system time during the test cannot alter the result.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(offered({"pause", "--slow-one", ""}), "");
  // Less than the five seconds the function sleeps. This shows that the completion gives up on it
  // and returns, and does not wait for the end to discard a late answer.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

}  // namespace value_types_test
