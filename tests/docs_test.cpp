// Roff escaping for the manual pages.
#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "reference.hpp"

namespace {

TEST(Roff, EscapesWhatRoffWouldReadAsMarkup) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"plain text", "plain text"},
      {".starts with a period", "\\&.starts with a period"},
      {"'starts with an apostrophe", "\\&'starts with an apostrophe"},
      {"mid. sentence's", "mid. sentence's"},
      {"a \\ backslash", "a \\e backslash"},
      {"fire-and-forget", "fire-and-forget"},
      {"Source \u2192 target \u2014 done", "Source \\(-> target \\(em done"},
      {"caf\u00e9", "caf\\[u00E9]"},
  };
  for (const auto& [text, roff] : rows) EXPECT_EQ(kiv::docs::roff_escape(text), roff) << text;
  EXPECT_EQ(kiv::docs::roff_escape("--reply-to", true), "\\-\\-reply\\-to");
}

}  // namespace
