// Arguments as Windows hands them over: UTF-16, possibly with unpaired
// surrogates, turned into bytes without loss.
#include "kiv/cmdline/detail/text/wtf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/cmdline/detail/text/escape.hpp"
#include "parse_support.hpp"

namespace {

using kiv::cmdline::detail::text::utf16_from_wtf8;
using kiv::cmdline::detail::text::wtf8_from_utf16;

// A row has to hold in both directions, so bytes that are neither UTF-8 nor an encoded surrogate
// do not belong here; they have a test of their own below.
struct Conversion {
  std::u16string units;
  std::string bytes;
};

class Wtf8 : public testing::TestWithParam<Conversion> {};

// Each direction is compared with fixed data and not with the other's result, so two errors that
// cancel out still show.
TEST_P(Wtf8, ConvertsBothWaysWithoutLoss) {
  EXPECT_EQ(wtf8_from_utf16(GetParam().units), GetParam().bytes);
  EXPECT_EQ(utf16_from_wtf8(GetParam().bytes), GetParam().units);
}

// A high unit followed by a low one joins into one code point: D83D DE00 is 0x10000 + (0x3D << 10)
// + 0x200 = 0x1F600, four bytes. In the reverse order, or with any other neighbour, each surrogate
// keeps its own three bytes.
const Conversion conversions[] = {{u"", ""},
                                  {u"ascii", "ascii"},
                                  {u"\u00e9\u2192", "\xc3\xa9\xe2\x86\x92"},
                                  {u"\U0001F600", "\xf0\x9f\x98\x80"},  // a surrogate pair
                                  // the ends of one, two and three bytes
                                  {u"\u007f\u0080", "\x7f\xc2\x80"},
                                  {u"\u07ff\u0800", "\xdf\xbf\xe0\xa0\x80"},
                                  {u"\uffff", "\xef\xbf\xbf"},
                                  // the pairs at the ends of both ranges, and their outer neighbours
                                  {std::u16string{0xD800, 0xDC00}, "\xf0\x90\x80\x80"},
                                  {std::u16string{0xD800, 0xDFFF}, "\xf0\x90\x8f\xbf"},
                                  {std::u16string{0xDBFF, 0xDC00}, "\xf4\x8f\xb0\x80"},
                                  {std::u16string{0xDBFF, 0xDFFF}, "\xf4\x8f\xbf\xbf"},
                                  {std::u16string{0xD7FF, 0xDC00}, "\xed\x9f\xbf\xed\xb0\x80"},
                                  {std::u16string{0xDBFF, 0xE000}, "\xed\xaf\xbf\xee\x80\x80"},
                                  {std::u16string{0xDC00, 0xDC00}, "\xed\xb0\x80\xed\xb0\x80"},
                                  {std::u16string(1, 0xD800), "\xed\xa0\x80"},  // unpaired high
                                  {std::u16string(1, 0xDFFF), "\xed\xbf\xbf"},  // unpaired low
                                  {std::u16string{0xD83D, u'a'},
                                   "\xed\xa0\xbd"
                                   "a"},
                                  {std::u16string{0xDE00, 0xD83D}, "\xed\xb8\x80\xed\xa0\xbd"}};
INSTANTIATE_TEST_SUITE_P(Table, Wtf8, testing::ValuesIn(conversions));

// Goes one way only: U+FFFD would turn back into EF BF BD, not into FF.
TEST(Wtf8, BytesThatAreNeitherBecomeReplacementCharacters) {
  EXPECT_EQ(utf16_from_wtf8("a\xff"
                            "b"),
            u"a\uFFFDb");
}

// ED A0 80 carries the bits of D800 and ED BF BF those of DFFF, so each is shown as one unit.
// Without AsCodeUnits the same bytes would come out as \xED\xA0\x80.
TEST(Wtf8, EscapedAsCodeUnits) {
  std::string out;
  kiv::cmdline::detail::text::append_escaped(out,
                                             "a\xed\xa0\x80"
                                             "b\xed\xbf\xbf"
                                             "c\xf4\xa0\x80",  // F4 A0 80 is no surrogate: bytes
                                             kiv::cmdline::detail::text::Surrogates::AsCodeUnits);
  EXPECT_EQ(out, "a\\u{d800}b\\u{dfff}c\\xF4\\xA0\\x80");
}

// The words of a Windows command line, converted at the program's edge.
kiv::cli::ParseResult parse_utf16(const std::vector<std::u16string>& words) {
  // Owns the characters that argv points at. It must be complete before the views are taken,
  // because a growing vector moves its strings.
  std::vector<std::string> bytes;
  for (const auto& word : words) bytes.push_back(wtf8_from_utf16(word));
  const std::vector<std::string_view> argv(bytes.begin(), bytes.end());
  return kiv::cli::parse_command_line(argv);
}

TEST(Utf16Arguments, AnUnpairedSurrogateIsNoText) {
  // One high and one low surrogate. After the x neither has a partner, so the word ends in three
  // bytes that are not UTF-8.
  for (const char16_t unit : {char16_t{0xD800}, char16_t{0xDC00}}) {
    const auto result = parse_utf16({u"kiv", u"send", std::u16string{u'x', unit}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, kiv::cli::ParseErrorKind::InvalidEncoding);
  }
  // The same argument with a proper pair passes, so it is the missing partner that is refused and
  // not surrogates as such.
  const auto paired = parse_utf16({u"kiv", u"send", u"\U0001F600"});
  ASSERT_TRUE(paired);
  EXPECT_EQ(kiv::cli::render_command(*paired.value().command),
            "Send { target: \"\U0001F600\", from: None, reply_to: None, deferred: false }");
}

TEST(Utf16Arguments, APathKeepsAnUnpairedSurrogate) {
  const auto result = parse_utf16({u"kiv", u"new-alarm", u"s", u"1", u"--message-file", std::u16string{u'a', 0xD800}});
  ASSERT_TRUE(result) << result.error();
  // The assertion before this must stop a failed parse, as value() is read here. std::get throws
  // if another command was parsed, and the reference is good for as long as `result` lives.
  const auto& path = *std::get<kiv::cli::Commands::NewAlarm>(*result.value().command).message_file;
#if defined(_WIN32)
  // A native path is made of wide units here, so the surrogate comes back as the single unit D800
  // and is shown as one.
  EXPECT_EQ(path.native(), std::wstring({L'a', wchar_t{0xD800}}));
  EXPECT_EQ(kiv::cli::render_value(path), "\"a\\u{d800}\"");
#else
  // Elsewhere a native path is bytes: the three from the conversion arrive unchanged and are shown
  // one by one.
  EXPECT_EQ(path.native(), "a\xed\xa0\x80");
  EXPECT_EQ(kiv::cli::render_value(path), "\"a\\xED\\xA0\\x80\"");
#endif
}

}  // namespace
