/*
 * Turns command and argument descriptions into the wording shown to people: usage lines, notes on
 * values, ranges, defaults and conflicts, and the lists of entries to show. Usage is built as a
 * Form, a row of pieces each tagged with a role, so a caller can mark up names, values and
 * punctuation apart; plain() joins the pieces without markup. Larger forms are put together from
 * smaller ones, command_usage from arg_usage and that from positional. Integer limits all pass
 * through integer_bounds, so notes and error wording agree. Nothing here keeps state: returned
 * pointers and views refer to the descriptions passed in or to the constants below.
 */
#include "kiv/cmdline/display.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace kiv::cmdline {
namespace {

using Role = Piece::Role;

constexpr std::array<ArgDesc, 1> help_args{{{
    .id = "command",
    .value_name = "COMMAND",
    .index = 1,
    .list = true,
    .help = "Print help for the subcommand(s)",
}}};

// <ID>, [MODE], <MESSAGE>...; `bracketed` false shows every positional in angle brackets.
Form positional(const ArgDesc& arg, bool bracketed) {
  // With `bracketed` false this is false too, so an optional argument also gets angle brackets.
  const bool optional = bracketed && !arg.required;
  if (bracketed && arg.after_separator) {
    // [-- <ARGS>...], or -- <ARGS>... when required
    Form out{{Role::mark, optional ? "[-- <" : "-- <"}, {Role::value, std::string(arg.value_name)}};
    out.push_back({Role::mark, optional ? ">...]" : ">..."});
    return out;
  }
  Form out{{Role::mark, optional ? "[" : "<"},
           {Role::value, std::string(arg.value_name)},
           {Role::mark, optional ? "]" : ">"}};
  if (arg.list) out.push_back({Role::mark, "..."});
  return out;
}

// Whether `text` holds `token` with no letter, digit, '-' or '_' right before or after it.
bool has_token(std::string_view text, std::string_view token) {
  // A hyphen counts as part of a word, so "--out" is not found inside "--out-dir".
  const auto word_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  };
  // An empty token would be found at every position, and front() and back() below need a
  // character.
  if (token.empty()) return false;
  // The search resumes one character on, not after the match, because matches may overlap: "1.1"
  // in "x1.1.1" fails at the first place, after the x, and holds at the second.
  for (std::size_t at = text.find(token); at != std::string_view::npos; at = text.find(token, at + 1)) {
    const std::size_t end = at + token.size();
    // An edge of the token that is not itself a word character needs no boundary there.
    if ((at == 0 || !word_char(text[at - 1]) || !word_char(token.front())) &&
        (end == text.size() || !word_char(text[end]) || !word_char(token.back()))) {
      return true;
    }
  }
  return false;
}

// Looks in one direction only; conflicting_args asks both ways.
bool names(const ArgDesc& arg, std::string_view id) {
  return std::find(arg.conflicts.begin(), arg.conflicts.end(), id) != arg.conflicts.end();
}

}  // namespace

// constinit has this built at compile time, so code that runs during static initialization can
// already read it.
constinit const ArgDesc help_option{
    .id = "help", .long_name = "help", .short_name = 'h', .kind = ValueKind::Flag, .help = "Print help"};
constinit const ArgDesc version_option{
    .id = "version", .long_name = "version", .short_name = 'V', .kind = ValueKind::Flag, .help = "Print version"};

// Recognized by its address: listed_subcommands hands out a pointer to this very object, and the
// Markdown reference compares against it to leave the entry out of its table. A copy would not be
// recognized.
constinit const CommandDesc help_subcommand{
    .name = "help",
    .help = "Print this message or the help of the given subcommand(s)",
    .args = help_args,
};

std::string plain(const Form& form) {
  // The return type is spelled out because a deduced one would copy each piece's string.
  return marked(form, [](const Piece& piece) -> const std::string& { return piece.text; });
}

// A flag is its name alone, a count is "--verbose...", and an option with a value is "--size <N>".
// Where the value may be left out, the form is "--color[=<WHEN>]".
Form arg_usage(const ArgDesc& arg) {
  if (arg.positional()) return positional(arg, true);
  Form out{{Role::name, "--" + std::string(arg.long_name)}};
  if (arg.kind == ValueKind::Count) out.push_back({Role::mark, "..."});
  if (arg.kind != ValueKind::Flag && arg.kind != ValueKind::Count) {
    out.push_back({Role::mark, arg.has_bare ? "[=<" : " <"});
    out.push_back({Role::value, std::string(arg.value_name)});
    out.push_back({Role::mark, arg.has_bare ? ">]" : ">"});
  }
  return out;
}

Form arg_entry(const ArgDesc& arg) {
  Form out = arg_usage(arg);
  if (arg.repeated()) out.push_back({Role::mark, "..."});  // given once per value
  if (!arg.positional() && arg.short_name != '\0') {
    // Goes in front of the finished usage, giving "-o, --out <FILE>". The braces make a string of
    // two characters; parentheses would ask for a repeated character.
    out.insert(out.begin(), {{Role::name, std::string{'-', arg.short_name}}, {Role::mark, ", "}});
  }
  return out;
}

// Names an argument regardless of whether it is optional: [MODE] becomes <MODE>, and a list after
// the separator loses its "-- ".
Form arg_mention(const ArgDesc& arg) { return arg.positional() ? positional(arg, false) : arg_usage(arg); }

std::string arg_display(const ArgDesc& arg) { return plain(arg_mention(arg)); }

Form command_usage(const CommandDesc& command, std::string_view path) {
  Form out{{Role::name, std::string(path)}};
  // Only the command's own arguments count; --help and --version, which listed_options adds, do
  // not bring in [OPTIONS].
  if (std::any_of(command.args.begin(), command.args.end(), [](const ArgDesc& a) { return !a.positional(); })) {
    out.insert(out.end(), {{Role::mark, " ["}, {Role::value, "OPTIONS"}, {Role::mark, "]"}});
  }
  // A required option stands in the usage as a positional does.
  for (const ArgDesc& arg : command.args) {
    if (arg.positional() || !arg.required) continue;
    out.push_back({Role::mark, " "});
    // Kept in a variable because begin() and end() must come from the same Form.
    const Form usage = arg_usage(arg);
    out.insert(out.end(), usage.begin(), usage.end());
  }
  // A group of which one member is required stands as one: <--a <A>|--b>.
  for (const ArgGroup& group : command.groups) {
    if (!group.required) continue;
    out.push_back({Role::mark, " <"});
    bool first = true;
    for (const std::string_view member : group.members) {
      for (const ArgDesc& arg : command.args) {
        if (arg.id != member) continue;
        if (!first) out.push_back({Role::mark, "|"});
        // Cleared only once a member is found, so an id that matches no argument leaves no stray
        // "|".
        first = false;
        const Form usage = arg_usage(arg);
        out.insert(out.end(), usage.begin(), usage.end());
      }
    }
    out.push_back({Role::mark, ">"});
  }
  for (const ArgDesc* arg : listed_positionals(command)) {
    out.push_back({Role::mark, " "});
    const Form usage = arg_usage(*arg);
    out.insert(out.end(), usage.begin(), usage.end());
  }
  if (command.has_subcommands())
    out.insert(out.end(), {{Role::mark, " <"}, {Role::value, "COMMAND"}, {Role::mark, ">"}});
  return out;
}

// The range of the kind, cut down by the argument's own limits. A limit outside the kind's range
// has no effect: a minimum of -3 on a U64 stays 0.
IntegerBounds integer_bounds(const ArgDesc& arg) {
  IntegerBounds out{0, std::numeric_limits<std::uint64_t>::max()};
  if (arg.kind == ValueKind::U32) out.max = std::numeric_limits<std::uint32_t>::max();
  if (arg.kind == ValueKind::I64) {
    out.min = std::numeric_limits<std::int64_t>::min();
    out.max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  }
  out.min = std::max(out.min, arg.min);
  if (arg.kind == ValueKind::I64 && arg.max_below_zero) {
    // A maximum below zero is held in the unsigned arg.max as its two's complement bits: 2^64 - 5
    // casts back to -5. The unsigned maximum is then set to 0.
    out.max = 0, out.max_below_zero = static_cast<std::int64_t>(arg.max);
  } else {
    out.max = std::min(out.max, arg.max);
  }
  return out;
}

// Compares the effective bounds with those of a copy whose limits are wide open, so a limit that
// merely repeats the kind's own, such as 4294967295 on a U32, does not count as narrowing.
bool narrowed(const ArgDesc& arg) {
  switch (arg.kind) {
    case ValueKind::U64:
    case ValueKind::U32:
    case ValueKind::I64: {
      ArgDesc natural = arg;
      natural.min = std::numeric_limits<std::int64_t>::min();
      natural.max = std::numeric_limits<std::uint64_t>::max();
      natural.max_below_zero = false;
      const IntegerBounds own = integer_bounds(natural);
      const IntegerBounds bounds = integer_bounds(arg);
      return bounds.min != own.min || bounds.max != own.max || bounds.max_below_zero != own.max_below_zero;
    }
    case ValueKind::F64: return std::isfinite(arg.low) || std::isfinite(arg.high);
    case ValueKind::Flag:
    case ValueKind::Text:
    case ValueKind::Path:
    case ValueKind::Count: break;
  }
  return false;
}

std::string number_text(double value) {
  char digits[32];
  // The shortest digits that read back as the same double, so 0.1 gives "0.1". A double needs at
  // most 24 characters in this form, so the buffer cannot run out; to_chars writes no terminator,
  // hence the end pointer.
  return {digits, std::to_chars(digits, digits + sizeof digits, value).ptr};
}

std::string range_text(const ArgDesc& arg) {
  if (arg.kind == ValueKind::F64) {
    std::string out;
    // With both limits, 0 to 1 reads "0..=1", "0<..=1" with an open low end, and "0..1" with an
    // open high end. A low limit alone returns early as ">=0" or ">0", dropping what was gathered
    // here; a high limit alone gives "..=1".
    if (std::isfinite(arg.low)) out += number_text(arg.low) + (arg.low_open ? "<" : "");
    if (std::isfinite(arg.low) && !arg.low_open && !std::isfinite(arg.high)) return ">=" + number_text(arg.low);
    if (arg.low_open && !std::isfinite(arg.high)) return ">" + number_text(arg.low);
    out += "..";
    if (std::isfinite(arg.high)) out += (arg.high_open ? "" : "=") + number_text(arg.high);
    return out;
  }
  const IntegerBounds bounds = integer_bounds(arg);
  return bounds.min_text() + "..=" + bounds.max_text();
}

// A phrase for what the value should be, or an empty string where there is nothing to say: flags,
// counts, paths and text without restrictions.
std::string expected_value(const ArgDesc& arg) {
  const auto between = [](const std::string& low, const std::string& high) { return "from " + low + " to " + high; };
  switch (arg.kind) {
    case ValueKind::U64:
    case ValueKind::U32:
    case ValueKind::I64: {
      const IntegerBounds bounds = integer_bounds(arg);
      return "a whole number " + between(bounds.min_text(), bounds.max_text());
    }
    case ValueKind::F64: {
      const bool low = std::isfinite(arg.low), high = std::isfinite(arg.high);
      std::string out = "a number";
      if (low && high && !arg.low_open && !arg.high_open)
        return out + ' ' + between(number_text(arg.low), number_text(arg.high));
      // Reached with one limit or an open end. Above 0 and up to 1 gives "a number greater than 0
      // and of at most 1".
      if (low) (out += arg.low_open ? " greater than " : " of at least ") += number_text(arg.low);
      if (low && high) out += " and";
      if (high) (out += arg.high_open ? " less than " : " of at most ") += number_text(arg.high);
      return out;
    }
    case ValueKind::Text: {
      // A value type's own wording goes before choices and length limits.
      if (arg.value_type != nullptr) return std::string(arg.value_type->expected);
      if (!arg.choices.empty()) {
        std::string out = "one of ";
        for (std::size_t i = 0; i < arg.choices.size(); ++i) (out += i == 0 ? "" : ", ") += arg.choices[i];
        return out;
      }
      const bool shortest = arg.min_length > 0, longest = arg.max_length != std::numeric_limits<std::size_t>::max();
      if (shortest && longest) {
        return "text of " + std::to_string(arg.min_length) + " to " + std::to_string(arg.max_length) + " characters";
      }
      if (shortest) return "text of at least " + std::to_string(arg.min_length) + " characters";
      if (longest) return "text of at most " + std::to_string(arg.max_length) + " characters";
      break;
    }
    case ValueKind::Flag:
    case ValueKind::Path:
    case ValueKind::Count: break;
  }
  return {};
}

std::string value_notes(const ArgDesc& arg) {
  std::string out;
  // Notes are set apart by one space, as in "[env: PORT] [range: 1..=10]"; the first gets none, as
  // `out` is still empty when tested.
  const auto note = [&](std::string_view label, const std::string& text) {
    ((((out += out.empty() ? "" : " ") += '[') += label) += ": ") += text;
    out += ']';
  };
  if (!arg.env.empty()) note("env", std::string(arg.env));
  if (!arg.choices.empty()) {
    std::string values;
    for (std::size_t i = 0; i < arg.choices.size(); ++i) (values += i == 0 ? "" : ", ") += arg.choices[i];
    note("possible values", values);
  }
  if (narrowed(arg)) note("range", range_text(arg));
  if (arg.has_bare) note("alone", std::string(arg.bare_value));
  if (!arg.negation.empty()) {
    // A flag gives "--no-color"; an option with a value also says what the negation stands for,
    // "--no-color for =never".
    note("negation",
         "--" + std::string(arg.negation) +
             (arg.kind == ValueKind::Flag ? std::string() : " for =" + std::string(arg.negation_value)));
  }
  std::string shown;
  for (const OptionAlias& alias : arg.aliases) {
    if (alias.shown) (shown += shown.empty() ? "--" : ", --") += alias.name;
  }
  if (!shown.empty()) note("aliases", shown);
  return out;
}

std::optional<std::string_view> shown_default(const ArgDesc& arg) {
  if (!arg.has_default) return std::nullopt;
  return arg.default_word();
}

std::vector<const ArgDesc*> conflicting_args(const CommandDesc& command, const ArgDesc& arg) {
  std::vector<const ArgDesc*> out;
  for (const ArgDesc& other : command.args) {
    // A conflict declared on either side counts for both. The argument itself is left out by
    // address, so `arg` must be the element of command.args, not a copy.
    if (&other != &arg && (names(arg, other.id) || names(other, arg.id))) out.push_back(&other);
  }
  return out;
}

// True when the help holds the word "default" in any case and the value exactly as written. Whole
// tokens are compared, so "default 80" does not state a default of 8; an empty default is never
// found.
bool help_states_default(const ArgDesc& arg) {
  const std::optional<std::string_view> value = shown_default(arg);
  if (!value) return false;
  std::string lower(arg.help);
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return has_token(lower, "default") && has_token(arg.help, *value);
}

std::vector<const ArgDesc*> conflicts_unstated(const CommandDesc& command, const ArgDesc& arg) {
  std::vector<const ArgDesc*> out;
  for (const ArgDesc* other : conflicting_args(command, arg)) {
    const std::string name =
        other->positional() ? std::string(other->value_name) : "--" + std::string(other->long_name);
    if (!has_token(arg.help, name)) out.push_back(other);
  }
  return out;
}

std::vector<const ArgDesc*> own_conflicts_unstated(const CommandDesc& command, const ArgDesc& arg) {
  std::vector<const ArgDesc*> out;
  for (const ArgDesc* other : conflicts_unstated(command, arg)) {
    // Drops conflicts that only the other argument declares, so a pair declared on one side is
    // reported on that side alone.
    if (names(arg, other->id)) out.push_back(other);
  }
  return out;
}

std::string_view first_sentence(std::string_view help) {
  // A period inside parentheses ends no sentence.
  std::size_t depth = 0;
  // Written as i + 1 < size so that empty help does not wrap around, and help[i + 1] is always in
  // range. A period needs a space after it to end the sentence, so "1.5" stays whole.
  for (std::size_t i = 0; i + 1 < help.size(); ++i) {
    if (help[i] == '(') ++depth;
    // An unmatched ")" must not take the unsigned depth below zero.
    if (help[i] == ')' && depth > 0) --depth;
    if (help[i] == '.' && help[i + 1] == ' ' && depth == 0) return help.substr(0, i);
  }
  return help.ends_with('.') ? help.substr(0, help.size() - 1) : help;
}

std::string_view after_first_sentence(std::string_view help) {
  // first_sentence leaves out the closing period, so the remainder starts with ". " when more
  // follows. For a single sentence it is "." or nothing, and the result is empty.
  const std::string_view rest = help.substr(first_sentence(help).size());
  return rest.starts_with(". ") ? rest.substr(2) : std::string_view{};
}

std::vector<const ArgDesc*> listed_positionals(const CommandDesc& command) {
  std::vector<const ArgDesc*> out;
  for (const ArgDesc& arg : command.args) {
    if (arg.positional()) out.push_back(&arg);
  }
  return out;
}

std::vector<const ArgDesc*> listed_options(const CommandDesc& command) {
  std::vector<const ArgDesc*> out;
  for (const ArgDesc& arg : command.args) {
    if (!arg.positional() && !arg.hidden) out.push_back(&arg);
  }
  // These two are not elements of command.args, so an index worked out from that array means
  // nothing for them.
  out.push_back(&help_option);
  if (!command.version.empty()) out.push_back(&version_option);
  return out;
}

std::vector<const CommandDesc*> listed_subcommands(const CommandDesc& command) {
  std::vector<const CommandDesc*> out;
  // A command without subcommands gets an empty list, without even `help`; otherwise `help` comes
  // last.
  if (!command.has_subcommands()) return out;
  for (const CommandDesc& sub : command.subcommands) {
    if (!sub.hidden) out.push_back(&sub);
  }
  out.push_back(&help_subcommand);
  return out;
}

}  // namespace kiv::cmdline
