#include "kiv/app.hpp"

#include <gtest/gtest.h>

namespace {

TEST(WrapWidth, ColumnsThenTerminalThenAHundred) {
  EXPECT_EQ(kiv::app::wrap_width("80", 120), 80U);
  EXPECT_EQ(kiv::app::wrap_width(nullptr, 120), 120U);
  EXPECT_EQ(kiv::app::wrap_width(nullptr, 0), 100U);
  for (const char* bad : {"", "0", "-5", "80x", " 80"}) EXPECT_EQ(kiv::app::wrap_width(bad, 0), 100U) << bad;
}

TEST(Run, HelpIsWrappedToTheWidthAndOtherTextsAreNot) {
  const std::string_view argv[] = {"kiv", "help", "list"};
  const auto narrow = kiv::app::run(argv, 50);
  EXPECT_NE(narrow.out.find("Show only offline perches\n"), std::string::npos) << narrow.out;
  const auto wide = kiv::app::run(argv, 0);
  EXPECT_NE(wide.out.find("Show only offline perches (mutually exclusive with --all)\n"), std::string::npos);
}

TEST(Run, TheVersionLineNamesTheProgramAsTheRootDoes) {
  for (const std::string_view program : {"kiv", "/opt/bin/kiv-1.10", "C:\\tools\\KIV"}) {
    const std::string_view argv[] = {program, "--version"};
    const auto outcome = kiv::app::run(argv, 100);
    EXPECT_EQ(outcome.out, "kiv 1.10.15\n") << program;
    EXPECT_EQ(outcome.status, 0);
  }
}

TEST(Run, TheHelpOfHelpIsRenderedToo) {
  const std::string_view argv[] = {"kiv", "live", "help", "help"};
  const auto outcome = kiv::app::run(argv, 100);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(
      outcome.out.starts_with("Print this message or the help of the given subcommand(s)\n\nUsage: kiv live "
                              "help [COMMAND]...\n"))
      << outcome.out;
}

}  // namespace
