/*
 * Pins the exact text that render_value gives for single field values and render_command for whole
 * commands: fields appear as `name: value` in braces, a nested command is rendered in place the
 * same way, and strings are quoted and escaped.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kiv/cli/render_command.hpp"

namespace {

using kiv::cli::Commands;
using kiv::cli::LiveCommands;
using kiv::cli::render_command;
using kiv::cli::render_value;

TEST(RenderValue, EachTypeOfField) {
  EXPECT_EQ(render_value(std::string()), R"("")");
  // Quotes, tab and backslash are escaped but the apostrophe stays bare; in the raw literal `\t`
  // is two characters, not a tab.
  EXPECT_EQ(render_value(std::string("it's \"x\"\t\\")), R"("it's \"x\"\t\\")");
  EXPECT_EQ(render_value(true), "true");
  EXPECT_EQ(render_value(false), "false");
  EXPECT_EQ(render_value(std::uint64_t{0}), "0");
  // A conversion to a signed type on the way would print -1 here.
  EXPECT_EQ(render_value(UINT64_MAX), "18446744073709551615");
  EXPECT_EQ(render_value(UINT32_MAX), "4294967295");
  EXPECT_EQ(render_value(std::optional<std::uint64_t>(600)), "Some(600)");
  EXPECT_EQ(render_value(std::optional<std::string>()), "None");
  EXPECT_EQ(render_value(std::optional<std::string>("a\nb")), R"(Some("a\nb"))");
  EXPECT_EQ(render_value(std::vector<std::string>{}), "[]");
  EXPECT_EQ(render_value(std::vector<std::string>{"summary", "", "-x"}), R"(["summary", "", "-x"])");
  EXPECT_EQ(render_value(std::optional<std::filesystem::path>("dir/info.json")), R"(Some("dir/info.json"))");
#if !defined(_WIN32)
  // Windows paths hold wide characters, so a lone 0xFF byte would not be kept there as it is.
  EXPECT_EQ(render_value(std::filesystem::path("a\xff\"")), R"("a\xFF\"")");  // bytes that are not UTF-8
#endif
}

TEST(RenderCommand, VariantsWithAndWithoutFields) {
  EXPECT_EQ(render_command(Commands::Whoami{}), "Whoami");
  EXPECT_EQ(render_command(Commands::GsdSetup{}), "GsdSetup");
  EXPECT_EQ(render_command(Commands::Setup{"testid", "listen"}), R"(Setup { id: "testid", mode: "listen" })");
  EXPECT_EQ(render_command(Commands::Live{LiveCommands::ListPsyches{}}), "Live { command: ListPsyches }");
  EXPECT_EQ(render_command(Commands::Live{LiveCommands::PulseWait{120}}),
            "Live { command: PulseWait { seconds: 120 } }");
  // The flags differ and each id has its own letter, so swapped fields would show.
  EXPECT_EQ(render_command(Commands::EchoCommune{true, false, "u", "s", "p"}),
            R"(EchoCommune { force: true, forward_to_self: false, session_uuid: "u", self_id: "s", psyche_id: "p" })");
}

TEST(RenderCommand, NeverHoldsALineBreak) {
  // Breaks sit in both a plain and an optional string, as each must come out as a backslash and a
  // letter.
  const std::string rendered = render_command(Commands::Send{"a\nb", "c\r\n", std::nullopt, false});
  EXPECT_EQ(rendered.find('\n'), std::string::npos);
  EXPECT_EQ(rendered, R"(Send { target: "a\nb", from: Some("c\r\n"), reply_to: None, deferred: false })");
}

}  // namespace
