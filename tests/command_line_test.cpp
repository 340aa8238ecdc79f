// to_command_line gives words that parse back to an equal value.
#include "kiv/cli/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/cli/parse.hpp"
#include "kiv/cli/render_command.hpp"
#include "value_generator.hpp"

namespace {

using kiv::cli::Commands;
using kiv::cli::LiveCommands;
using kiv::cli::to_command_line;

kiv::cli::ParseResult parse_words(const std::vector<std::string>& words) {
  const std::vector<std::string_view> argv(words.begin(), words.end());
  return kiv::cli::parse_command_line(argv);
}

std::string shown(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += kiv::cli::render_value(w) + ' ';
  return out;
}

TEST(ToCommandLine, CanonicalWords) {
  EXPECT_EQ(to_command_line(Commands::Whoami{}), (std::vector<std::string>{"kiv", "whoami"}));
  EXPECT_EQ(to_command_line(Commands::Send{"t", "-f", std::nullopt, true}),
            (std::vector<std::string>{"kiv", "send", "--deferred", "--", "t", "-f"}));
  // A record made by hand: flags off, optionals absent, numbers 0.
  EXPECT_EQ(to_command_line(Commands::Send{.target = "t"}), (std::vector<std::string>{"kiv", "send", "t"}));
  EXPECT_EQ(to_command_line(Commands::Live{LiveCommands::Start{.id = "w"}}),
            (std::vector<std::string>{"kiv", "live", "start", "w"}));
  EXPECT_EQ(to_command_line(Commands::PsycheWrapper{.self_id = "s"}),
            (std::vector<std::string>{"kiv", "_psyche-wrapper", "s", "0", "0", ""}));
  EXPECT_EQ(to_command_line(Commands::Live{LiveCommands::Start{"w", 600}}),
            (std::vector<std::string>{"kiv", "live", "start", "--period=600", "w"}));
  EXPECT_EQ(to_command_line(Commands::Live{LiveCommands::AmendSignoff{"p", {"a", "--x", ""}}}),
            (std::vector<std::string>{"kiv", "live", "amend-signoff", "--", "p", "a", "--x", ""}));
}

TEST(ToCommandLine, GeneratedValuesOfEveryVariantComeBackEqual) {
  kiv::testing_support::ValueGenerator generate(20261215);
  std::vector<bool> seen(std::variant_size_v<Commands::variant_type>);
  for (int i = 0; i < 4000; ++i) {
    const Commands command = generate.any<Commands>();
    seen[command.index()] = true;
    const std::vector<std::string> words = to_command_line(command);
    const auto parsed = parse_words(words);
    ASSERT_TRUE(parsed) << kiv::cli::render_command(command) << "\n" << shown(words) << "\n" << parsed.error();
    ASSERT_EQ(*parsed.value().command, command) << kiv::cli::render_command(command) << "\n" << shown(words);
  }
  for (std::size_t v = 0; v < seen.size(); ++v) EXPECT_TRUE(seen[v]) << "variant " << v << " never generated";
}

TEST(ToCommandLine, BoundsAndEdgesComeBackEqual) {
  const Commands commands[] = {
      Commands::PsycheWrapper{"", UINT64_MAX, UINT32_MAX, "-"},
      Commands::PsycheWrapper{"--", 0, 0, "--help"},
      Commands::Poll{"-1", "", true, false, true, 0, "", UINT64_MAX, true},
      Commands::NewAlarm{"s", "-5m", std::filesystem::path("-p=q"), {"-m", "--message-file", "x"}},
      Commands::EchoCommune{true, true, "help", "--force", "\xc3\xa9\xcc\x81"},
      Commands::Live{LiveCommands::Signoff{"id", "-y", "--message=x"}},
      Commands::Live{LiveCommands::ContextSave{"s", {}}},
  };
  for (const Commands& command : commands) {
    const auto words = to_command_line(command);
    const auto parsed = parse_words(words);
    ASSERT_TRUE(parsed) << shown(words) << parsed.error();
    EXPECT_EQ(*parsed.value().command, command) << shown(words);
  }
}

}  // namespace
