#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kiv/cli/text/escape.hpp"
#include "kiv/cli/text/utf8.hpp"

namespace {

using kiv::cmdline::text::append_escaped;
using kiv::cmdline::text::append_lossy;
using kiv::cmdline::text::append_readable;
using kiv::cmdline::text::is_valid_utf8;

std::string escaped(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

struct EscapeCase {
  std::string_view input;
  std::string_view expected;
};

class Escape : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, WritesTheCharacterOrItsEscape) { EXPECT_EQ(escaped(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Table,
                         Escape,
                         testing::Values(EscapeCase{"", ""},
                                         EscapeCase{"plain text", "plain text"},
                                         EscapeCase{"\\", "\\\\"},
                                         EscapeCase{"\"", "\\\""},
                                         EscapeCase{"'", "'"},
                                         EscapeCase{"\t", "\\t"},
                                         EscapeCase{"\r", "\\r"},
                                         EscapeCase{"\n", "\\n"},
                                         EscapeCase{std::string_view("\0", 1), "\\0"},
                                         EscapeCase{"\x01", "\\u{1}"},
                                         EscapeCase{"\x1b", "\\u{1b}"},
                                         EscapeCase{"\x7f", "\\u{7f}"},
                                         EscapeCase{" ", " "},
                                         // Grapheme_Extend, also after a letter.
                                         EscapeCase{"e\u0301", "e\\u{301}"},
                                         EscapeCase{"\u0300", "\\u{300}"},
                                         // Separators, format, private use, unassigned.
                                         EscapeCase{"\u00a0", "\\u{a0}"},
                                         EscapeCase{"\u00ad", "\\u{ad}"},
                                         EscapeCase{"\u200b", "\\u{200b}"},
                                         EscapeCase{"\u2028", "\\u{2028}"},
                                         EscapeCase{"\u2029", "\\u{2029}"},
                                         EscapeCase{"\u3000", "\\u{3000}"},
                                         EscapeCase{"\ue000", "\\u{e000}"},
                                         EscapeCase{"\ufeff", "\\u{feff}"},
                                         EscapeCase{"\U000e0001", "\\u{e0001}"},
                                         EscapeCase{"\u0378", "\\u{378}"},
                                         EscapeCase{"\U0010ffff", "\\u{10ffff}"},
                                         // Printable non-ASCII stays as it is.
                                         EscapeCase{"\u00e9", "\u00e9"},
                                         EscapeCase{"\ufffd", "\ufffd"},
                                         EscapeCase{"\U0001f600", "\U0001f600"},
                                         EscapeCase{"\u2192\u2014", "\u2192\u2014"},
                                         // Bytes that are not UTF-8.
                                         EscapeCase{"a\xff"
                                                    "b",
                                                    "a\\xFFb"},
                                         EscapeCase{"\xed\xa0\x80", "\\xED\\xA0\\x80"},
                                         EscapeCase{"\xc3", "\\xC3"}));

std::string readable(std::string_view word) {
  std::string out;
  append_readable(out, word);
  return out;
}

class Readable : public testing::TestWithParam<EscapeCase> {};

// What is shown stays the same when shown again.
TEST_P(Readable, EscapesWhatATerminalWouldActOnAndNothingElse) {
  const std::string shown = readable(GetParam().input);
  EXPECT_EQ(shown, GetParam().expected);
  EXPECT_EQ(readable(shown), shown);
}

INSTANTIATE_TEST_SUITE_P(Table,
                         Readable,
                         testing::Values(EscapeCase{"", ""},
                                         EscapeCase{"plain text", "plain text"},
                                         // Quotes and backslashes are shown as they are.
                                         EscapeCase{"don't", "don't"},
                                         EscapeCase{R"(a\"b\u{1b})", R"(a\"b\u{1b})"},
                                         // C0, ESC, DEL and C1 controls.
                                         EscapeCase{"1\r2", "1\\r2"},
                                         EscapeCase{"\t\n", "\\t\\n"},
                                         EscapeCase{std::string_view("\0", 1), "\\0"},
                                         EscapeCase{"\x1b]0;pwned\x07", "\\u{1b}]0;pwned\\u{7}"},
                                         EscapeCase{"\x1b[31mX", "\\u{1b}[31mX"},
                                         EscapeCase{"\x7f", "\\u{7f}"},
                                         EscapeCase{"\xc2\x85\xc2\x9b", "\\u{85}\\u{9b}"},
                                         // Invisible: format and separator characters.
                                         EscapeCase{"a\u200bb", "a\\u{200b}b"},
                                         EscapeCase{"\u202eabc", "\\u{202e}abc"},
                                         EscapeCase{"\u2028", "\\u{2028}"},
                                         EscapeCase{"\u00a0", "\\u{a0}"},
                                         // Readable characters, a combining mark among them.
                                         EscapeCase{"s\u00e9nd", "s\u00e9nd"},
                                         EscapeCase{"se\u0301nd", "se\u0301nd"},
                                         EscapeCase{"\u65e5\U0001f600", "\u65e5\U0001f600"},
                                         // Invalid sequences become U+FFFD, as append_lossy makes them.
                                         EscapeCase{"a\xff"
                                                    "b",
                                                    "a\ufffd"
                                                    "b"},
                                         EscapeCase{"\xe2\x82", "\ufffd"},
                                         EscapeCase{"\xc2", "\ufffd"},
                                         EscapeCase{"d\xed\xa0\x80", "d\ufffd"},
                                         // A C1 control given as a raw byte is no UTF-8 either.
                                         EscapeCase{"\x9b"
                                                    "31m",
                                                    "\ufffd"
                                                    "31m"}));

TEST(Utf8, AcceptsWellFormedAndRefusesTheRest) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("ascii \u00e9 \u20ac \U0001f600 \U0010ffff"));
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
                                     "ok\xff"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << testing::PrintToString(bad);
  }
}

// An encoded surrogate is one UTF-16 unit of a Windows command line: one U+FFFD.
TEST(Utf8, LossyConversionReplacesEachMaximalInvalidPart) {
  std::string out;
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
  std::string cut_out;
  append_lossy(cut_out, cut);
  EXPECT_EQ(cut_out, "x\ufffd");
}

}  // namespace
