// The generated documents read as the grammar says: roff escaping for the
// manual pages, and the command reference through a real CommonMark renderer
// (cmark-gfm, where installed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdline/docs/reference.hpp"
#include "kiv/cli/root.hpp"
#include "kiv/cmdline/display.hpp"

namespace {

using kiv::cmdline::ArgDesc;
using kiv::cmdline::CommandDesc;

// The escape mark goes on words that look typed (options, paths, placeholders, variables). Prose
// such as fire-and-forget keeps its bare hyphens. An arrow or dash becomes a named roff character,
// while é is written by its code point, u00E9.
TEST(Roff, EscapesWhatRoffWouldReadAsMarkup) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"plain text", "plain text"},
      {"in C:\\dir", "in \\%C:\\edir"},
      {"fire-and-forget", "fire-and-forget"},
      {"Source \u2192 target \u2014 done", "Source \\(-> target \\(em done"},
      {"caf\u00e9", "caf\\[u00E9]"},
      // typed words: neither hyphenated nor broken, hyphens as typed
      {"Use --all, or -m", "Use \\%\\-\\-all, or \\%\\-m"},
      {"in psyches/tracked/.", "in \\%psyches/tracked/."},
      {"(self_id, $KIV <name>)", "\\%(self_id, \\%$KIV \\%<name>)"},
  };
  for (const auto& [text, roff] : rows) EXPECT_EQ(kiv::docs::roff_text(text), roff) << text;
  // A name is treated as typed throughout: even the plain word kiv gets the mark that roff_text
  // leaves off plain words.
  EXPECT_EQ(kiv::docs::roff_name("kiv live-start"), "\\%kiv \\%live\\-start");
}

// Roff takes a line that begins with a period or an apostrophe as a request. Since each sentence
// starts a new line, 'Two' and .four land there and need the zero-width \& in front.
TEST(Roff, LinesAreShortAndNeverRequests) {
  EXPECT_EQ(kiv::docs::roff_lines("One. 'Two' three. .four"), "One.\n\\&'Two' three.\n\\&.four\n");
  // 50 + 1 + 29 characters fill the first line to exactly 80. The space at index 80 becomes the
  // line break, so the second line starts at index 81.
  const std::string long_text(std::string(50, 'a') + ' ' + std::string(29, 'b') + ' ' + std::string(30, 'c'));
  EXPECT_EQ(kiv::docs::roff_lines(long_text), long_text.substr(0, 80) + '\n' + long_text.substr(81) + '\n');
}

#ifndef _WIN32
#include <unistd.h>

// `markdown` as cmark-gfm renders it to plain text, or nothing without cmark-gfm.
std::optional<std::string> render_markdown(const std::string& markdown) {
  // A missing renderer gives nullopt, which lets the callers skip instead of fail.
  if (std::system("command -v cmark-gfm >/dev/null 2>&1") != 0) return std::nullopt;
  // The process id keeps test processes that run at the same time from overwriting each other's
  // file.
  const std::string path = testing::TempDir() + "kiv_markdown_" + std::to_string(::getpid()) + ".md";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // renderer opens it.
  std::ofstream(path, std::ios::binary) << markdown;
  // Strikethrough and autolink are switched on so that unescaped tildes and bare addresses would
  // change the output and be noticed.
  FILE* pipe = ::popen(("cmark-gfm -e table -e strikethrough -e autolink -t plaintext '" + path + "'").c_str(), "r");
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // pclose waits for the renderer to end, so the file is removed only once nothing reads it.
  const int status = ::pclose(pipe);
  std::remove(path.c_str());
  EXPECT_EQ(status, 0) << "cmark-gfm failed";
  return out;
}
#else
std::optional<std::string> render_markdown(const std::string&) { return std::nullopt; }
#endif

// A table cell as cmark-gfm writes it in plain text: pipes escaped.
std::string as_cell(std::string_view text) {
  // For example, a|b becomes a\|b. Backslashes already in the text are not doubled.
  std::string out;
  for (const char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

// Texts that mean something to Markdown come through as written, both as a
// paragraph and in a table cell.
TEST(Markdown, EscapedTextReadsAsWritten) {
  const std::vector<std::string> texts = {
      "one <EVENT> line per delivery",
      "With --resolve <name>, emits a `resolve` spec",
      "<b>bold</b> and <!-- a comment --> and <http://example.com>",
      "&amp; &#38; &copy and AT&T & more",
      "*stars* **strong** _under_ __score__ snake_case_name _x",
      "pipes | in ||| text",
      "a \\ backslash, \\* and \\\\",
      "~~struck~~ and ~one~",
      "[a link](http://example.com) and [ref] and ![image](x.png)",
      "# not a heading",
      "> not a quotation",
      "- not a list",
      "+ not a list",
      "* not a list",
      "1. not a list",
      "2) not a list",
      "= not an underline",
      "``` not a fence",
      "trailing backslash \\",
  };
  std::string markdown;
  std::string expected;
  for (const std::string& text : texts) {
    // The blank line ends the paragraph; without it neighbouring texts would merge into one.
    markdown += kiv::docs::markdown_paragraph(text) + "\n\n";
    expected += text + "\n\n";
  }
  markdown += "| Text |\n|---|\n";
  expected += "| Text |\n| --- |\n";
  for (const std::string& text : texts) {
    markdown += "| " + kiv::docs::markdown_inline(text) + " |\n";
    expected += "| " + as_cell(text) + " |\n";
  }
  // All texts go through one rendering, so markup that leaks from one text into the next also
  // breaks the comparison.
  const std::optional<std::string> rendered = render_markdown(markdown);
  if (!rendered) GTEST_SKIP() << "cmark-gfm is not installed (Debian package cmark-gfm)";
  EXPECT_EQ(*rendered, expected) << markdown;
}

// Rendered, the reference keeps every help text of every visible command and
// argument whole, and names no hidden command.
TEST(Markdown, ReferenceKeepsEveryHelpText) {
  const CommandDesc tree = kiv::cli::build_command_tree();
  const std::string markdown = kiv::docs::markdown_reference(tree);
  const std::optional<std::string> rendered = render_markdown(markdown);
  if (!rendered) GTEST_SKIP() << "cmark-gfm is not installed (Debian package cmark-gfm)";
  std::size_t hidden = 0;
  // A std::function gives the lambda a name through which it can call itself. The path holds the
  // command names from the root, joined by spaces.
  std::function<void(const CommandDesc&, const std::string&)> visit = [&](const CommandDesc& command,
                                                                          const std::string& path) {
    // The walk stops here: the path of a command below begins with this one, so its absence covers
    // them too.
    if (command.hidden) {
      ++hidden;
      std::string link = "(#" + path + ')';
      std::replace(link.begin(), link.end(), ' ', '-');
      EXPECT_EQ(rendered->find(path), std::string::npos) << "a hidden command: " << path;
      EXPECT_EQ(markdown.find(link), std::string::npos) << "a hidden command: " << path;
      return;
    }
    // The newlines on both sides demand a line of its own; a mention inside a sentence does not
    // count as a heading.
    EXPECT_NE(rendered->find('\n' + path + '\n'), std::string::npos) << "no heading: " << path;
    EXPECT_NE(rendered->find('\n' + std::string(command.help) + '\n'), std::string::npos) << path;
    for (const ArgDesc& arg : command.args) {
      EXPECT_NE(rendered->find(kiv::cmdline::plain(kiv::cmdline::arg_entry(arg)) + " | "), std::string::npos)
          << path << ' ' << arg.id;
      EXPECT_NE(rendered->find(as_cell(arg.help)), std::string::npos) << path << ' ' << arg.id;
    }
    for (const CommandDesc& sub : command.subcommands) {
      // A hidden subcommand is still visited, for the absence checks, but its parent must not be
      // expected to list it.
      if (sub.hidden) {
        visit(sub, path + ' ' + std::string(sub.name));
        continue;
      }
      EXPECT_NE(rendered->find(as_cell(kiv::cmdline::first_sentence(sub.help))), std::string::npos) << sub.name;
      visit(sub, path + ' ' + std::string(sub.name));
    }
  };
  visit(tree, std::string(tree.name));
  // Without a hidden command in the tree the absence checks would pass without having tested
  // anything.
  EXPECT_GT(hidden, 0U);
}

}  // namespace
