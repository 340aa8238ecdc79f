/*
 * Renders help texts and usage lines as strings. render_help lays out a command's description, its
 * usage line and the Commands, Arguments and Options sections; append_section measures the plain
 * left column and append_wrapped breaks the help text to the width. Style sequences are added
 * through append_styled and kept out of the column measuring. The small display functions also
 * give the names quoted in the matcher's messages, and first_sentence the short text shown with
 * completions.
 */
#include "kiv/cli/engine/help.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "kiv/cli/text/utf8.hpp"

namespace kiv::cmdline {
namespace {

constexpr std::array<ArgDesc, 1> help_args{{{
    .id = "command",
    .value_name = "COMMAND",
    .index = 1,
    .list = true,
    .help = "Print help for the subcommand(s)",
}}};

struct Row {
  std::string left;  // as measured
  std::string help;
  std::string shown{};  // the left column styled, when it differs
};

// Counts code points: bytes of the form 10xxxxxx continue a character and add nothing, so a
// two-byte letter is one column.
std::size_t display_width(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// Appends `text` wrapped to `width` columns, continuation lines indented by `indent`.
void append_wrapped(std::string& out, std::string_view text, std::size_t indent, std::size_t width) {
  // Width 0 turns wrapping off, as does room for fewer than 10 columns: with indent 10, width 19
  // leaves the text whole and width 20 wraps it.
  if (width == 0 || indent + 10 > width) {
    out += text;
    return;
  }
  const std::size_t room = width - indent;
  std::size_t column = 0;
  while (!text.empty()) {
    const std::size_t end = text.find(' ');
    const std::string_view word = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const std::size_t w = display_width(word);
    // The 1 is the joining space: in 10 columns, "hello world" needs 5 + 1 + 5 = 11 and breaks. A
    // word wider than the room still goes out whole, since no break is made at column 0.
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
  // The 4 is the two-space indent plus the two-space gap. A column of 30 at width 50 needs 54 and
  // switches; width 0 never does.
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
    // Padding is computed from the plain text because style sequences take no columns. With column
    // 12 and a 6-wide name, 8 spaces put the help at 2 + 6 + 8 = 16, which is column + 4.
    out.append(column - display_width(row.left) + 2, ' ');
    append_wrapped(out, row.help, column + 4, width);
  }
}

std::string with_default(const ArgDesc& arg) {
  std::string help(arg.help);
  // The flag is tested, not the text, so an empty default still shows.
  if (arg.has_default) {
    if (!help.empty()) help += ' ';
    help += "[default: ";
    help += arg.default_value;
    help += ']';
  }
  return help;
}

}  // namespace

constinit const CommandDesc help_subcommand{
    .name = "help",
    .help = "Print this message or the help of the given subcommand(s)",
    .args = help_args,
};

std::string_view first_sentence(std::string_view help) {
  // A period inside parentheses ends no sentence.
  std::size_t depth = 0;
  // Testing i + 1 keeps help[i + 1] in range and an empty text out of the loop. "Print it (e.g.
  // all). Then stop." gives "Print it (e.g. all)".
  for (std::size_t i = 0; i + 1 < help.size(); ++i) {
    if (help[i] == '(') ++depth;
    if (help[i] == ')' && depth > 0) --depth;
    if (help[i] == '.' && help[i + 1] == ' ' && depth == 0) return help.substr(0, i);
  }
  return help.ends_with('.') ? help.substr(0, help.size() - 1) : help;
}

std::string positional_usage(const ArgDesc& arg) {
  std::string out = arg.required ? "<" : "[";
  out += arg.value_name;
  out += arg.required ? ">" : "]";
  if (arg.list) out += "...";
  return out;
}

// Uses angle brackets even for an optional positional, unlike positional_usage, which shows square
// ones.
std::string arg_display(const ArgDesc& arg) {
  std::string out;
  if (arg.positional()) {
    out = '<' + std::string(arg.value_name) + '>';
    if (arg.list) out += "...";
    return out;
  }
  out = "--" + std::string(arg.long_name);
  if (arg.kind != ValueKind::Flag) out += " <" + std::string(arg.value_name) + '>';
  return out;
}

std::string render_usage(const CommandDesc& command, std::string_view path) {
  std::string out = "Usage: ";
  out += path;
  // Only the command's own options count; --help and --version alone do not bring [OPTIONS].
  if (std::any_of(command.args.begin(), command.args.end(), [](const ArgDesc& a) { return !a.positional(); })) {
    out += " [OPTIONS]";
  }
  for (const ArgDesc& arg : command.args) {
    if (arg.positional()) (out += ' ') += positional_usage(arg);
  }
  if (command.has_subcommands()) out += " <COMMAND>";
  return out;
}

std::string render_help(const CommandDesc& command, std::string_view path, std::size_t width, const Styles& styles) {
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
  for (const CommandDesc& sub : command.subcommands) {
    if (!sub.hidden) commands.push_back({std::string(sub.name), std::string(sub.help), literal(sub.name)});
  }
  if (command.has_subcommands()) {
    commands.push_back(
        {std::string(help_subcommand.name), std::string(help_subcommand.help), literal(help_subcommand.name)});
  }
  append_section(out, "Commands", commands, width, styles);

  std::vector<Row> arguments;
  std::vector<Row> options;
  for (const ArgDesc& arg : command.args) {
    if (arg.positional()) {
      arguments.push_back({positional_usage(arg), with_default(arg), literal(positional_usage(arg))});
    } else {
      const std::string short_form = arg.short_name != '\0' ? std::string{'-', arg.short_name} : std::string();
      const std::string long_form = "--" + std::string(arg.long_name);
      const std::string value = arg.kind != ValueKind::Flag ? " <" + std::string(arg.value_name) + '>' : "";
      // Four spaces stand in for "-x, ", so long names line up. left and shown must differ in
      // styling only, or the help column shifts.
      std::string left = short_form.empty() ? std::string(4, ' ') : short_form + ", ";
      std::string shown = short_form.empty() ? std::string(4, ' ') : literal(short_form) + ", ";
      left += long_form + value;
      shown += literal(long_form) + value;
      options.push_back({std::move(left), with_default(arg), std::move(shown)});
    }
  }
  options.push_back({"-h, --help", "Print help", literal("-h") + ", " + literal("--help")});
  if (!command.version.empty()) {
    options.push_back({"-V, --version", "Print version", literal("-V") + ", " + literal("--version")});
  }
  append_section(out, "Arguments", arguments, width, styles);
  append_section(out, "Options", options, width, styles);
  return out;
}

void append_usage(std::string& out, std::string_view usage, const Styles& styles) {
  constexpr std::string_view heading = "Usage:";
  if (!usage.starts_with(heading)) {
    out += usage;
    return;
  }
  append_styled(out, styles.header, heading, styles);
  out += usage.substr(heading.size());
}

void append_styled(std::string& out, std::string_view style, std::string_view text, const Styles& styles) {
  // No style means no reset either, so unstyled output is the bare text.
  if (style.empty()) {
    out += text;
    return;
  }
  ((out += style) += text) += styles.reset;
}

}  // namespace kiv::cmdline
