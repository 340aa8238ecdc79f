// The manual pages, man(7): one for each documented command.
#include <algorithm>
#include <cstdio>

#include "cmdline/docs/common.hpp"
#include "cmdline/docs/reference.hpp"
#include "kiv/cmdline/detail/text/utf8.hpp"

namespace kiv {
namespace docs {
namespace {

using cmdline::ArgDesc;
using cmdline::CommandDesc;
using cmdline::Form;
using cmdline::Piece;

constexpr std::size_t max_line = 80;  // what mandoc -Tlint accepts

// A word typed as it reads: an option, a path, an identifier, a placeholder.
bool typed_word(std::string_view word) {
  // Opening brackets and quotes are skipped first, so "(--json" counts as the option it holds; a
  // word of nothing else is not typed.
  const std::size_t first = word.find_first_not_of("(\"'[");
  if (first == std::string_view::npos) return false;
  word.remove_prefix(first);
  // A lone "-" is left as prose, being a dash more often than an option. A hyphen further in does
  // not count either: "well-known" is prose, "max_line" is typed for its underscore.
  if (word.size() > 1 && word[0] == '-') return true;
  return word.find_first_of("/_$={}<>@\\`") != std::string_view::npos;
}

// Characters for roff: backslashes and characters outside ASCII escaped,
// and hyphens as \- when `typed`.
std::string escape(std::string_view text, bool typed) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      const char c = text[i++];
      if (c == '\\') {
        // \e prints a backslash; a bare one would start an escape and swallow the characters after
        // it.
        out += "\\e";
      } else if (c == '-' && typed) {
        // A plain hyphen may be set as a typographic one, which does not work when an option is
        // copied from the page into a shell; \- stands for the minus as typed.
        out += "\\-";
      } else {
        out += c;
      }
      continue;
    }
    const cmdline::detail::text::Decoded d = cmdline::detail::text::decode_utf8(text, i);
    i += d.size;
    switch (d.code_point) {
      case U'\u2192': out += "\\(->"; break;
      case U'\u2014': out += "\\(em"; break;
      case U'\u2013': out += "\\(en"; break;
      default: {
        char buffer[16];
        // U+00E9 becomes \[u00E9], with at least four digits. The longest code point, U+10FFFF,
        // takes 10 characters and the closing null, well within the buffer.
        std::snprintf(buffer, sizeof buffer, "\\[u%04X]", static_cast<unsigned>(d.code_point));
        out += buffer;
      }
    }
  }
  return out;
}

// Each space-separated word of `text`, escaped; one that `typed(word)` says
// is typed as it reads gets \% before it (neither hyphenated nor broken at
// its hyphens; \% inside a word would mark a place to hyphenate it).
template <class Typed>
std::string roff_words(std::string_view text, const Typed& typed) {
  std::string out;
  // `<=` lets a last empty word through, so a space at the end of `text` is kept: "a " is the
  // words "a" and "". After the last word `start` is one past the size, which ends the loop.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string_view word = text.substr(start, end - start);
    if (start > 0) out += ' ';
    const bool is_typed = !word.empty() && typed(word);
    if (is_typed) out += "\\%";
    out += escape(word, is_typed);
    start = end + 1;
  }
  return out;
}

// Names in bold, placeholders in italics, marks as they are; every word is
// typed as it reads.
std::string roff_form(const Form& form) {
  // The text of a piece is escaped before the font changes are put around it; the other way round
  // their backslashes would be escaped and printed.
  const std::string marked = cmdline::marked(form, [](const Piece& piece) {
    std::string text = escape(piece.text, true);
    switch (piece.role) {
      case Piece::Role::name: return "\\fB" + text + "\\fR";
      case Piece::Role::value: return "\\fI" + text + "\\fR";
      case Piece::Role::mark: break;
    }
    return text;
  });
  std::string out;
  // Runs over the joined string because a word may be made of several pieces and a piece may hold
  // several words. The mark lands before the font change that opens a word, as in \%\fB\-\-out\fR.
  for (std::size_t i = 0; i < marked.size(); ++i) {
    if (marked[i] != ' ' && (i == 0 || marked[i - 1] == ' ')) out += "\\%";
    out += marked[i];
  }
  return out;
}

constexpr Markup roff_markup{roff_text, roff_form};

// `all` must be the whole list with the root first: the program's name and version come from its
// front, and the command above this page is searched for in it.
std::string man_page(const Documented& page,
                     const std::vector<Documented>& all,
                     std::string_view date,
                     std::string_view generated_by) {
  const CommandDesc& command = *page.command;
  const std::string name = page_name(page.path);
  std::string upper = name;
  // Changes ASCII letters alone, so the title does not depend on the locale.
  for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  const std::string program(all.front().command->name);
  std::string out = ".\\\" Generated from " + program + "'s command tree";
  if (!generated_by.empty()) (out += " by ") += generated_by;
  out += "; edit the grammar, not this page.\n";
  // The program and its version are quoted to count as one argument of .TH. The date is not, so it
  // has to be a single word, or the arguments after it would shift.
  out += ".TH " + escape(upper, true) + " 1 " + std::string(date) + " \"" + program + " " +
         std::string(all.front().command->version) + "\" \"User Commands\"\n";
  // The name, \- and a short description on this section's line are the form that whatis and
  // apropos index.
  out += ".SH NAME\n" + roff_lines(roff_name(name) + " \\- " + roff_text(cmdline::first_sentence(command.help)));
  out += ".SH SYNOPSIS\n" + roff_lines(roff_form(cmdline::command_usage(command, page.path)));
  if (const std::string_view more = cmdline::after_first_sentence(command.help); !more.empty()) {
    out += ".SH DESCRIPTION\n" + roff_lines(roff_text(more));
  }

  if (const auto positionals = cmdline::listed_positionals(command); !positionals.empty()) {
    out += ".SH ARGUMENTS\n";
    for (const ArgDesc* arg : positionals) {
      out += ".TP\n" + roff_form(cmdline::arg_usage(*arg)) + '\n';
      out += roff_lines(argument_text(command, *arg, roff_markup));
    }
  }
  out += ".SH OPTIONS\n";
  for (const ArgDesc* arg : cmdline::listed_options(command)) {
    out += ".TP\n" + roff_form(cmdline::arg_entry(*arg)) + '\n';
    const std::string text = argument_text(command, *arg, roff_markup);
    // An option with no help and nothing to add would have an empty entry. The positionals above
    // need no such fallback, as argument_text gives them at least "Required" or "Optional".
    out += roff_lines(text.empty() ? roff_text(without_help(*arg)) : text);
  }

  std::vector<std::string> see_also;
  if (command.has_subcommands()) {
    out += ".SH SUBCOMMANDS\n";
    for (const CommandDesc* sub : cmdline::listed_subcommands(command)) {
      // The built-in help command has no page of its own, so its usage and help are given in full
      // here and it stays out of SEE ALSO.
      if (sub == &cmdline::help_subcommand) {
        out += ".TP\n" + roff_form(cmdline::command_usage(*sub, page.path + " help")) + '\n';
        out += roff_lines(roff_text(sub->help));
        continue;
      }
      // Must equal what page_name makes of the subcommand's path, or the reference would name a
      // page that does not exist.
      const std::string sub_name = name + '-' + std::string(sub->name);
      out +=
          ".TP\n\\fB" + roff_name(sub_name) + "\\fR(1)\n" + roff_lines(roff_text(cmdline::first_sentence(sub->help)));
      see_also.push_back(sub_name);
    }
  }
  std::string environment;
  for (const ArgDesc& arg : command.args) {
    if (arg.env.empty() || arg.hidden) continue;
    environment += ".TP\n" + roff_form({{Piece::Role::name, std::string(arg.env)}}) + '\n';
    environment += roff_lines("The value of " + roff_form(cmdline::arg_mention(arg)) + " when it is not given.");
  }
  if (!environment.empty()) out += ".SH ENVIRONMENT\n" + environment;
  if (!command.examples.empty()) {
    out += ".SH EXAMPLES\n";
    std::string_view lines = command.examples;
    while (!lines.empty()) {
      const std::size_t end = lines.find('\n');
      // The first example is the one still at the start of the text; those after it are set off by
      // a paragraph.
      if (lines.data() != command.examples.data()) out += ".PP\n";
      out += ".EX\n" + escape(lines.substr(0, end), true) + "\n.EE\n";
      lines = end == std::string_view::npos ? std::string_view{} : lines.substr(end + 1);
    }
  }
  // The command above this one.
  for (const Documented& other : all) {
    // For "kiv live start", "kiv" fails because a space follows after "live", and "kiv live" fits
    // because none follows after "start". The space added to the prefix keeps "kiv li" from
    // matching. The parent goes in front of the subcommands gathered above.
    if (page.path.starts_with(other.path + ' ') && page.path.find(' ', other.path.size() + 1) == std::string::npos) {
      see_also.insert(see_also.begin(), page_name(other.path));
    }
  }
  if (!see_also.empty()) {
    out += ".SH SEE ALSO\n";
    for (std::size_t i = 0; i < see_also.size(); ++i) {
      out += "\\fB" + roff_name(see_also[i]) + "\\fR(1)" + (i + 1 < see_also.size() ? ",\n" : "\n");
    }
  }
  out += ".SH VERSION\n" + std::string(all.front().command->version) + "\n";
  return out;
}

}  // namespace

std::string roff_text(std::string_view text) { return roff_words(text, typed_word); }

// Takes each word as typed whatever it looks like: typed_word would see "kiv-live-start" as prose
// and leave its hyphens plain.
std::string roff_name(std::string_view text) {
  return roff_words(text, [](std::string_view) { return true; });
}

// Takes roff that is already escaped and breaks it at spaces, where a line end counts as a space
// in filled text. Runs of spaces shrink to one, and a word longer than max_line gets a line that
// is too long, as it cannot be split.
std::string roff_lines(std::string_view roff) {
  std::string out;
  std::string line;
  const auto end_line = [&] {
    if (!line.empty()) (out += line) += '\n';
    line.clear();
  };
  for (std::size_t start = 0; start < roff.size();) {
    const std::size_t end = std::min(roff.find(' ', start), roff.size());
    const std::string_view word = roff.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    // The 1 is the space between: a line of 74 and a word of 5 make 80 and fit, while a word of 6
    // starts a new line.
    if (!line.empty() && line.size() + 1 + word.size() > max_line) end_line();
    if (!line.empty()) {
      // Whether a word opens a line is known only here, after the break, so a leading dot or quote
      // cannot be guarded any earlier.
      line += ' ';
    } else if (word.starts_with('.') || word.starts_with('\'')) {
      line += "\\&";  // not a request
    }
    line += word;
    if (word.ends_with('.')) end_line();  // one sentence to a line
  }
  end_line();
  return out;
}

}  // namespace docs

namespace cmdline {

// The same list goes to each page, which needs the root and its own parent from it. The ".1" has
// to agree with the section that man_page writes in .TH and in its references.
std::vector<Page> man_pages(const CommandDesc& root, std::string_view date, std::string_view generated_by) {
  const std::vector<docs::Documented> documented = docs::documented_commands(root);
  std::vector<Page> pages;
  pages.reserve(documented.size());
  for (const docs::Documented& page : documented) {
    pages.push_back({docs::page_name(page.path) + ".1", docs::man_page(page, documented, date, generated_by)});
  }
  return pages;
}

}  // namespace cmdline
}  // namespace kiv
