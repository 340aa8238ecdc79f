/*
 * Runs tables of strings through the three writers and the UTF-8 check and compares the exact
 * bytes that come out. Two parameterised suites share one record of input and expected text: the
 * first holds the form with escapes, the second the form meant for reading. Small wrappers hand
 * each writer an empty string, because the writers append to a string of the caller's. Plain tests
 * then cover validity and the replacement of invalid bytes, where the question is how many marks a
 * broken sequence gives.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kiv/cmdline/detail/text/escape.hpp"
#include "kiv/cmdline/detail/text/utf8.hpp"

namespace {

using kiv::cmdline::detail::text::append_escaped;
using kiv::cmdline::detail::text::append_lossy;
using kiv::cmdline::detail::text::append_readable;
using kiv::cmdline::detail::text::is_valid_utf8;

std::string escaped(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

// Both members are views of string literals, which live as long as the program. A view made from a
// bare literal ends at its first NUL, so a row with a NUL in it must give the length itself.
struct EscapeCase {
  std::string_view input;
  std::string_view expected;
};

class Escape : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, WritesTheCharacterOrItsEscape) { EXPECT_EQ(escaped(GetParam().input), GetParam().expected); }

const EscapeCase escape_cases[] = {{"", ""},
                                   {"plain text", "plain text"},
                                   {"\\", "\\\\"},
                                   {"\"", "\\\""},
                                   {"'", "'"},
                                   {"\t", "\\t"},
                                   {"\r", "\\r"},
                                   {"\n", "\\n"},
                                   {std::string_view("\0", 1), "\\0"},
                                   {"\x01", "\\u{1}"},
                                   {"\x1b", "\\u{1b}"},
                                   {"\x7f", "\\u{7f}"},
                                   {" ", " "},
                                   // Grapheme_Extend, also after a letter.
                                   {"e\u0301", "e\\u{301}"},
                                   {"\u0300", "\\u{300}"},
                                   // Separators, format, private use, unassigned.
                                   {"\u00a0", "\\u{a0}"},
                                   {"\u00ad", "\\u{ad}"},
                                   {"\u200b", "\\u{200b}"},
                                   {"\u2028", "\\u{2028}"},
                                   {"\u2029", "\\u{2029}"},
                                   {"\u3000", "\\u{3000}"},
                                   {"\ue000", "\\u{e000}"},
                                   {"\ufeff", "\\u{feff}"},
                                   {"\U000e0001", "\\u{e0001}"},
                                   {"\u0378", "\\u{378}"},
                                   {"\U0010ffff", "\\u{10ffff}"},
                                   // Printable non-ASCII stays as it is.
                                   {"\u00e9", "\u00e9"},
                                   {"\ufffd", "\ufffd"},
                                   {"\U0001f600", "\U0001f600"},
                                   {"\u2192\u2014", "\u2192\u2014"},
                                   // Bytes that are not UTF-8.
                                   {"a\xff"
                                    "b",
                                    "a\\xFFb"},
                                   {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
                                   {"\xc3", "\\xC3"}};
// GoogleTest numbers the rows from 0 in the test names, so a row put in the middle changes the
// names of those after it.
INSTANTIATE_TEST_SUITE_P(Table, Escape, testing::ValuesIn(escape_cases));

std::string readable(std::string_view word) {
  std::string out;
  append_readable(out, word);
  return out;
}

// A fixture class of its own keeps the two tables apart: tests on one shared class would run over
// the rows of both.
class Readable : public testing::TestWithParam<EscapeCase> {};

// What is shown stays the same when shown again.
TEST_P(Readable, EscapesWhatATerminalWouldActOnAndNothingElse) {
  const std::string shown = readable(GetParam().input);
  EXPECT_EQ(shown, GetParam().expected);
  // An escape is written with a backslash, letters, digits and braces, all of which pass
  // unchanged, and U+FFFD is readable itself. So "1\r2" is changed once and then stays.
  EXPECT_EQ(readable(shown), shown);
}

// The accent after "e" stays here, while the table above escapes it. U+0085 and U+009B are escaped
// when properly encoded in two bytes; the single byte 9B is invalid and becomes U+FFFD.
const EscapeCase readable_cases[] = {{"", ""},
                                     {"plain text", "plain text"},
                                     // Quotes and backslashes are shown as they are.
                                     {"don't", "don't"},
                                     {R"(a\"b\u{1b})", R"(a\"b\u{1b})"},
                                     // C0, ESC, DEL and C1 controls.
                                     {"1\r2", "1\\r2"},
                                     {"\t\n", "\\t\\n"},
                                     {std::string_view("\0", 1), "\\0"},
                                     {"\x1b]0;pwned\x07", "\\u{1b}]0;pwned\\u{7}"},
                                     {"\x1b[31mX", "\\u{1b}[31mX"},
                                     {"\x7f", "\\u{7f}"},
                                     {"\xc2\x85\xc2\x9b", "\\u{85}\\u{9b}"},
                                     // Invisible: format and separator characters.
                                     {"a\u200bb", "a\\u{200b}b"},
                                     {"\u202eabc", "\\u{202e}abc"},
                                     {"\u2028", "\\u{2028}"},
                                     {"\u00a0", "\\u{a0}"},
                                     // Readable characters, a combining mark among them.
                                     {"s\u00e9nd", "s\u00e9nd"},
                                     {"se\u0301nd", "se\u0301nd"},
                                     {"\u65e5\U0001f600", "\u65e5\U0001f600"},
                                     // Invalid sequences become U+FFFD, as append_lossy makes them.
                                     {"a\xff"
                                      "b",
                                      "a\ufffd"
                                      "b"},
                                     {"\xe2\x82", "\ufffd"},
                                     {"\xc2", "\ufffd"},
                                     {"d\xed\xa0\x80", "d\ufffd"},
                                     // A C1 control given as a raw byte is no UTF-8 either.
                                     {"\x9b"
                                      "31m",
                                      "\ufffd"
                                      "31m"}};
INSTANTIATE_TEST_SUITE_P(Table, Readable, testing::ValuesIn(readable_cases));

TEST(Utf8, AcceptsWellFormedAndRefusesTheRest) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("ascii \u00e9 \u20ac \U0001f600 \U0010ffff"));
  // Among these are overlong forms (C0 AF and E0 80 AF both spell '/'), the surrogate U+D800 (ED
  // A0 80), and F4 90 80 80, which would be 0x110000, one past the last code point.
  for (const std::string_view bad : {"\x80",
                                     "\xc0\xaf",
                                     "\xc3",
                                     "\xe0\x80\xaf",
                                     "\xe2\x82\xc0",  // a lead byte where a later continuation belongs
                                     "\xf0\x9f\x98\xc0",
                                     "\xed\xa0\x80",
                                     "\xf4\x90\x80\x80",
                                     "\xf5\x80\x80\x80",
                                     "\xfe",
                                     "\xc3\x7f",  // a byte below the continuations where one belongs
                                     "\xe2\x82\x7f",
                                     "ok\xff"}) {
    // PrintToString escapes the bytes, so the log can name a row that is not text.
    EXPECT_FALSE(is_valid_utf8(bad)) << testing::PrintToString(bad);
  }
}

// An encoded surrogate is one UTF-16 unit of a Windows command line: one U+FFFD.
TEST(Utf8, LossyConversionReplacesEachMaximalInvalidPart) {
  std::string out;
  // E2 82 is the start of a valid sequence and gives one mark. ED A0 80 is a whole surrogate and
  // also gives one. ED A0 without its third byte is neither, as A0 may not follow ED, so each of
  // the two bytes gets its own mark.
  append_lossy(out,
               "a\xff"
               "b\xe2\x82"
               "c\xf0\x9f\x98\x80"
               "d\xed\xa0\x80"
               "e\xed\xa0");
  EXPECT_EQ(out,
            "a\ufffd"
            "b\ufffd"
            "c\U0001f600"
            "d\ufffd"
            "e\ufffd\ufffd");
  // A view that stops inside a sequence is read up to its end, not past it.
  const std::string_view cut = std::string_view("x\xc3\xa9").substr(0, 2);
  // The byte A9 still lies in memory right behind the view. A writer that read on would find it
  // and give U+00E9 in place of the mark.
  std::string cut_out;
  append_lossy(cut_out, cut);
  EXPECT_EQ(cut_out, "x\ufffd");
}

}  // namespace
