// What people read, against committed snapshots (tests/snapshots): the help of
// every visible command at three widths, and the display of failures as the
// kiv program prints them. `make snapshots` rewrites the files.
#include "snapshot.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kiv/app.hpp"
#include "kiv/cli/root.hpp"
#include "kiv/cmdline/detail/text/escape.hpp"
#include "kiv/cmdline/help.hpp"
#include "terminal_safety.hpp"

namespace {

using kiv::cmdline::CommandDesc;
using kiv::testing_support::expect_snapshot;
using kiv::testing_support::unified_diff;
using kiv::testing_support::without_styles;

std::string shown_command(const std::vector<std::string_view>& argv) {
  std::string out = "$";
  for (const std::string_view word : argv) {
    out += ' ';
    kiv::cmdline::detail::text::append_readable(out, word);
  }
  return out + '\n';
}

// ESC shown as \e, so that a snapshot of styled text reads as text.
std::string with_visible_escapes(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\x1b') {
      out += "\\e";
    } else {
      out += c;
    }
  }
  return out;
}

// The visible commands under `command`, each by its words after the program.
void visible_commands(const CommandDesc& command,
                      const std::vector<std::string_view>& path,
                      std::vector<std::vector<std::string_view>>& out) {
  out.push_back(path);
  for (const CommandDesc& sub : command.subcommands) {
    if (sub.hidden) continue;
    std::vector<std::string_view> below = path;
    below.push_back(sub.name);
    visible_commands(sub, below, out);
  }
}

TEST(Snapshot, HelpOfEveryVisibleCommandAtThreeWidths) {
  std::vector<std::vector<std::string_view>> commands;
  visible_commands(kiv::cli::build_command_tree(), {}, commands);
  for (const auto& path : commands) {
    std::vector<std::string_view> argv{"kiv"};
    argv.insert(argv.end(), path.begin(), path.end());
    argv.emplace_back("--help");
    std::string file = "kiv";
    for (const std::string_view name : path) (file += '-') += name;
    std::string text;
    for (const std::size_t width : {40, 80, 120}) {
      const kiv::app::Outcome outcome = kiv::app::run(argv, width);
      text += "=== width " + std::to_string(width) + " ===\n";
      text += shown_command(argv) + outcome.out;
      // Styles add marks, never columns: without them the text is the same.
      EXPECT_EQ(without_styles(kiv::app::run(argv, width, {.out = true}).out, kiv::cmdline::Styles::ansi()),
                outcome.out)
          << file << " " << width;
    }
    expect_snapshot("help/" + file + ".txt", text);
  }
}

// One failure of each kind the program shows, with and without a tip, as
// printed on standard error at 80 columns.
TEST(Snapshot, FailuresAsThePeopleSeeThem) {
  const std::vector<std::vector<std::string_view>> rows = {
      {"kiv", "sned", "x"},
      {"kiv", "foobar"},
      {"kiv", "help", "pol"},
      {"kiv", "start", "x"},
      {"kiv", "live", "poll", "x", "--timeout", "5"},
      {"kiv", "strt", "x"},
      {"kiv", "help", "poll", "help"},
      {"kiv", "poll", "x", "--timout", "5"},
      {"kiv", "live", "stop", "myid", "extra"},
      {"kiv", "live", "signoff", "myid", "-x", "done"},
      {"kiv", "poll"},
      {"kiv", "live", "fork"},
      {"kiv", "poll", "x", "--timeout"},
      {"kiv", "live", "pulse-wait", "12x"},
      {"kiv", "poll", "me", "--timeout", "18446744073709551616"},
      {"kiv", "_psyche-wrapper", "me", "600", "4294967296", "main"},
      {"kiv", "poll", "x", "--timeout=abc"},
      {"kiv", "poll", "x", "--timeout="},
      // A value beginning with '-' read as an option: how to give it, and
      // what the option takes; a word that names an option gets no tip.
      {"kiv", "live", "start", "w", "--period", "-1"},
      {"kiv", "live", "signoff", "me", "-m", "-x"},
      {"kiv", "send", "t", "--reply-to", "--deferred"},
      {"kiv", "live", "list", "--all", "--offline"},
      {"kiv", "send", "t", "--deferred", "--deferred"},
      {"kiv", "send", "\xff"},
      {"kiv", "send", "a\xed\xa0\x80"},
      {"kiv", "doctor", "--fix=yes"},
      {"kiv", "--help=x"},
      {"kiv", "live"},
      // Words that a terminal would act on, shown escaped.
      {"kiv", "send", "t", "--bogus\x1b]0;pwned\x07"},
      {"kiv", "\x1b[31mX"},
      {"kiv", "live", "pulse-wait", "1\r2"},
      {"k\x1b]0;t\x07", "poll"},
      {"kiv", "don't"},
      {"kiv", "s\xc3\xa9nd"},
  };
  std::string text;
  for (const auto& argv : rows) {
    const kiv::app::Outcome outcome = kiv::app::run(argv, 80);
    text += shown_command(argv) + outcome.err + "[status " + std::to_string(outcome.status) + "]\n\n";
    EXPECT_EQ(outcome.out, "") << shown_command(argv);
  }
  expect_snapshot("failures.txt", text);
}

// Help and failures with the terminal's styles, ESC shown as \e.
TEST(Snapshot, StyledForATerminal) {
  const std::vector<std::vector<std::string_view>> rows = {
      {"kiv", "live", "signoff", "--help"},
      {"kiv", "sned", "x"},
      {"kiv", "live", "list", "--all", "--offline"},
      {"kiv", "poll"},
      {"kiv", "live"},
      {"kiv", "whoami"},
      {"kiv", "don't"},
      {"kiv", "send", "t", "--bogus\x1b]0;pwned\x07"},
  };
  std::string text;
  for (const auto& argv : rows) {
    const kiv::app::Outcome outcome = kiv::app::run(argv, 80, {.out = true, .err = true});
    text += shown_command(argv) + with_visible_escapes(outcome.out + outcome.err) + "\n";
  }
  expect_snapshot("styled.txt", text);
}

// Help of a tree whose value names hold letters past ASCII: its columns line
// up by characters, not bytes (GR\u00d6SSE: six characters, seven bytes).
TEST(Snapshot, HelpAlignsNamesPastAsciiByCharacters) {
  using kiv::cmdline::ArgDesc;
  using kiv::cmdline::ValueKind;
  static constexpr ArgDesc args[] = {
      {.id = "size",
       .value_name = "GR\xc3\x96SSE",
       .long_name = "size",
       .short_name = 's',
       .kind = ValueKind::U64,
       .help = "How big, in bytes"},
      {.id = "dry_run",
       .value_name = "DRY_RUN",
       .long_name = "dry-run",
       .kind = ValueKind::Flag,
       .help = "Change nothing"},
  };
  static constexpr CommandDesc wide = {.name = "wide", .help = "A tool with wide names", .args = args};
  std::string text;
  for (const std::size_t width : {0, 43, 80}) {
    text += "=== width " + std::to_string(width) + " ===\n" + kiv::cmdline::render_help(wide, "wide", width) + "\n";
  }
  expect_snapshot("help_non_ascii.txt", text);
}

TEST(Snapshot, DifferencesShowAsAUnifiedDiff) {
  EXPECT_EQ(unified_diff("a\nb\nc\nd\ne\nf\ng\nh\ni\n", "a\nb\nc\nd\nE\nf\ng\nh\ni\n", "x"),
            "--- x (committed)\n+++ x (now)\n@@ -2,7 +2,7 @@\n b\n c\n d\n-e\n+E\n f\n g\n h\n");
  EXPECT_EQ(unified_diff("a\n", "a\nb\n", "x"), "--- x (committed)\n+++ x (now)\n@@ -1,1 +1,2 @@\n a\n+b\n");
}

}  // namespace
