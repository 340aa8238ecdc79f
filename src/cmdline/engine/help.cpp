/*
 * Builds a command's help text by appending to one string: its description, usage line, commands,
 * arguments, options and examples. render_help gathers rows, and append_section measures and lays
 * out each section, wrapping help through append_wrapped. All column arithmetic uses unstyled
 * text, because style sequences would otherwise be counted as visible columns. A width of 0 means
 * no limit, so nothing is wrapped or stacked.
 */
#include "kiv/cmdline/help.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "kiv/cmdline/detail/text/utf8.hpp"
#include "kiv/cmdline/matcher.hpp"

namespace kiv::cmdline {
namespace {

struct Row {
  std::string left;  // as measured
  std::string help;
  // Only printed, never measured: padding comes from `left`. Empty means `left` is printed as it
  // is.
  std::string shown{};  // the left column styled, when it differs
};

// Counts the bytes that do not continue a UTF-8 sequence (10xxxxxx), so each code point is one
// column: "é" is two bytes but counts as 1.
std::size_t display_width(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// Appends `text` wrapped to `width` columns, continuation lines indented by `indent`.
void append_wrapped(std::string& out, std::string_view text, std::size_t indent, std::size_t width) {
  // With fewer than 10 columns after the indent the text is left unwrapped: indent 10 wraps at
  // width 20 but not at 19.
  if (width == 0 || indent + 10 > width) {
    out += text;
    return;
  }
  const std::size_t room = width - indent;
  std::size_t column = 0;
  while (!text.empty()) {
    const std::size_t end = text.find(' ');
    const std::string_view word = text.substr(0, end);
    // The npos test matters: npos + 1 is 0, which would give back the same text and loop without
    // end.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const std::size_t w = display_width(word);
    // The 1 is the space before the word: in a room of 10 at column 6, a word of 3 still fits and
    // one of 4 moves down. A word longer than the room is never split, and column > 0 keeps it
    // from leaving an empty line before it.
    if (column > 0 && column + 1 + w > room) {
      out += '\n';
      out.append(indent, ' ');
      column = 0;
    } else if (column > 0) {
      out += ' ';
      ++column;
    }
    out += word;
    column += w;
  }
}

void append_section(
    std::string& out, std::string_view title, const std::vector<Row>& rows, std::size_t width, const Styles& styles) {
  if (rows.empty()) return;
  std::size_t column = 0;
  for (const Row& row : rows) column = std::max(column, display_width(row.left));
  out += "\n\n";
  append_styled(out, styles.header, std::string(title) + ':', styles);
  // Too narrow for two columns (fewer than 20 left for the help): each help
  // goes under its name, indented, with a blank line between entries.
  constexpr std::size_t next_line_indent = 10;
  // The 4 is the two spaces before the name and the two after it. With a widest name of 30, width
  // 54 keeps two columns and 53 stacks them.
  const bool next_line = width > 0 && column + 4 + 20 > width;
  bool first = true;
  for (const Row& row : rows) {
    if (next_line && !first) out += '\n';
    first = false;
    out += "\n  ";
    out += row.shown.empty() ? row.left : row.shown;
    if (row.help.empty()) continue;
    if (next_line) {
      out += '\n';
      out.append(next_line_indent, ' ');
      append_wrapped(out, row.help, next_line_indent, width);
      continue;
    }
    // Never negative, as `column` is the section's widest `left`. With column 12 and a name of 7,
    // 7 spaces follow, so the help starts after 2 + 7 + 7 = 16 columns, the column + 4 that its
    // continuation lines are indented by.
    out.append(column - display_width(row.left) + 2, ' ');
    append_wrapped(out, row.help, column + 4, width);
  }
}

// An argument's help, then its notes, what it needs and its default.
std::string with_default(const ArgDesc& arg, const CommandDesc* command = nullptr) {
  // Each note below puts a space before itself only when text precedes it, so an argument without
  // help starts directly with its bracket.
  std::string help(arg.help);
  const std::string notes = value_notes(arg);
  if (!notes.empty()) (help += help.empty() ? "" : " ") += notes;
  std::string needed;
  for (const std::string_view id : arg.needs) {
    // Needs are ids, shown here as the user would write them. Without a command there is nothing
    // to look them up in, and an id that matches no argument adds nothing.
    for (const ArgDesc& other : command != nullptr ? command->args : std::span<const ArgDesc>{}) {
      if (other.id == id) (needed += needed.empty() ? "" : ", ") += arg_display(other);
    }
  }
  if (!needed.empty()) ((help += help.empty() ? "[requires: " : " [requires: ") += needed) += ']';
  // What it declares it cannot go with, where its help does not say so, and
  // the groups that allow one of their members.
  std::string conflicts;
  if (command != nullptr) {
    for (const ArgDesc* other : own_conflicts_unstated(*command, arg)) {
      (conflicts += conflicts.empty() ? "" : ", ") += arg_display(*other);
    }
  }
  if (!conflicts.empty()) ((help += help.empty() ? "[conflicts with: " : " [conflicts with: ") += conflicts) += ']';
  for (const ArgGroup& group : command != nullptr ? command->groups : std::span<const ArgGroup>{}) {
    // The members listed below include this argument itself, so each one's help shows the whole
    // group.
    if (group.multiple || std::find(group.members.begin(), group.members.end(), arg.id) == group.members.end())
      continue;
    std::string members;
    for (const std::string_view member : group.members) {
      for (const ArgDesc& other : command->args) {
        if (other.id == member) (members += members.empty() ? "" : ", ") += arg_display(other);
      }
    }
    ((help += help.empty() ? "[" : " [") += group.required ? "exactly one of: " : "at most one of: ") += members;
    help += ']';
  }
  if (const auto value = shown_default(arg); value && !help_states_default(arg)) {
    if (!help.empty()) help += ' ';
    ((help += "[default: ") += *value) +=
        arg.default_from != nullptr ? " (" + std::string(arg.default_about) + ")]" : "]";
  }
  return help;
}

}  // namespace

std::string render_usage(const CommandDesc& command, std::string_view path) {
  return "Usage: " + plain(command_usage(command, path));
}

// Globals are gathered before each step down, so those of the last command named are left out: for
// names {a, b} the result holds the root's and a's, not b's. An unknown name ends the walk and
// keeps what was found. The pointers refer to the descriptions, which must outlive the result.
std::vector<const ArgDesc*> globals_above(const CommandDesc& root, std::span<const std::string> names) {
  std::vector<const ArgDesc*> out;
  const CommandDesc* command = &root;
  for (const std::string& name : names) {
    for (const ArgDesc& arg : command->args) {
      if (arg.global) out.push_back(&arg);
    }
    command = find_subcommand(*command, name);
    if (command == nullptr) break;
  }
  return out;
}

std::string render_help(const CommandDesc& command,
                        std::string_view path,
                        std::size_t width,
                        const Styles& styles,
                        std::span<const ArgDesc* const> globals) {
  std::string out;
  append_wrapped(out, command.help, 0, width);
  out += "\n\n";
  append_usage(out, render_usage(command, path), styles);

  // A name in the left column, styled as a literal.
  const auto literal = [&](std::string_view name) {
    std::string shown;
    append_styled(shown, styles.literal, name, styles);
    return shown;
  };
  std::vector<Row> commands;
  for (const CommandDesc* sub : listed_subcommands(command)) {
    commands.push_back({std::string(sub->name), std::string(sub->help), literal(sub->name)});
  }
  append_section(out, "Commands", commands, width, styles);

  std::vector<Row> arguments;
  for (const ArgDesc* arg : listed_positionals(command)) {
    const std::string usage = plain(arg_usage(*arg));
    // No command is passed, so a positional's row carries no needs, conflicts or group notes.
    arguments.push_back({usage, with_default(*arg), literal(usage)});
  }
  std::vector<Row> options;
  std::vector<const ArgDesc*> listed = listed_options(command);
  // Before the options every command has (help, version), as its own are.
  const auto own_end = std::find_if(
      listed.begin(), listed.end(), [](const ArgDesc* arg) { return arg == &help_option || arg == &version_option; });
  // Help and version are recognised by address. If neither is listed, own_end is the end and the
  // globals come last.
  listed.insert(own_end, globals.begin(), globals.end());
  for (const ArgDesc* arg : listed) {
    // Long names line up whether or not a short name comes first.
    const Form entry = arg_entry(*arg);
    // Four spaces are as wide as "-v, ".
    const std::string indent = arg->short_name == '\0' ? std::string(4, ' ') : std::string();
    // Both forms come from the same entry and take the same indent, so padding measured on the
    // plain one also suits the styled one. Only name pieces are styled.
    options.push_back(
        {indent + plain(entry), with_default(*arg, &command), indent + marked(entry, [&](const Piece& piece) {
                                                                return piece.role == Piece::Role::name
                                                                           ? literal(piece.text)
                                                                           : piece.text;
                                                              })});
  }
  append_section(out, "Arguments", arguments, width, styles);
  append_section(out, "Options", options, width, styles);
  if (!command.examples.empty()) {
    out += "\n\n";
    append_styled(out, styles.header, "Examples:", styles);
    std::string_view lines = command.examples;
    // Example lines are indented but not wrapped. A final newline adds no empty line, since
    // nothing is left after it.
    while (!lines.empty()) {
      const std::size_t end = lines.find('\n');
      ((out += "\n  ") += lines.substr(0, end));
      lines = end == std::string_view::npos ? std::string_view{} : lines.substr(end + 1);
    }
  }
  return out;
}

void append_usage(std::string& out, std::string_view usage, const Styles& styles) {
  constexpr std::string_view heading = "Usage:";
  // Text without the heading is added whole and unstyled.
  if (!usage.starts_with(heading)) {
    out += usage;
    return;
  }
  append_styled(out, styles.header, heading, styles);
  out += usage.substr(heading.size());
}

void append_styled(std::string& out, std::string_view style, std::string_view text, const Styles& styles) {
  // No style means no reset either, so plain output stays free of style sequences.
  if (style.empty()) {
    out += text;
    return;
  }
  ((out += style) += text) += styles.reset;
}

}  // namespace kiv::cmdline
