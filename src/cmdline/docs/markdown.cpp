// The command reference in Markdown: every documented command with its help,
// usage and tables of its subcommands and arguments.
#include <algorithm>

#include "cmdline/docs/common.hpp"
#include "cmdline/docs/reference.hpp"
#include "kiv/cmdline/help.hpp"

namespace kiv {
namespace docs {
namespace {

using cmdline::ArgDesc;
using cmdline::CommandDesc;

bool alphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One line of text; `block_start` when the line starts a block, where a
// heading, a quotation or a list item may begin.
void escape_line(std::string& out, std::string_view line, bool block_start) {
  std::size_t i = 0;
  if (block_start) {
    const std::size_t digits = std::min(line.find_first_not_of("0123456789"), line.size());
    if (digits > 0 && digits < line.size() && (line[digits] == '.' || line[digits] == ')')) {
      (out += line.substr(0, digits)) += '\\';  // "1." or "1)": an ordered list
      i = digits;
    } else if (!line.empty() && std::string_view("#>-+=").find(line[0]) != std::string_view::npos) {
      out += '\\';
    }
  }
  for (; i < line.size(); ++i) {
    const char c = line[i];
    switch (c) {
      case '\\':
      case '`':
      case '*':
      case '~':
      case '<':
      case '[':
      case '|': out += '\\'; break;
      // Between two letters or digits an underscore neither opens nor closes emphasis.
      case '_':
        if (i == 0 || i + 1 == line.size() || !alphanumeric(line[i - 1]) || !alphanumeric(line[i + 1])) out += '\\';
        break;
      case '&':  // an entity: &amp; &#38;
        if (i + 1 < line.size() && (alphanumeric(line[i + 1]) || line[i + 1] == '#')) out += '\\';
        break;
      default: break;
    }
    out += c;
  }
}

// The fence that `text` cannot close: one backtick more than its longest run,
// at least `shortest`.
std::string fence(std::string_view text, std::size_t shortest) {
  std::size_t longest = 0;
  for (std::size_t i = text.find('`'); i != std::string_view::npos; i = text.find('`', i)) {
    const std::size_t end = std::min(text.find_first_not_of('`', i), text.size());
    longest = std::max(longest, end - i);
    i = end;
  }
  return std::string(std::max(longest + 1, shortest), '`');
}

// `text` as a code span in a table cell, where pipes are escaped even in code.
std::string code(std::string_view text) {
  const std::string ticks = fence(text, 1);
  const std::string pad = text.starts_with('`') || text.ends_with('`') ? " " : "";
  std::string out = ticks + pad;
  for (const char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out + pad + ticks;
}

// The anchor GitHub gives a heading: lower case, spaces as hyphens, other
// punctuation dropped.
std::string anchor(std::string_view heading) {
  std::string out;
  for (const char c : heading) {
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (c == ' ') {
      out += '-';
    } else if (alphanumeric(c) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
      out += c;
    }
  }
  return out;
}

std::string markdown_form(const cmdline::Form& form) { return code(cmdline::plain(form)); }

constexpr Markup markdown_markup{markdown_inline, markdown_form};

void append_command(std::string& out, const Documented& page) {
  const CommandDesc& command = *page.command;
  const std::string usage = cmdline::render_usage(command, page.path);
  const std::string usage_fence = fence(usage, 3);
  out += "\n## " + markdown_inline(page.path) + "\n\n" + markdown_paragraph(command.help) + "\n\n" + usage_fence +
         "text\n" + usage + '\n' + usage_fence + '\n';
  if (command.has_subcommands()) {
    out += "\n| Command | Description |\n|---|---|\n";
    for (const CommandDesc* sub : cmdline::listed_subcommands(command)) {
      if (sub == &cmdline::help_subcommand) continue;
      out += "| [" + code(sub->name) + "](#" + anchor(page.path + ' ' + std::string(sub->name)) + ") | " +
             markdown_inline(cmdline::first_sentence(sub->help)) + " |\n";
    }
  }
  if (!command.examples.empty()) {
    const std::string examples_fence = fence(command.examples, 3);
    out += "\nExamples:\n\n" + examples_fence + "sh\n" + std::string(command.examples) + '\n' + examples_fence + '\n';
  }
  if (command.args.empty()) return;
  out += "\n| Argument | Value | Description |\n|---|---|---|\n";
  for (const ArgDesc& arg : command.args) {
    if (arg.hidden) continue;
    out += "| " + code(cmdline::plain(cmdline::arg_entry(arg))) + " | " + std::string(kind_name(arg)) + " | " +
           argument_text(command, arg, markdown_markup) + " |\n";
  }
}

}  // namespace

std::string markdown_inline(std::string_view text) {
  std::string line(text);
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::string out;
  escape_line(out, line, false);
  return out;
}

std::string markdown_paragraph(std::string_view text) {
  std::string out;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (start > 0) out += '\n';
    escape_line(out, text.substr(start, end - start), true);
    start = end + 1;
  }
  return out;
}

}  // namespace docs

namespace cmdline {

std::string markdown_reference(const CommandDesc& root, std::string_view generated_by) {
  std::string out = "# The " + docs::markdown_inline(root.name) + " command line\n\n";
  out += "Version " + docs::markdown_inline(root.version) + ". Generated from the command tree";
  if (!generated_by.empty()) (out += " by ") += generated_by;
  out += "; edit the grammar, not this file.\n";
  for (const docs::Documented& page : docs::documented_commands(root)) docs::append_command(out, page);
  return out;
}

}  // namespace cmdline
}  // namespace kiv
