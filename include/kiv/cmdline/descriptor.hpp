// Descriptors of a declarative command-line grammar: commands with their
// arguments and subcommands, as constant data. The matcher reads them; they
// know nothing of any particular program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::cmdline {

// How a word is converted when it is matched.
enum class ValueKind : std::uint8_t {
  Flag,   // takes no word; true when given, false otherwise
  Text,   // valid UTF-8
  Path,   // any non-empty word, unchanged
  U64,    // decimal digits with an optional '+', up to 2^64 - 1
  U32,    // decimal digits with an optional sign, read as a signed 64-bit number in 0..=2^32 - 1
  I64,    // decimal digits with an optional sign, a signed 64-bit number
  F64,    // a finite decimal number, with a fraction and an exponent perhaps
  Count,  // takes no word; the number of times it is given
};

// An option's other name: hidden unless `shown` (then listed in help).
struct OptionAlias {
  std::string_view name{};
  bool shown = false;
};

// A check on a value beyond its kind: the refusal, empty when the value passes.
using ValueCheck = std::string (*)(std::string_view value);

// A word completion may offer, with what it is.
struct Candidate {
  std::string value;        // the whole word: "send", "--timeout"
  std::string description;  // the first sentence of its help; may be empty

  friend bool operator==(const Candidate&, const Candidate&) = default;
};

// Candidates for an argument's value known only at run time (the queues that
// exist): from the value begun (`typed`, after "--name=" where it is
// attached) and the words of the line before it, the program's name first.
using ValueCompleter = std::vector<Candidate> (*)(std::string_view typed, std::span<const std::string_view> line);

// A type of the program's own that a text argument stands for (a duration,
// a KEY=VALUE pair: value.hpp): what every door says of its words. Static,
// one per type.
struct ValueType {
  std::string_view name{};      // "duration": in the description, the documents and the gate
  std::string_view expected{};  // "a duration such as 30s or 1h30m": a refusal's reason, after "expected"
  std::string_view pattern{};   // an anchored JSON Schema (ECMA-262) pattern of the words taken
  std::string_view format{};    // a JSON Schema format the words hold to exactly; empty for none
  bool (*takes)(std::string_view word) = nullptr;
  std::span<const std::string_view> examples{};  // words it takes: documents, schemas, the gate's corpus
  // The words it would take that begin as `typed` does, for completion; null for none.
  std::vector<std::string> (*complete)(std::string_view typed) = nullptr;
};

struct ArgDesc {
  std::string_view id{};
  std::string_view value_name{};
  std::string_view long_name{};  // empty for a positional
  char short_name = '\0';        // '\0' when there is none
  std::uint8_t index = 0;        // 1-based place among the positionals; 0 for an option
  ValueKind kind = ValueKind::Text;
  bool required = false;
  // A trailing list: one or more words, the last positional. Its words may
  // stand among options; "--" ends the options and is no word of it.
  bool list = false;
  // A trailing list that takes the rest: once its first word is matched, every
  // later word belongs to it, hyphen words and "--" included.
  bool takes_rest = false;
  // An option accepted on this command and after any command under it, and
  // kept with this command's arguments; given at most once on a line.
  bool global = false;
  bool has_default = false;
  std::string_view default_value{};
  std::string_view help{};
  std::span<const std::string_view> conflicts{};  // ids that may not be given with this one

  // Integers: the smallest and the largest value taken, within the kind's own.
  std::int64_t min = std::numeric_limits<std::int64_t>::min();
  std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Floating point: the bounds; an open bound is itself refused ("greater than 0").
  double low = -std::numeric_limits<double>::infinity();
  double high = std::numeric_limits<double>::infinity();
  bool low_open = false;
  bool high_open = false;
  // Signed integers: `max` holds a largest value below zero, as the bits of
  // a signed 64-bit number (static_cast<std::uint64_t>(-5)).
  bool max_below_zero = false;
  // The values taken, when only these are (matched exactly); empty for any.
  std::span<const std::string_view> choices{};
  // Text: the number of code points taken.
  std::size_t min_length = 0;
  std::size_t max_length = std::numeric_limits<std::size_t>::max();
  // Run on each value that passes the rest; its refusal is the value's.
  ValueCheck check = nullptr;
  // The check's name and version as the program states it ("tag-v1"): the
  // description carries it, and the gate sees a changed check by it; empty
  // for a check not named.
  std::string_view check_name{};
  // Where the value comes from when the command line does not give it,
  // before the default: the name of an environment variable.
  std::string_view env{};
  bool hidden = false;                        // parsed, but shown nowhere
  std::span<const std::string_view> needs{};  // ids that must be given with this one
  std::span<const OptionAlias> aliases{};     // other long names of an option
  // Text of a type of the program's own: only the words it takes. (`typed`
  // says it is set, for the checks made when a program compiles, which may
  // not compare the address of a static with null under every option.)
  const ValueType* value_type = nullptr;
  bool typed = false;
  bool computed_default = false;  // default_from is set, likewise
  // An option that may be given bare (--color, as --color=always): its value
  // is then bare_value; the next word is never its value.
  bool has_bare = false;
  // An option whose value may begin with '-' (--reason -x, --reason --): the
  // next word is its value, whatever it is.
  bool hyphen_values = false;
  // A trailing list given only after "--" (`submit <QUEUE> [-- <ARGS>...]`):
  // a word in its place before "--" is refused with a tip to write it after.
  bool after_separator = false;
  std::string_view bare_value{};
  // Another long name of the option that gives it negation_value (--no-color
  // for --color=never), or turns a flag off (--no-cache); no value of its own.
  std::string_view negation{};
  std::string_view negation_value{};
  // A default computed when a parse needs it (the number of CPUs): its word,
  // which lives as long as the program; `default_value` is then empty, and
  // `default_about` says what it is ("the number of CPUs").
  std::string_view (*default_from)() = nullptr;
  std::string_view default_about{};
  // Candidates for its value from the program (complete.hpp bounds the time).
  ValueCompleter complete_with = nullptr;

  // The default's word: computed, or as declared.
  [[nodiscard]] std::string_view default_word() const {
    return default_from != nullptr ? default_from() : default_value;
  }

  [[nodiscard]] constexpr bool positional() const { return long_name.empty(); }
  // An option whose every occurrence adds a value.
  [[nodiscard]] constexpr bool repeated() const { return list && !positional(); }
};

// A named set of argument ids. The group a record carries constrains
// nothing and reserves its id; a declared group may require at least one
// member, and may allow only one.
struct ArgGroup {
  std::string_view id{};
  std::span<const std::string_view> members{};
  bool required = false;  // at least one member is given
  bool multiple = true;   // false: at most one member is given
};

// Whether a command's action has an effect, as tools declare it to agents:
// not said, no, or yes.
enum class Hint : std::uint8_t { unset, no, yes };

struct CommandDesc {
  std::string_view name{};
  std::string_view help{};
  std::span<const std::string_view> aliases{};  // hidden aliases
  bool hidden = false;
  std::string_view version{};  // non-empty on a command that answers -V/--version
  bool subcommand_required = false;
  bool arg_required_else_help = false;  // nothing given at all: answer with the help
  std::optional<ArgGroup> group{};
  std::span<const ArgDesc> args{};
  std::span<const CommandDesc> subcommands{};
  std::span<const ArgGroup> groups{};  // the groups declared over its arguments
  // Lines of examples, one command line each, shown after the options.
  std::string_view examples{};
  // What the command reads from standard input (its body), described; empty
  // for a command that reads none. A tool takes it as its "body" argument.
  std::string_view body{};
  // What its action does: changes nothing, may destroy what was there, does
  // the same when repeated, reaches beyond the program's own data.
  Hint read_only = Hint::unset;
  Hint destructive = Hint::unset;
  Hint idempotent = Hint::unset;
  Hint open_world = Hint::unset;
  // The JSON Schema (text, an object) of its action's result; empty when
  // the program declares none.
  std::string_view output_schema{};

  [[nodiscard]] constexpr bool has_subcommands() const { return !subcommands.empty(); }
};

// The engine's capacities when it had them. A command may now declare any
// number of arguments and nest to any depth; a match holds the first
// CommandMatch::inline_args and MatchResult::inline_levels in place.
[[deprecated("a command takes any number of arguments")]] inline constexpr std::size_t max_args = 16;
[[deprecated("commands nest to any depth")]] inline constexpr std::size_t max_depth = 4;

}  // namespace kiv::cmdline
