// Record grammars that keep the engine's rules, or break one of them: compiled
// by the grammar_rule_* tests, which expect each broken rule to fail to
// compile with a message naming the rule, the command and the argument.
//   UNKNOWN_CONFLICT, DUPLICATE_LONG, DUPLICATE_SHORT, REQUIRED_AFTER_OPTIONAL,
//   TWO_AT_ONE_INDEX, UNSUPPORTED_TYPE, CHARACTER_TYPE, UNKNOWN_NEED,
//   ALIAS_CAPACITY, EMPTY_RANGE, EMPTY_NEGATIVE_RANGE, RANGE_WIDER_THAN_TYPE,
//   NEGATIVE_RANGE_ON_UNSIGNED, BAD_DURATION_DEFAULT, UNSUPPORTED_PAIR,
//   TYPED_DEFAULT_OUT_OF_RANGE, TYPED_DEFAULT_TOO_WIDE, BARE_ON_FLAG,
//   NEGATION_CLASHES; none of them: everything compiles.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kiv/cmdline/describe.hpp"
#include "kiv/cmdline/field.hpp"
#include "kiv/cmdline/validate.hpp"

namespace {

namespace cmdline = kiv::cmdline;

// The fields and the grammar below are switched by the same macros, so each case breaks one rule
// and leaves the rest valid. EMPTY_RANGE, for instance, brings in jobs and drops small, tiny and
// level in both places; a new case that needs a field must be added to both blocks.
struct Restore {
  std::string id;
  std::filesystem::path target;
  bool overwrite = false;
  bool skip_existing = false;
#if defined(REQUIRED_AFTER_OPTIONAL)
  // Both stay without option(), so they are filled by position. With the optional snapshot ahead
  // of the required host, a single word left for the two would have no clear owner.
  std::optional<std::string> snapshot;
  std::string host;
#endif
#if defined(UNSUPPORTED_TYPE)
  // The name retries is the same in all three cases, so one grammar entry serves them and only the
  // type is at fault.
  std::string_view retries;
#elif defined(CHARACTER_TYPE)
  char retries = 0;
#elif defined(UNSUPPORTED_PAIR)
  // The int half is what is refused here: label, a list of string pairs, is part of the case that
  // compiles.
  std::vector<std::pair<std::string, int>> retries;
#endif
  // The default is written as text: "1m30s" stands for 90 seconds, or 90000 milliseconds.
  // BAD_DURATION_DEFAULT keeps the field and changes only the unit, to "30x".
  std::chrono::milliseconds wait{};
  std::vector<std::pair<std::string, std::string>> label;
#if defined(EMPTY_RANGE) || defined(NEGATIVE_RANGE_ON_UNSIGNED)
  std::uint32_t jobs = 1;
#elif defined(RANGE_WIDER_THAN_TYPE) || defined(TYPED_DEFAULT_OUT_OF_RANGE) || defined(TYPED_DEFAULT_TOO_WIDE)
  // The type holds 0 to 255, so range(0, 300) and default_value(300) both leave it.
  // default_value(10) fits the type and fails only against range(0, 9).
  std::uint8_t jobs = 1;
#elif defined(EMPTY_NEGATIVE_RANGE)
  // Signed, so -5 and -10 both fit and only their order in range(-5, -10) is wrong.
  std::int32_t jobs = 1;
#else
  // Ranges at the type's edges and below zero compile.
  std::uint8_t small = 0;
  std::int8_t tiny = 0;
  std::int32_t level = -7;
#endif

  // The skip_existing branches end without a comma and every optional block after them starts with
  // one, so any choice of branches still gives a well-formed argument list. The misspelt names
  // lack just the last letter of skip_existing, and the clashing ones reuse "overwrite" or
  // target's 't'.
  static constexpr auto grammar = cmdline::grammar(
      {
        .name = "restore", .help = "Restore a snapshot",
#if defined(ALIAS_CAPACITY)
        .aliases = {"a", "b", "c", "d", "e", "f", "g", "h", "i"},
#else
        .aliases = {"rs", "back", "undo"},
#endif
      },
      KIV_CMDLINE_FIELD(Restore, id),
      KIV_CMDLINE_FIELD(Restore, target).option().short_name('t').value_name("DIR"),
#if defined(UNKNOWN_CONFLICT)
      KIV_CMDLINE_FIELD(Restore, overwrite).option().conflicts_with("skip_existin"),
#elif defined(UNKNOWN_NEED)
      KIV_CMDLINE_FIELD(Restore, overwrite).option().conflicts_with("skip_existing").needs("skip_existin"),
#else
      KIV_CMDLINE_FIELD(Restore, overwrite).option().conflicts_with("skip_existing"),
#endif
#if defined(DUPLICATE_LONG)
      KIV_CMDLINE_FIELD(Restore, skip_existing).long_name("overwrite")
#elif defined(DUPLICATE_SHORT)
      KIV_CMDLINE_FIELD(Restore, skip_existing).short_name('t')
#elif defined(BARE_ON_FLAG)
      KIV_CMDLINE_FIELD(Restore, skip_existing).bare_value("yes")
#elif defined(NEGATION_CLASHES)
      KIV_CMDLINE_FIELD(Restore, skip_existing).negation("overwrite")
#else
      KIV_CMDLINE_FIELD(Restore, skip_existing).option()
#endif
#if defined(REQUIRED_AFTER_OPTIONAL)
          ,
      KIV_CMDLINE_FIELD(Restore, snapshot),
      KIV_CMDLINE_FIELD(Restore, host)
#endif
#if defined(UNSUPPORTED_TYPE) || defined(CHARACTER_TYPE) || defined(UNSUPPORTED_PAIR)
          ,
      KIV_CMDLINE_FIELD(Restore, retries).option()
#endif
#if defined(BAD_DURATION_DEFAULT)
          ,
      KIV_CMDLINE_FIELD(Restore, wait).option().default_value("30x")
#else
          ,
      KIV_CMDLINE_FIELD(Restore, wait).option().default_value("1m30s")
#endif
          ,
      KIV_CMDLINE_FIELD(Restore, label).option()
#if defined(EMPTY_RANGE)
          ,
      KIV_CMDLINE_FIELD(Restore, jobs).option().range(10, 1).default_value("10")
#elif defined(EMPTY_NEGATIVE_RANGE)
          ,
      KIV_CMDLINE_FIELD(Restore, jobs).option().range(-5, -10).default_value("-7")
#elif defined(RANGE_WIDER_THAN_TYPE)
          ,
      KIV_CMDLINE_FIELD(Restore, jobs).option().range(0, 300).default_value("1")
#elif defined(NEGATIVE_RANGE_ON_UNSIGNED)
          ,
      KIV_CMDLINE_FIELD(Restore, jobs).option().range(-1, 10).default_value("1")
#elif defined(TYPED_DEFAULT_OUT_OF_RANGE)
          ,
      KIV_CMDLINE_FIELD(Restore, jobs).option().range(0, 9).default_value(10)
#elif defined(TYPED_DEFAULT_TOO_WIDE)
          ,
      KIV_CMDLINE_FIELD(Restore, jobs).option().default_value(300)
#else
          ,
      KIV_CMDLINE_FIELD(Restore, small).option().range(0, 255).default_value(0),
      KIV_CMDLINE_FIELD(Restore, tiny).option().range(-128, 127).default_value("0"),
      KIV_CMDLINE_FIELD(Restore, level).option().range(-10, -5).default_value("-7")
#endif
  );
};

struct Commands : std::variant<Restore> {
  using variant_type = std::variant<Restore>;
};

constexpr const auto& commands = cmdline::subcommands_of<Commands>;
// Arguments keep the order of the grammar: id is 0 and target is 1. Target's entry stands outside
// every conditional, so this holds whichever case is chosen.
static_assert(commands[0].args[1].value_name == "DIR");

#if defined(TWO_AT_ONE_INDEX)
// A tree written by hand, checked as the typed entries check theirs.
constexpr std::array<cmdline::ArgDesc, 2> two_at_one{{
    {.id = "source", .value_name = "SOURCE", .index = 1, .required = true},
    {.id = "dest", .value_name = "DEST", .index = 1, .required = true},
}};
constexpr cmdline::CommandDesc copy{.name = "copy", .args = two_at_one};
// A descriptor filled in by hand does not pass through grammar(), so the check has to be asked for
// here, in a constant expression.
KIV_CMDLINE_CHECK_GRAMMAR(cmdline::find_problem(copy));
#endif

}  // namespace
