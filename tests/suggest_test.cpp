/*
 * Tests spelling suggestions in three layers: the edit distance between two words, the choice of
 * the nearest candidate within a limit, and the tip attached to a failed parse. The first two
 * layers are called directly with literal words. The last goes through parse, so it also checks
 * which names are offered at all and how the tip is worded.
 */
#include "cmdline/engine/suggest.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "parse_support.hpp"

namespace {

using kiv::testing_support::parse;

TEST(EditDistance, CountsInsertionsDeletionsSubstitutionsAndSwaps) {
  EXPECT_EQ(kiv::cmdline::edit_distance("", ""), 0U);
  EXPECT_EQ(kiv::cmdline::edit_distance("send", "send"), 0U);
  // Swapping two neighbours is one edit; with substitutions alone this would be 2.
  EXPECT_EQ(kiv::cmdline::edit_distance("sned", "send"), 1U);
  EXPECT_EQ(kiv::cmdline::edit_distance("sen", "send"), 1U);
  EXPECT_EQ(kiv::cmdline::edit_distance("sendd", "send"), 1U);
  EXPECT_EQ(kiv::cmdline::edit_distance("sand", "send"), 1U);
  EXPECT_EQ(kiv::cmdline::edit_distance("", "abc"), 3U);
  EXPECT_EQ(kiv::cmdline::edit_distance("kitten", "sitting"), 3U);
  // The true distance is 3, but past the limit the result is limit + 1, here 2. A limit equal to
  // the distance, as in the next case, still gives the exact value.
  EXPECT_EQ(kiv::cmdline::edit_distance("kitten", "sitting", 1), 2U);  // beyond the limit
  EXPECT_EQ(kiv::cmdline::edit_distance("kitten", "sitting", 3), 3U);
}

// A character is a code point, however many bytes it takes; each byte of an
// invalid sequence is one character, equal to no code point.
TEST(EditDistance, CountsCharactersNotBytes) {
  // The accented letter takes two bytes, so counting bytes would give 2.
  EXPECT_EQ(kiv::cmdline::edit_distance("s\u00e9nd", "send"), 1U);
  EXPECT_EQ(kiv::cmdline::edit_distance("\u65e5\u672c", "\u65e5\u672c\u8a9e"), 1U);
  EXPECT_EQ(kiv::cmdline::edit_distance("\u672c\u65e5", "\u65e5\u672c"), 1U);  // a swap
  EXPECT_EQ(kiv::cmdline::edit_distance("se\xffnd", "send"), 1U);
  EXPECT_EQ(kiv::cmdline::edit_distance("\xc3", "\u00e9"), 1U);
  // Invalid bytes still differ from each other by value: if they all compared equal, this would be
  // 0 rather than one swap.
  EXPECT_EQ(kiv::cmdline::edit_distance("\xff\xfe", "\xfe\xff"), 1U);
}

// The allowance rounds down: 'setup' (5 characters) and 'poll' (4) each allow one edit,
// 'session-resume' (14) allows four. So 'pol' finds 'poll', while 'pl', two edits away, finds
// nothing.
TEST(Closest, WithinOneEditPerThreeCharacters) {
  constexpr std::array<std::string_view, 3> names = {"setup", "poll", "session-resume"};
  EXPECT_EQ(kiv::cmdline::closest("setpu", names), "setup");
  EXPECT_EQ(kiv::cmdline::closest("pol", names), "poll");
  EXPECT_EQ(kiv::cmdline::closest("sesion-resme", names), "session-resume");
  EXPECT_EQ(kiv::cmdline::closest("pl", names), std::nullopt);
  EXPECT_EQ(kiv::cmdline::closest("foobar", names), std::nullopt);
  EXPECT_EQ(kiv::cmdline::closest(std::string(10000, 'x'), names), std::nullopt);
  // The limit counts the candidate's characters: one edit for these three.
  constexpr std::array<std::string_view, 1> japanese = {"\u65e5\u672c\u8a9e"};
  EXPECT_EQ(kiv::cmdline::closest("\u65e5\u672c", japanese), japanese[0]);
  // Two edits, one substitution and one deletion, exceed the single edit allowed; counting the
  // candidate's nine bytes would allow three and wrongly match.
  EXPECT_EQ(kiv::cmdline::closest("\u65e5\u672cab", japanese), std::nullopt);
}

TEST(Tip, NamesOnlyWhatHelpShows) {
  EXPECT_EQ(parse({"setpu"}).error().tip, "a similar subcommand exists: 'setup'");
  EXPECT_EQ(parse({"live", "strat"}).error().tip, "a similar subcommand exists: 'start'");
  // The nearest of several near names wins.
  EXPECT_EQ(parse({"live", "list-psyche"}).error().tip, "a similar subcommand exists: 'list-psyches'");
  EXPECT_EQ(parse({"gsetup"}).error().tip, "a similar subcommand exists: 'setup'");
  EXPECT_EQ(parse({"help", "pol"}).error().tip, "a similar subcommand exists: 'poll'");
  EXPECT_EQ(parse({"poll", "x", "--timout", "5"}).error().tip, "a similar argument exists: '--timeout'");
  EXPECT_EQ(parse({"--verison"}).error().tip, "a similar argument exists: '--version'");
  // One character away, whatever its encoding.
  EXPECT_EQ(parse({"s\u00e9nd"}).error().tip, "a similar subcommand exists: 'send'");
  // A lone byte that is not valid UTF-8 counts as one character, so this is a single substitution,
  // like the encoded letter above.
  EXPECT_EQ(parse({"s\xe9nd"}).error().tip, "a similar subcommand exists: 'send'");
  EXPECT_EQ(parse({"poll", "x", "--t\u00efmeout", "5"}).error().tip, "a similar argument exists: '--timeout'");
  EXPECT_EQ(parse({"live", "\u0219tart"}).error().tip, "a similar subcommand exists: 'start'");
  // With no name near enough the parse still fails, and the tip is an empty string.
  EXPECT_EQ(parse({"foobar"}).error().tip, "");
  // One swap away, so only its being hidden keeps the tip empty.
  EXPECT_EQ(parse({"stsah", "x"}).error().tip, "");       // stash is hidden
  EXPECT_EQ(parse({"delivr", "x"}).error().tip, "");      // aliases are not offered
  EXPECT_EQ(parse({"poll", "x", "-t"}).error().tip, "");  // short options are too short to guess
  EXPECT_EQ(parse({"sned", "x"}).error().kind, kiv::cli::ParseErrorKind::UnknownSubcommand);
}

}  // namespace
