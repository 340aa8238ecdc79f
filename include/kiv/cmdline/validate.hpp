// Consistency rules of a command tree, checked at compile time where the tree
// is constant: a defect of the grammar fails the build, never a parse. The
// typed entries (records declared with grammar()) check every record's
// command as they describe it, with a message that names the rule, the
// command and the argument:
//   restore: --overwrite conflicts with 'skip_existin', which is no argument of restore
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/detail/convert.hpp"
#include "kiv/cmdline/detail/text/utf8.hpp"

namespace kiv::cmdline {

// The first rule a tree breaks: `rule` the rule in general (what validate()
// returns), `phrase` the sentence that says how this tree breaks it, where
// {command} stands for the command's name, {arg} for the argument at fault
// (--name or <NAME>) and {other} for the other argument, or the other name.
struct GrammarProblem {
  std::string_view rule{};
  std::string_view phrase{};
  std::string_view command{};
  // Copies rather than pointers: a pointer compared with null in a constant
  // expression is refused by GCC where UBSan instruments the comparison.
  std::optional<ArgDesc> arg{};
  std::optional<ArgDesc> other_arg{};
  std::string_view other{};

  [[nodiscard]] constexpr explicit operator bool() const { return !rule.empty(); }
};

namespace detail {

constexpr bool names_clash(const CommandDesc& a, const CommandDesc& b) {
  if (a.name == b.name) return true;
  for (const std::string_view alias : b.aliases) {
    if (alias == a.name) return true;
  }
  for (const std::string_view alias : a.aliases) {
    if (alias == b.name) return true;
    for (const std::string_view other : b.aliases) {
      if (alias == other) return true;
    }
  }
  return false;
}

constexpr bool default_converts(const ArgDesc& arg) {
  const std::string_view value = arg.default_value;
  if (arg.kind == ValueKind::U64 || arg.kind == ValueKind::U32 || arg.kind == ValueKind::I64) {
    const Conversion c = arg.kind == ValueKind::U64   ? detail::to_u64(value)
                         : arg.kind == ValueKind::U32 ? detail::to_u32(value)
                                                      : detail::to_i64(value);
    if (!c.refusal.empty()) return false;
    const bool negative = arg.kind == ValueKind::I64 && static_cast<std::int64_t>(c.value) < 0;
    if (negative) {
      const auto number = static_cast<std::int64_t>(c.value);
      return number >= arg.min && (!arg.max_below_zero || number <= static_cast<std::int64_t>(arg.max));
    }
    return !arg.max_below_zero && (arg.min <= 0 || c.value >= static_cast<std::uint64_t>(arg.min)) &&
           c.value <= arg.max;
  }
  if (arg.kind == ValueKind::F64 && !detail::is_decimal_number(value)) return false;
  if (arg.kind == ValueKind::Path && value.empty()) return false;
  if (arg.typed && !arg.value_type->takes(value)) return false;
  if (!arg.choices.empty()) {
    bool listed = false;
    for (const std::string_view choice : arg.choices) listed = listed || choice == value;
    if (!listed) return false;
  }
  return detail::text::is_valid_utf8(value);
}

// Whether `id` names an argument of `command` other than `arg`.
constexpr bool names_other_arg(const CommandDesc& command, const ArgDesc& arg, std::string_view id) {
  for (const ArgDesc& candidate : command.args) {
    if (candidate.id == id && candidate.id != arg.id) return true;
  }
  return false;
}

// The rules one argument breaks alone.
constexpr GrammarProblem validate_arg(const CommandDesc& command, const ArgDesc& arg) {
  const auto broken = [&](std::string_view rule, std::string_view phrase, std::string_view other = {}) {
    return GrammarProblem{.rule = rule, .phrase = phrase, .command = command.name, .arg = arg, .other = other};
  };
  if (arg.id.empty() || arg.value_name.empty()) {
    return broken("an argument without id or value name", "{command}: an argument has no id or no value name");
  }
  if (command.group && command.group->id == arg.id) {
    return broken("an argument id equals the group id", "{command}: {arg} has the id of the command's group");
  }
  if ((arg.kind == ValueKind::Flag || arg.kind == ValueKind::Count) &&
      (arg.positional() || arg.required || arg.has_default || arg.list)) {
    return broken("a flag must be an option without default, list or required mark",
                  "{command}: {arg} is a flag, which is an option without default, list or required mark");
  }
  if (arg.list && arg.has_default) return broken("a list with a default", "{command}: {arg} is a list with a default");
  if ((!arg.max_below_zero && arg.min > 0 && static_cast<std::uint64_t>(arg.min) > arg.max) ||
      (arg.max_below_zero && (arg.kind != ValueKind::I64 || static_cast<std::int64_t>(arg.max) >= 0 ||
                              arg.min > static_cast<std::int64_t>(arg.max)))) {
    return broken("a range without values", "{command}: the range of {arg} holds no value");
  }
  if (arg.low > arg.high || (arg.low == arg.high && (arg.low_open || arg.high_open)) ||
      arg.min_length > arg.max_length) {
    return broken("a range without values", "{command}: the range of {arg} holds no value");
  }
  if (!arg.choices.empty() && arg.kind != ValueKind::Text) {
    return broken("possible values on an argument that is not text",
                  "{command}: {arg} lists possible values but takes no text");
  }
  if (arg.required && arg.has_default) {
    return broken("a required argument with a default", "{command}: {arg} is required and has a default");
  }
  if (arg.short_name == 'h' || arg.short_name == 'V' || arg.long_name == "help" || arg.long_name == "version") {
    return broken("an option takes a name reserved for help or version",
                  "{command}: {arg} takes a name reserved for help or version");
  }
  const bool bare_kind = arg.kind == ValueKind::Flag || arg.kind == ValueKind::Count;
  if ((arg.has_bare || arg.hyphen_values) && (arg.positional() || bare_kind || (arg.has_bare && arg.hyphen_values))) {
    return broken("a value policy on an argument that takes no option value",
                  "{command}: {arg} takes no value of an option to give bare or to begin with '-', or both");
  }
  if (arg.has_bare) {
    ArgDesc bare = arg;
    bare.default_value = arg.bare_value;
    if (!default_converts(bare)) {
      return broken("a bare value that does not convert",
                    "{command}: the value '{other}' of {arg} alone is no value it takes",
                    arg.bare_value);
    }
  }
  if (!arg.negation.empty()) {
    if (arg.positional() || arg.kind == ValueKind::Count || arg.negation.starts_with('-') ||
        arg.negation == arg.long_name || arg.negation == "help" || arg.negation == "version" ||
        arg.negation.find('=') != std::string_view::npos ||
        (arg.kind == ValueKind::Flag) != arg.negation_value.empty()) {
      return broken("a malformed negation",
                    "{command}: the negation '{other}' of {arg} is no long name, or gives a flag a value or an "
                    "option none",
                    arg.negation);
    }
    ArgDesc negated = arg;
    negated.default_value = arg.negation_value;
    if (arg.kind != ValueKind::Flag && !default_converts(negated)) {
      return broken("a negation whose value does not convert",
                    "{command}: the value '{other}' that the negation of {arg} gives is no value it takes",
                    arg.negation_value);
    }
  }
  if (arg.has_default && !arg.computed_default && !default_converts(arg)) {
    return broken("a default that does not convert",
                  "{command}: the default '{other}' of {arg} is no value it takes",
                  arg.default_value);
  }
  for (const std::string_view other : arg.conflicts) {
    if (!names_other_arg(command, arg, other)) {
      return broken("a conflict names no other argument of the command",
                    "{command}: {arg} conflicts with '{other}', which is no other argument of {command}",
                    other);
    }
  }
  for (const std::string_view other : arg.needs) {
    if (!names_other_arg(command, arg, other)) {
      return broken("a need names no other argument of the command",
                    "{command}: {arg} needs '{other}', which is no other argument of {command}",
                    other);
    }
  }
  if (arg.positional() && !arg.aliases.empty()) {
    return broken("only an option has aliases", "{command}: {arg} has aliases, which only an option can have");
  }
  if (arg.takes_rest && !arg.list)
    return broken("only a list takes the rest", "{command}: {arg} takes the rest but is no list");
  if (arg.after_separator && (!arg.list || !arg.positional())) {
    return broken("only a positional list comes after '--'",
                  "{command}: {arg} is given after '--', which only a positional list can be");
  }
  if (arg.after_separator && arg.takes_rest) {
    return broken("a list takes the rest or comes after '--', not both",
                  "{command}: {arg} takes the rest and comes after '--'");
  }
  if (arg.positional() && arg.global) {
    return broken("a global argument must be an option", "{command}: {arg} is global, which only an option can be");
  }
  if (!arg.positional()) {
    if (arg.index != 0) return broken("an option with a positional index", "{command}: {arg} has a positional index");
    if (arg.takes_rest)
      return broken("only a positional list takes the rest", "{command}: {arg} takes the rest but is an option");
    if (arg.long_name.starts_with('-') || arg.long_name.find('=') != std::string_view::npos ||
        arg.long_name.find(' ') != std::string_view::npos) {
      return broken("a malformed long name", "{command}: {arg} has a malformed long name");
    }
  }
  return {};
}

// A record's field whose declared integer range is wider than its member's
// type holds (the typed layer finds it, knowing the type).
constexpr GrammarProblem range_wider_than_type(std::string_view command, const ArgDesc& arg) {
  return {.rule = "a range wider than the member type",
          .phrase = "{command}: the range of {arg} is wider than the member type holds",
          .command = command,
          .arg = arg};
}

constexpr GrammarProblem validate_args(const CommandDesc& command) {
  std::size_t position = 0;
  std::optional<ArgDesc> optional_positional;
  std::optional<ArgDesc> list;
  for (std::size_t i = 0; i < command.args.size(); ++i) {
    const ArgDesc& arg = command.args[i];
    if (const GrammarProblem problem = validate_arg(command, arg)) return problem;
    const auto broken = [&](std::string_view rule,
                            std::string_view phrase,
                            const std::optional<ArgDesc>& other = std::nullopt) {
      return GrammarProblem{.rule = rule, .phrase = phrase, .command = command.name, .arg = arg, .other_arg = other};
    };
    for (std::size_t j = 0; j < i; ++j) {
      const ArgDesc& other = command.args[j];
      if (other.id == arg.id)
        return broken("two arguments share an id", "{command}: two arguments have the id of {arg}");
      if (!arg.positional() && !other.positional()) {
        bool shared = other.long_name == arg.long_name;
        for (const OptionAlias& alias : arg.aliases) {
          shared = shared || alias.name == other.long_name;
          for (const OptionAlias& other_alias : other.aliases) shared = shared || alias.name == other_alias.name;
        }
        for (const OptionAlias& other_alias : other.aliases) shared = shared || other_alias.name == arg.long_name;
        // A negation is a long name too.
        const auto taken = [](const ArgDesc& one, std::string_view name) {
          if (name.empty()) return false;
          bool out = one.long_name == name || one.negation == name;
          for (const OptionAlias& alias : one.aliases) out = out || alias.name == name;
          return out;
        };
        shared = shared || taken(other, arg.negation) || taken(arg, other.negation);
        if (shared) return broken("two options share a long name", "{command}: {arg} is the long name of two options");
      }
      if (arg.short_name != '\0' && other.short_name == arg.short_name) {
        return broken("two options share a short name", "{command}: {arg} and {other} share a short name", other);
      }
    }
    if (!arg.positional()) continue;
    if (arg.index != ++position) {
      return broken("positional indexes must count 1, 2, ... in declaration order",
                    "{command}: {arg} stands out of the order of the positionals");
    }
    if (list) {
      return broken("a list must be the last positional", "{command}: {arg} follows {other}, a list", list);
    }
    if (arg.required && optional_positional) {
      return broken("a required positional after an optional one",
                    "{command}: the required {arg} follows the optional {other}",
                    optional_positional);
    }
    // "--" ends the optional one's place too: its words would fill it.
    if (arg.after_separator && optional_positional) {
      return broken("a list given after '--' follows an optional positional",
                    "{command}: {arg} is given after '--' but follows the optional {other}",
                    optional_positional);
    }
    if (!arg.required && !optional_positional) optional_positional = arg;
    if (arg.list) list = arg;
  }
  if (command.group) {
    for (const std::string_view member : command.group->members) {
      bool known = false;
      for (const ArgDesc& arg : command.args) known = known || arg.id == member;
      if (!known) {
        return {.rule = "a group member names no argument",
                .phrase = "{command}: its group names '{other}', which is no argument of {command}",
                .command = command.name,
                .other = member};
      }
    }
  }
  for (std::size_t g = 0; g < command.groups.size(); ++g) {
    const ArgGroup& group = command.groups[g];
    const auto broken = [&](std::string_view rule, std::string_view phrase) {
      return GrammarProblem{.rule = rule, .phrase = phrase, .command = command.name, .other = group.id};
    };
    if (group.members.empty()) return broken("a group without members", "{command}: the group '{other}' has no member");
    for (const ArgDesc& arg : command.args) {
      if (arg.id == group.id)
        return broken("an argument id equals the group id", "{command}: an argument has the id of the group '{other}'");
    }
    for (std::size_t h = 0; h < g; ++h) {
      if (command.groups[h].id == group.id)
        return broken("two groups share an id", "{command}: two groups have the id '{other}'");
    }
    for (const std::string_view member : group.members) {
      bool known = false;
      for (const ArgDesc& arg : command.args) known = known || (arg.id == member && !arg.positional());
      if (!known) {
        return broken("a group member names no option",
                      "{command}: a member of the group '{other}' is no option of it");
      }
    }
  }
  if (position > 0 && command.has_subcommands()) {
    return {.rule = "a command with both positionals and subcommands",
            .phrase = "{command}: has both positionals and subcommands",
            .command = command.name};
  }
  return {};
}

// An argument of `command` (under `owner`) that shares its id with one of
// `owner`'s, whose arguments a call gives beside its own; or an option that
// takes the name of one of `owner`'s global options.
constexpr GrammarProblem clash_below(const CommandDesc& owner, const CommandDesc& command) {
  for (const ArgDesc& above : owner.args) {
    for (const ArgDesc& arg : command.args) {
      const auto broken = [&](std::string_view rule, std::string_view phrase) {
        return GrammarProblem{.rule = rule, .phrase = phrase, .command = command.name, .arg = arg, .other = owner.name};
      };
      if (arg.id == above.id) {
        return broken("an argument shares its id with one of a command above it",
                      "{command}: {arg} has the id of an argument of {other}, above it");
      }
      if (!above.global || arg.positional()) continue;
      if (arg.long_name == above.long_name || (arg.short_name != '\0' && arg.short_name == above.short_name)) {
        return broken("an option takes the name of a global option above it",
                      "{command}: {arg} takes the name of a global option of {other}");
      }
    }
  }
  for (const CommandDesc& sub : command.subcommands) {
    if (const GrammarProblem problem = clash_below(owner, sub)) return problem;
  }
  return {};
}

// The rules of `command`'s own arguments and of its subcommands' names, not
// of the commands under them.
constexpr GrammarProblem validate_command(const CommandDesc& command) {
  if (command.name.empty() || command.name.starts_with('-')) {
    return {.rule = "a command without a proper name",
            .phrase = "'{command}': a command without a proper name",
            .command = command.name};
  }
  if (const GrammarProblem problem = validate_args(command)) return problem;
  for (std::size_t i = 0; i < command.subcommands.size(); ++i) {
    const CommandDesc& sub = command.subcommands[i];
    const auto broken = [&](std::string_view rule, std::string_view phrase, std::string_view other = {}) {
      return GrammarProblem{.rule = rule, .phrase = phrase, .command = command.name, .other = other};
    };
    if (sub.name == "help") return broken("the name help is reserved", "{command}: the name help is reserved");
    for (const std::string_view alias : sub.aliases) {
      if (alias == "help" || alias.empty() || alias.starts_with('-')) {
        return broken("a malformed alias", "{command}: the alias '{other}' is malformed or reserved", alias);
      }
    }
    if (!sub.version.empty())
      return broken(
          "only the root has a version", "{command}: {other} has a version, which only the root has", sub.name);
    for (std::size_t j = 0; j < i; ++j) {
      if (names_clash(sub, command.subcommands[j])) {
        return broken("two subcommands share a name or alias",
                      "{command}: two subcommands answer to the name of '{other}'",
                      sub.name);
      }
    }
    if (!command.args.empty()) {
      if (const GrammarProblem problem = clash_below(command, sub)) return problem;
    }
  }
  return {};
}

constexpr GrammarProblem first_problem(const CommandDesc& command) {
  if (const GrammarProblem problem = validate_command(command)) return problem;
  for (const CommandDesc& sub : command.subcommands) {
    if (const GrammarProblem problem = first_problem(sub)) return problem;
  }
  return {};
}

// A problem's sentence, in a buffer of fixed size that a template argument
// can hold (the compiler then shows it in its error).
struct ProblemText {
  std::array<char, 240> chars{};
  std::size_t size = 0;

  constexpr void add(std::string_view text) {
    for (const char c : text) {
      if (size < chars.size() - 1) chars[size++] = c;
    }
  }
  [[nodiscard]] constexpr std::string_view view() const { return {chars.data(), size}; }
};

constexpr void add_display(ProblemText& out, const ArgDesc& arg) {
  if (arg.positional()) {
    out.add("<");
    out.add(arg.value_name);
    out.add(">");
  } else if (arg.long_name.empty()) {
    out.add(arg.id);
  } else {
    out.add("--");
    out.add(arg.long_name);
  }
}

}  // namespace detail

// The sentence of a problem: "restore: --overwrite conflicts with ...".
constexpr detail::ProblemText problem_text(const GrammarProblem& problem) {
  detail::ProblemText out;
  std::string_view phrase = problem.phrase;
  while (!phrase.empty()) {
    const std::size_t brace = phrase.find('{');
    out.add(phrase.substr(0, brace));
    if (brace == std::string_view::npos) break;
    phrase.remove_prefix(brace);
    const std::size_t end = phrase.find('}');
    const std::string_view name = phrase.substr(0, end + 1);
    if (name == "{command}") {
      out.add(problem.command);
    } else if (name == "{arg}" && problem.arg) {
      detail::add_display(out, *problem.arg);
    } else if (name == "{other}" && problem.other_arg) {
      detail::add_display(out, *problem.other_arg);
    } else if (name == "{other}") {
      out.add(problem.other);
    }
    phrase.remove_prefix(name.size());
  }
  return out;
}

// The first rule the tree under `command` breaks, or an empty problem.
constexpr GrammarProblem find_problem(const CommandDesc& command) { return detail::first_problem(command); }

// The first rule the tree under `command` breaks, or an empty text. (The
// depth the command stands at is no longer read: commands nest to any depth.)
constexpr std::string_view validate(const CommandDesc& command, std::size_t /*depth*/ = 1) {
  return detail::first_problem(command).rule;
}

namespace detail {

// Fails to compile when Text is not empty; the compiler's error shows Text,
// the sentence of the rule a grammar breaks (GCC writes it as text).
template <ProblemText Text>
struct GrammarRule {
  static_assert(Text.size == 0, "the grammar breaks the rule in the template argument above");
  static constexpr bool kept = true;
};

// Clang writes a template argument's characters as numbers, but the texts a
// call in a constant expression was given as they are: the rule's sentence,
// the command's name and the other name, as the declaration wrote them.
inline bool grammar_rule_unbroken = true;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
consteval bool grammar_breaks_a_rule(const char* sentence, const char* command, const char* arg, const char* other) {
  // Not a constant for any sentence: the compiler stops here, showing the call.
  return (sentence == nullptr && command == nullptr && arg == nullptr && other == nullptr) || grammar_rule_unbroken;
}
consteval bool report(const GrammarProblem& problem) {
  if (!problem) return true;
  const std::string_view arg = problem.arg ? problem.arg->id : std::string_view{};
  const std::string_view other = problem.other_arg ? problem.other_arg->id : problem.other;
  return grammar_breaks_a_rule(problem.phrase.data(), problem.command.data(), arg.data(), other.data());
}

#if defined(__clang__)
#define KIV_CMDLINE_CHECK_GRAMMAR(problem) static_assert(::kiv::cmdline::detail::report(problem))
#else
#define KIV_CMDLINE_CHECK_GRAMMAR(problem) \
  static_assert(::kiv::cmdline::detail::GrammarRule<::kiv::cmdline::problem_text(problem)>::kept)
#endif

}  // namespace detail

}  // namespace kiv::cmdline
