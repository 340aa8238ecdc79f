/*
 * Renders a command tree as roff manual pages and as one Markdown reference. Both entry points
 * first flatten the tree with collect, parents before children and without hidden branches, then
 * render each entry from its command and its full path. argument_text words the arguments for both
 * formats, so a change there shows in both. Help texts and names pass through roff_escape on their
 * way into a page, and table texts through cell. Everything is built in strings and returned;
 * writing files is left to the caller.
 */
#include "reference.hpp"

#include <algorithm>
#include <cstdio>

#include "kiv/cli/engine/help.hpp"
#include "kiv/cli/text/utf8.hpp"

namespace kiv::docs {
namespace {

using cmdline::ArgDesc;
using cmdline::CommandDesc;
using cmdline::ValueKind;

// Borrows the command from the tree passed in, so an entry is valid only as long as that tree.
struct Visible {
  const CommandDesc* command;
  std::string path;  // "kiv live start"
};

// Depth first, so a parent precedes its children: "kiv", "kiv live", "kiv live start". A hidden
// command cuts off its whole branch, even subcommands that are not hidden themselves. The flag of
// the starting command is not looked at.
void collect(const CommandDesc& command, const std::string& path, std::vector<Visible>& out) {
  out.push_back({&command, path});
  for (const CommandDesc& sub : command.subcommands) {
    if (!sub.hidden) collect(sub, path + ' ' + std::string(sub.name), out);
  }
}

// Goes down through visible commands only and stops at a hidden one, so a hidden branch is listed
// once, by its topmost command. An empty starting path leaves the root's name out.
void collect_hidden(const CommandDesc& command, const std::string& path, std::vector<std::string>& out) {
  for (const CommandDesc& sub : command.subcommands) {
    const std::string below = path.empty() ? std::string(sub.name) : path + ' ' + std::string(sub.name);
    if (sub.hidden) {
      out.push_back(below);
    } else {
      collect_hidden(sub, below, out);
    }
  }
}

// "kiv live start" becomes "kiv-live-start". File names, titles, SEE ALSO entries and Markdown
// anchors all depend on this same form.
std::string page_name(std::string_view path) {
  std::string name(path);
  for (char& c : name) c = c == ' ' ? '-' : c;
  return name;
}

// Without a default label, compilers can warn here when a new ValueKind has no name yet.
std::string kind_name(const ArgDesc& arg) {
  switch (arg.kind) {
    case ValueKind::Flag: return "flag";
    case ValueKind::Text: return "text";
    case ValueKind::Path: return "path";
    case ValueKind::U64: return "integer, 0 to 18446744073709551615";
    case ValueKind::U32: return "integer, 0 to 4294967295";
  }
  return {};
}

// Conflicts are stored as ids, which users never type; each is looked up among the same command's
// arguments and shown in its typed form.
std::string conflict_names(const CommandDesc& command, const ArgDesc& arg) {
  std::string out;
  for (const std::string_view id : arg.conflicts) {
    for (const ArgDesc& other : command.args) {
      if (other.id != id) continue;
      if (!out.empty()) out += ", ";
      out += other.positional() ? cmdline::positional_usage(other) : "--" + std::string(other.long_name);
    }
  }
  return out;
}

// Text lines, one sentence to a line, as roff likes them.
void roff_line(std::string& out, std::string_view text) {
  // The period stays with its sentence and the space is dropped. Splitting before escaping
  // matters: each piece starts a new output line, and roff_escape protects a leading period only
  // at the start of what it is given.
  for (std::size_t end = text.find(". "); end != std::string_view::npos; end = text.find(". ")) {
    (out += roff_escape(text.substr(0, end + 1))) += '\n';
    text = text.substr(end + 2);
  }
  (out += roff_escape(text)) += '\n';
}

// "\fB\-\-timeout\fR \fITIMEOUT\fR"
std::string roff_option(const ArgDesc& arg) {
  std::string out;
  // A short name of '\0' means the option has none.
  if (arg.short_name != '\0') out += "\\fB\\-" + std::string(1, arg.short_name) + "\\fR, ";
  out += "\\fB\\-\\-" + roff_escape(arg.long_name, true) + "\\fR";
  if (arg.kind != ValueKind::Flag) out += " \\fI" + roff_escape(arg.value_name, true) + "\\fR";
  return out;
}

// The help of an argument with what the grammar adds: its default and conflicts.
std::string argument_text(const CommandDesc& command, const ArgDesc& arg) {
  std::string out(arg.help);
  // Joins the parts whether or not the previous one ends in a period: "Seconds to wait" with a
  // default of 30 becomes "Seconds to wait. Default: 30", and the last step adds the final period.
  const auto sentence = [&](const std::string& text) {
    if (!out.empty()) out += out.ends_with('.') ? " " : ". ";
    out += text;
  };
  if (arg.positional())
    sentence(std::string(arg.required ? "Required" : "Optional") + (arg.list ? ", one or more words" : ""));
  if (arg.has_default) sentence("Default: " + std::string(arg.default_value));
  if (!arg.conflicts.empty()) sentence("Cannot be used with " + conflict_names(command, arg));
  if (!out.empty() && !out.ends_with('.') && !out.ends_with(')')) out += '.';
  return out;
}

std::string man_page(const Visible& page,
                     const std::vector<Visible>& all,
                     std::string_view date,
                     std::string_view version) {
  const CommandDesc& command = *page.command;
  const std::string name = page_name(page.path);
  std::string upper = name;
  // Changes ASCII letters only, so the result does not depend on the locale.
  for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  std::string out = ".\\\" Generated from kiv's command tree by kiv-docs; edit the grammar, not this page.\n";
  // The date is not quoted, so it must be a single word; a space in it would shift the .TH
  // arguments after it.
  out += ".TH " + roff_escape(upper, true) + " 1 " + std::string(date) + " \"kiv " + std::string(version) +
         "\" \"User Commands\"\n";
  out += ".SH NAME\n" + roff_escape(name, true) + " \\- " + roff_escape(cmdline::first_sentence(command.help)) + "\n";

  // SYNOPSIS: the usage line, names in bold and placeholders in italics.
  out += ".SH SYNOPSIS\n\\fB" + roff_escape(page.path, true) + "\\fR";
  if (std::any_of(command.args.begin(), command.args.end(), [](const ArgDesc& a) { return !a.positional(); })) {
    out += " [\\fIOPTIONS\\fR]";
  }
  for (const ArgDesc& arg : command.args) {
    if (!arg.positional()) continue;
    out += arg.required ? " <\\fI" : " [\\fI";
    out += roff_escape(arg.value_name, true);
    out += arg.required ? "\\fR>" : "\\fR]";
    if (arg.list) out += "...";
  }
  if (command.has_subcommands()) out += " <\\fICOMMAND\\fR>";
  out += "\n.SH DESCRIPTION\n";
  roff_line(out, command.help);

  std::vector<const ArgDesc*> positionals;
  for (const ArgDesc& arg : command.args) {
    if (arg.positional()) positionals.push_back(&arg);
  }
  if (!positionals.empty()) {
    out += ".SH ARGUMENTS\n";
    for (const ArgDesc* arg : positionals) {
      out += ".TP\n\\fI" + roff_escape(cmdline::positional_usage(*arg), true) + "\\fR\n";
      roff_line(out, argument_text(command, *arg));
    }
  }
  // Unlike ARGUMENTS, this section is unconditional, because --help is listed for each command.
  out += ".SH OPTIONS\n";
  for (const ArgDesc& arg : command.args) {
    if (arg.positional()) continue;
    out += ".TP\n" + roff_option(arg) + "\n";
    const std::string text = argument_text(command, arg);
    // An option with no help, default or conflicts would leave its entry blank, so its kind of
    // value stands in.
    roff_line(out, text.empty() ? kind_name(arg) : text);
  }
  out += ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nPrint help.\n";
  if (!command.version.empty()) out += ".TP\n\\fB\\-V\\fR, \\fB\\-\\-version\\fR\nPrint version.\n";

  std::vector<std::string> see_also;
  if (command.has_subcommands()) {
    out += ".SH SUBCOMMANDS\n";
    for (const CommandDesc& sub : command.subcommands) {
      if (sub.hidden) continue;
      const std::string sub_name = name + '-' + std::string(sub.name);
      out += ".TP\n\\fB" + roff_escape(sub_name, true) + "\\fR(1)\n";
      roff_line(out, cmdline::first_sentence(sub.help));
      see_also.push_back(sub_name);
    }
    // The help subcommand is described from its own descriptor and gets no SEE ALSO entry.
    out += ".TP\n\\fB" + roff_escape(page.path, true) + " help\\fR [\\fICOMMAND\\fR]...\n";
    roff_line(out, cmdline::help_subcommand.help);
  }
  // The command above this one.
  for (const Visible& other : all) {
    // The parent is the path that leaves exactly one word. For "kiv live start", "kiv" is a prefix
    // but another space follows "live", so it is rejected; "kiv live" leaves only "start" and
    // matches. The added space keeps a command from matching a sibling whose name merely begins
    // the same.
    if (page.path.starts_with(other.path + ' ') && page.path.find(' ', other.path.size() + 1) == std::string::npos) {
      see_also.insert(see_also.begin(), page_name(other.path));
    }
  }
  if (!see_also.empty()) {
    out += ".SH SEE ALSO\n";
    for (std::size_t i = 0; i < see_also.size(); ++i) {
      out += "\\fB" + roff_escape(see_also[i], true) + "\\fR(1)" + (i + 1 < see_also.size() ? ",\n" : "\n");
    }
  }
  out += ".SH VERSION\n" + std::string(version) + "\n";
  return out;
}

// A table cell: pipes escaped, no line breaks.
std::string cell(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // GitHub's tables split a row at a bare pipe even inside a code span, so names in backticks
    // need this too.
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// With `literal`, hyphens become \-, which keeps names such as --json copyable and searchable as
// typed: "\-\-json". Without it they remain ordinary hyphens, for prose.
std::string roff_escape(std::string_view text, bool literal) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      const char c = text[i++];
      // roff takes a line that starts with a period or apostrophe as a request and would swallow
      // it. The zero-width \& in front prevents that: ".netrc" becomes "\&.netrc".
      if ((c == '.' || c == '\'') && (out.empty() || out.back() == '\n')) out += "\\&";
      if (c == '\\') {
        out += "\\e";
      } else if (c == '-' && literal) {
        out += "\\-";
      } else {
        out += c;
      }
      continue;
    }
    const cmdline::text::Decoded d = cmdline::text::decode_utf8(text, i);
    i += d.size;
    switch (d.code_point) {
      case U'\u2192': out += "\\(->"; break;
      case U'\u2014': out += "\\(em"; break;
      case U'\u2013': out += "\\(en"; break;
      default: {
        char buffer[16];
        // At least four uppercase hex digits, as groff expects: U+00E9 gives \[u00E9]. Even eight
        // digits need only 13 bytes with the terminator, so the buffer suffices.
        std::snprintf(buffer, sizeof buffer, "\\[u%04X]", static_cast<unsigned>(d.code_point));
        out += buffer;
      }
    }
  }
  return out;
}

std::vector<Page> man_pages(const CommandDesc& root, std::string_view date) {
  std::vector<Visible> visible;
  // The full list has to exist before the first page is rendered, since each page searches it for
  // its parent.
  collect(root, std::string(root.name), visible);
  std::vector<Page> pages;
  pages.reserve(visible.size());
  for (const Visible& page : visible) {
    pages.push_back({page_name(page.path) + ".1", man_page(page, visible, date, root.version)});
  }
  return pages;
}

std::string markdown_reference(const CommandDesc& root) {
  std::vector<Visible> visible;
  collect(root, std::string(root.name), visible);
  std::string out = "# The " + std::string(root.name) + " command line\n\n";
  out += "Version " + std::string(root.version) +
         ". Generated from the command tree by `kiv-docs` (`make docs`); edit the grammar, not this file.\n";
  for (const Visible& page : visible) {
    const CommandDesc& command = *page.command;
    out += "\n## " + page.path + "\n\n" + std::string(command.help) + "\n\n```text\n" +
           cmdline::render_usage(command, page.path) + "\n```\n";
    if (command.has_subcommands()) {
      out += "\n| Command | Description |\n|---|---|\n";
      for (const CommandDesc& sub : command.subcommands) {
        if (sub.hidden) continue;
        // The link target must equal the anchor GitHub derives from the "## " heading of that
        // command, with hyphens for spaces. The heading exists because collect skips the same
        // hidden commands as this loop.
        out += "| [`" + std::string(sub.name) + "`](#" + page_name(page.path + ' ' + std::string(sub.name)) + ") | " +
               cell(cmdline::first_sentence(sub.help)) + " |\n";
      }
    }
    // Ends the section of a command without arguments; anything added after the table below would
    // be skipped for it as well.
    if (command.args.empty()) continue;
    out += "\n| Argument | Value | Description |\n|---|---|---|\n";
    for (const ArgDesc& arg : command.args) {
      std::string name = arg.positional() ? cmdline::positional_usage(arg) : cmdline::arg_display(arg);
      if (!arg.positional() && arg.short_name != '\0') name.insert(0, std::string{'-', arg.short_name, ',', ' '});
      out += "| `" + cell(name) + "` | " + kind_name(arg) + " | " + cell(argument_text(command, arg)) + " |\n";
    }
  }
  std::vector<std::string> hidden;
  collect_hidden(root, "", hidden);
  if (!hidden.empty()) {
    out +=
        "\n## Hidden commands\n\nFor maintainers: these commands parse like any other but appear in no help, "
        "completion or manual page:";
    for (std::size_t i = 0; i < hidden.size(); ++i) out += (i == 0 ? " `" : ", `") + hidden[i] + '`';
    out += ".\n";
  }
  return out;
}

}  // namespace kiv::docs
