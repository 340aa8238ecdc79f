/*
 * Turns a command tree into the list of commands to document and into sentences about their
 * arguments, leaving the markup to the caller. documented_commands walks the tree from the root
 * and pairs a pointer to each command with its full path, so the tree has to outlive the list.
 * page_name makes a page's name of such a path. argument_text passes help and shown forms through
 * the two functions of the Markup it is given; where it comes back empty, without_help has a
 * sentence to put in its place. No state is kept between calls.
 */
#include "cmdline/docs/common.hpp"

#include <limits>
#include <string_view>

namespace kiv::docs {
namespace {

using cmdline::ArgDesc;
using cmdline::CommandDesc;

// A command goes in before its subcommands, so the root is the first entry, which man_page relies
// on when it takes the program's name and version from there. The built-in help command is told by
// its address and not by its name: a program's own command called "help" would be kept.
void collect(const CommandDesc& command, const std::string& path, std::vector<Documented>& out) {
  out.push_back({&command, path});
  for (const CommandDesc* sub : cmdline::listed_subcommands(command)) {
    if (sub != &cmdline::help_subcommand) collect(*sub, path + ' ' + std::string(sub->name), out);
  }
}

}  // namespace

std::vector<Documented> documented_commands(const CommandDesc& root) {
  std::vector<Documented> out;
  collect(root, std::string(root.name), out);
  return out;
}

std::string page_name(std::string_view path) {
  std::string name(path);
  for (char& c : name) c = c == ' ' ? '-' : c;
  return name;
}

std::string_view kind_name(const ArgDesc& arg) {
  // A value type with a name of its own goes before the kind it is stored as.
  if (arg.value_type != nullptr) return arg.value_type->name;
  switch (arg.kind) {
    case cmdline::ValueKind::Flag: return "flag";
    case cmdline::ValueKind::Text: return "text";
    case cmdline::ValueKind::Path: return "path";
    case cmdline::ValueKind::U64: return "integer, 0 to 18446744073709551615";
    case cmdline::ValueKind::U32: return "integer, 0 to 4294967295";
    case cmdline::ValueKind::I64: return "integer";
    case cmdline::ValueKind::F64: return "number";
    case cmdline::ValueKind::Count: return "count";
  }
  // Reached by a kind that has no case above. As the switch has no default, a compiler can warn
  // when a new kind is added and not named here.
  return {};
}

std::string without_help(const ArgDesc& arg) {
  switch (arg.kind) {
    case cmdline::ValueKind::Flag: return "Takes no value: on when given.";
    case cmdline::ValueKind::Path: return "Takes a path.";
    case cmdline::ValueKind::Count: return "Takes no value: counts how often it is given.";
    case cmdline::ValueKind::Text:
      return arg.choices.empty() ? "Takes a value." : "Takes " + cmdline::expected_value(arg) + '.';
    case cmdline::ValueKind::U64:
    case cmdline::ValueKind::U32:
    case cmdline::ValueKind::I64:
    case cmdline::ValueKind::F64: return "Takes " + cmdline::expected_value(arg) + '.';
  }
  return {};
}

std::string argument_text(const CommandDesc& command, const ArgDesc& arg, const Markup& markup) {
  std::string out = markup.text(arg.help);
  // Sentences are passed without their full stop, which the next one adds: "Output folder" and
  // "Required" become "Output folder. Required", and help that already ends in a stop gets just
  // the space. `text` must be marked up already, as it is added unchanged.
  const auto sentence = [&](const std::string& text) {
    if (!out.empty()) out += out.ends_with('.') ? " " : ". ";
    out += text;
  };
  // A positional says which of the two it is; an option says so only when it is required.
  if (arg.positional()) {
    sentence(std::string(arg.required ? "Required" : "Optional") + (arg.list ? ", one or more words" : ""));
  } else if (arg.required) {
    sentence("Required");
  }
  if (arg.global) sentence("Also accepted after any subcommand");
  // What the help leaves out where it has a text of its own.
  if (!arg.help.empty()) {
    const std::string expected = cmdline::expected_value(arg);
    if (!arg.choices.empty()) {
      // Counts on expected_value beginning with "one of " when there are choices: those 7
      // characters are cut, so "one of fast or slow" is listed as "fast or slow". A change of that
      // wording has to be made here too.
      sentence("Possible values: " + expected.substr(std::string_view("one of ").size()));
    } else if (arg.value_type != nullptr || cmdline::narrowed(arg) || arg.min_length > 0 ||
               arg.max_length != std::numeric_limits<std::size_t>::max()) {
      sentence("Takes " + expected);
    }
  }
  if (arg.has_bare) {
    sentence("Given alone, without a value, it is " +
             markup.form({{cmdline::Piece::Role::name,
                           "--" + std::string(arg.long_name) + "=" + std::string(arg.bare_value)}}));
  }
  if (arg.hyphen_values) sentence("Its value may begin with '-'");
  if (arg.after_separator) sentence("Given after '--', words beginning with '-' too");
  // A flag reads "--no-color turns it off"; an option with a value names what the negation stands
  // for, as in "--no-color is --color=never".
  if (!arg.negation.empty()) {
    const std::string negation = markup.form({{cmdline::Piece::Role::name, "--" + std::string(arg.negation)}});
    sentence(arg.kind == cmdline::ValueKind::Flag
                 ? negation + " turns it off"
                 : negation + " is " +
                       markup.form({{cmdline::Piece::Role::name,
                                     "--" + std::string(arg.long_name) + "=" + std::string(arg.negation_value)}}));
  }
  if (arg.repeated()) sentence("May be given more than once, each time with one more value");
  if (arg.kind == cmdline::ValueKind::Count) sentence("May be given more than once: counts how often");
  if (!arg.env.empty()) {
    sentence("When not given, read from the environment variable " +
             markup.form({{cmdline::Piece::Role::name, std::string(arg.env)}}));
  }
  std::string aliases;
  for (const cmdline::OptionAlias& alias : arg.aliases) {
    if (alias.shown)
      (aliases += aliases.empty() ? "" : ", ") +=
          markup.form({{cmdline::Piece::Role::name, "--" + std::string(alias.name)}});
  }
  if (!aliases.empty()) sentence("Also written " + aliases);
  std::string needed;
  for (const std::string_view id : arg.needs) {
    // Needs are ids, looked up among this command's own arguments; an id not found there adds
    // nothing.
    for (const ArgDesc& other : command.args) {
      if (other.id == id) (needed += needed.empty() ? "" : ", ") += markup.form(cmdline::arg_mention(other));
    }
  }
  if (!needed.empty()) sentence("Requires " + needed);
  if (arg.default_from != nullptr) {
    sentence("Default: " + markup.text(arg.default_about));  // a document does not hold this machine's
  } else if (const auto value = cmdline::shown_default(arg); value && !cmdline::help_states_default(arg)) {
    sentence("Default: " + markup.form({{cmdline::Piece::Role::name, std::string(*value)}}));
  }
  std::string conflicts;
  for (const ArgDesc* other : cmdline::conflicts_unstated(command, arg)) {
    if (!conflicts.empty()) conflicts += ", ";
    conflicts += markup.form(cmdline::arg_mention(*other));
  }
  if (!conflicts.empty()) sentence("Cannot be used with " + conflicts);
  // Closes the last sentence, unless it ends in a bracket. An empty text stays empty, which
  // man_page tests to fall back on without_help.
  if (!out.empty() && !out.ends_with('.') && !out.ends_with(')')) out += '.';
  return out;
}

}  // namespace kiv::docs
