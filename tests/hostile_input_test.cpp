// Whatever a shell or another program hands over: huge, odd or empty words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/cli/render_command.hpp"
#include "parse_support.hpp"

namespace {

using kiv::cli::Commands;
using kiv::cli::ParseErrorKind;
using kiv::testing_support::outcome;
using kiv::testing_support::parse;

// The command path and the self id use up three words, so "first" and the 99,999 words after it
// make a list of exactly 100,000.
TEST(HostileInput, AHundredThousandListWords) {
  std::vector<std::string_view> words = {"live", "context-save", "selfid", "first"};
  words.resize(words.size() + 99999, "-w");  // hyphen words, once the list has begun
  const auto result = parse(words);
  // The value is read below, so a refusal has to end the test here; the references taken next
  // point into `result`.
  ASSERT_TRUE(result) << result.error();
  const auto& live = std::get<Commands::Live>(*result.value().command);
  const auto& save = std::get<kiv::cli::LiveCommands::ContextSave>(live.command);
  EXPECT_EQ(save.summary.size(), 100000U);
}

// One word of 10 << 20 = 10,485,760 bytes is tried in three places: as a text value, as a command
// name and as an option name.
TEST(HostileInput, ATenMegabyteWord) {
  const std::string word(10 << 20, 'x');
  const auto accepted = parse({"setup", word});
  ASSERT_TRUE(accepted);
  EXPECT_EQ(std::get<Commands::Setup>(*accepted.value().command).id.size(), word.size());

  const auto unknown = parse({word});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, ParseErrorKind::UnknownSubcommand);
  EXPECT_EQ(unknown.error().tip, "");

  // "x" fills the required ID, which leaves the long option as the only fault to report.
  const std::string option = "--" + word;
  const auto unexpected = parse({"poll", "x", option});
  ASSERT_FALSE(unexpected);
  EXPECT_EQ(unexpected.error().kind, ParseErrorKind::UnexpectedArgument);
}

// The resize counts "whoami", so 100,000 unknown words follow it. Comparing the whole message
// shows that one of them is named and the rest add nothing.
TEST(HostileInput, AHundredThousandUnknownWordsStopAtTheFirst) {
  std::vector<std::string_view> words = {"whoami"};
  words.resize(100001, "--unknown");
  const auto result = parse(words);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ParseErrorKind::UnexpectedArgument);
  EXPECT_EQ(result.error().message, "unexpected argument '--unknown' found");
}

// NUL is left out of the loop and tried last, on its own.
TEST(HostileInput, EveryByteInsideATextAndAPath) {
  for (int b = 1; b < 256; ++b) {
    const std::string word = std::string("a") + static_cast<char>(b) + "z";
    const auto text = parse({"setup", word});
    // From 0x80 up, a byte between "a" and "z" is never valid UTF-8: a lead byte lacks its
    // continuation and a continuation byte lacks its lead. Text refuses such a word, while the
    // path below takes it.
    if (b < 0x80) {
      ASSERT_TRUE(text) << b;
      const std::string rendered = kiv::cli::render_command(*text.value().command);
      EXPECT_EQ(rendered.find('\n'), std::string::npos) << b;
    } else {
      ASSERT_FALSE(text) << b;
      EXPECT_EQ(text.error().kind, ParseErrorKind::InvalidEncoding) << b;
    }
    const auto path = parse({"new-alarm", "s", "1", "--message-file", word});
    ASSERT_TRUE(path) << b;
  }
  // The length is given because a view made from the literal alone would end at the NUL.
  EXPECT_EQ(outcome(parse({"setup", std::string_view("a\0b", 3)})), R"(Setup { id: "a\0b", mode: "listen" })");
}

// A word from the command line shows escaped wherever a failure names it, and
// the failure's mark covers exactly the word as shown.
TEST(HostileInput, WordsInFailuresAreShownAsTheUserCanReadThem) {
  struct Row {
    std::vector<std::string_view> argv;  // the program name first
    std::string message;
    // The part of `message` that the mark cuts out, empty where the failure marks nothing.
    std::string marked;
    std::string usage;
  };
  // Expected texts double their backslashes, since the escape is compared as visible characters.
  // The "\xc2\x9b" literal is split before "5", which would otherwise be read as another hex
  // digit.
  const std::vector<Row> rows = {
      {{"kiv", "send", "t", "--bogus\x1b]0;pwned\x07"},
       "unexpected argument '--bogus\\u{1b}]0;pwned\\u{7}' found",
       "--bogus\\u{1b}]0;pwned\\u{7}",
       "Usage: kiv send [OPTIONS] <TARGET> [FROM]"},
      {{"kiv", "\x1b[31mX"}, "unrecognized subcommand '\\u{1b}[31mX'", "\\u{1b}[31mX", "Usage: kiv <COMMAND>"},
      {{"kiv", "live", "pulse-wait", "1\r2"},
       "invalid value '1\\r2' for '<SECONDS>': expected a whole number from 0 to 18446744073709551615",
       "1\\r2",
       "Usage: kiv live pulse-wait <SECONDS>"},
      {{"kiv", "don't"}, "unrecognized subcommand 'don't'", "don't", "Usage: kiv <COMMAND>"},
      {{"kiv",
        "poll",
        "x",
        "--timeout=\xc2\x9b"
        "5"},
       "invalid value '\\u{9b}5' for '--timeout <TIMEOUT>': expected a whole number from 0 to 18446744073709551615",
       "\\u{9b}5",
       "Usage: kiv poll [OPTIONS] <ID> [MODE]"},
      {{"kiv", "doctor", "--fix=\x1b[2J"},
       "unexpected value '\\u{1b}[2J' for '--fix' found; no more were expected",
       "\\u{1b}[2J",
       "Usage: kiv doctor [OPTIONS]"},
      {{"kiv", "help", "\xe2\x80\xae"}, "unrecognized subcommand '\\u{202e}'", "\\u{202e}", "Usage: kiv <COMMAND>"},
      // The program name, wherever it shows.
      {{"/bin/k\x1b]0;t\x07", "poll"},
       "the following required argument was not provided: <ID>",
       "",
       "Usage: k\\u{1b}]0;t\\u{7} poll [OPTIONS] <ID> [MODE]"},
      {{"k\tiv\xff", "live", "--x"}, "unexpected argument '--x' found", "--x", "Usage: k\\tiv\ufffd live <COMMAND>"},
  };
  for (const Row& row : rows) {
    const auto result = kiv::cli::parse_command_line(row.argv);
    ASSERT_FALSE(result) << row.message;
    const kiv::cli::ParseError& error = result.error();
    EXPECT_EQ(error.message, row.message);
    // The mark counts bytes of the escaped message, not of the word typed: "\x1b[31mX" is 6 bytes
    // but shows as 11, so its mark is offset 25, size 11.
    EXPECT_EQ(error.message.substr(error.mark.offset, error.mark.size), row.marked) << row.message;
    EXPECT_EQ(error.usage, row.usage) << row.message;
  }
}

struct EmptyWordCase {
  std::vector<std::string_view> words;
  std::string expected;  // rendering, or the failure's kind
};

class EmptyWord : public testing::TestWithParam<EmptyWordCase> {};

TEST_P(EmptyWord, InEachPosition) {
  // A success is compared by its full rendering, a failure by the name of its kind alone.
  const auto result = parse(GetParam().words);
  EXPECT_EQ(result ? outcome(result) : std::string(kiv::cmdline::to_string(result.error().kind)), GetParam().expected);
}

// An empty word still counts as a word. In `poll myid "" 5` it takes the place of the mode, which
// makes "5" one too many; dropped, it would leave "5" standing there. As a session id it gives
// Some(""), not None.
const EmptyWordCase empty_word_cases[] = {
    {{"", "myid", "--timeout", "5"}, "UnknownSubcommand"},
    {{"poll", "", "--timeout", "5"},
     R"(Poll { id: "", mode: "listen", setup: false, live: false, psyche: false, timeout: 5, session_id: None, pulse_interval: None, once: false })"},
    {{"poll", "myid", "", "5"}, "UnexpectedArgument"},
    {{"poll", "myid", "--timeout", ""}, "BadValue"},
    {{"poll", "myid", "--session-id", ""},
     R"(Poll { id: "myid", mode: "listen", setup: false, live: false, psyche: false, timeout: 500, session_id: Some(""), pulse_interval: None, once: false })"},
    {{"live", ""}, "UnknownSubcommand"},
    {{"live", "amend-signoff", "", ""}, R"(Live { command: AmendSignoff { self_id: "", message: [""] } })"},
    {{"new-alarm", "s", "1", "--message-file", ""}, "MissingValue"},
    {{"help", ""}, "UnknownSubcommand"}};
// Each row runs as a test of its own, numbered by its index, so a row put in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Positions, EmptyWord, testing::ValuesIn(empty_word_cases));

}  // namespace
