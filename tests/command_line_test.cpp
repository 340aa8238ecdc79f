// to_command_line gives words that parse back to an equal value.
#include "kiv/cli/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kiv/cli/parse.hpp"
#include "kiv/cli/render_command.hpp"
#include "value_generator.hpp"

namespace {

using kiv::cli::Commands;
using kiv::cli::LiveCommands;
using kiv::cli::to_command_line;

// argv holds views into words and copies no text, so words has to stay alive and unchanged through
// the parse.
kiv::cli::ParseResult parse_words(const std::vector<std::string>& words) {
  const std::vector<std::string_view> argv(words.begin(), words.end());
  return kiv::cli::parse_command_line(argv);
}

// Used in failure messages only: a word goes through render_value and is followed by a space, the
// last one included.
std::string shown(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += kiv::cli::render_value(w) + ' ';
  return out;
}

TEST(ToCommandLine, CanonicalWords) {
  EXPECT_EQ(to_command_line(Commands::Whoami{}), (std::vector<std::string>{"kiv", "whoami"}));
  // The text -f looks like an option, so -- has to stand before the positionals; --deferred is a
  // real option and goes ahead of it. The absent optional gives no word.
  EXPECT_EQ(to_command_line(Commands::Send{"t", "-f", std::nullopt, true}),
            (std::vector<std::string>{"kiv", "send", "--deferred", "--", "t", "-f"}));
  // The option comes before the positional with its value joined by =, and w needs no -- because
  // it does not begin with a dash.
  EXPECT_EQ(to_command_line(Commands::Live{LiveCommands::Start{"w", 600}}),
            (std::vector<std::string>{"kiv", "live", "start", "--period=600", "w"}));
  // One -- covers the whole list, --x included, and the empty text keeps a word of its own;
  // dropping it would shorten the list from three to two.
  EXPECT_EQ(to_command_line(Commands::Live{LiveCommands::AmendSignoff{"p", {"a", "--x", ""}}}),
            (std::vector<std::string>{"kiv", "live", "amend-signoff", "--", "p", "a", "--x", ""}));
}

// A record made by hand with its required words only: flags off, optionals
// absent, numbers 0, texts empty (a default of the grammar is not the
// record's).
TEST(ToCommandLine, HandBuiltRecordsOfEveryVariant) {
  using L = LiveCommands;
  using Words = std::vector<std::string>;
  // A required positional is written even when empty or 0, since leaving it out would shift the
  // words after it: _psyche-wrapper gives s, 0, 0, n. An absent optional and a flag that is off
  // give nothing. Poll writes --timeout=0 because 0 is not the grammar's default, and omission
  // would parse back as that default.
  const std::pair<Commands, Words> rows[] = {
      {Commands::Setup{.id = "i"}, {"kiv", "setup", "i", ""}},
      {Commands::Poll{.id = "i"}, {"kiv", "poll", "--timeout=0", "i", ""}},
      {Commands::Send{.target = "t"}, {"kiv", "send", "t"}},
      {Commands::Ring{.target = "t"}, {"kiv", "ring", "t"}},
      {Commands::List{}, {"kiv", "list"}},
      {Commands::Whoami{}, {"kiv", "whoami"}},
      {Commands::Stop{}, {"kiv", "stop"}},
      {Commands::CleanupSession{}, {"kiv", "cleanup-session"}},
      {Commands::GsdSetup{}, {"kiv", "gsd-setup"}},
      {Commands::Reboot{}, {"kiv", "reboot"}},
      {Commands::Signoff{.id = "i"}, {"kiv", "signoff", "i"}},
      {Commands::Stash{.id = "i"}, {"kiv", "stash", "i"}},
      {Commands::Reply{.sender = "s"}, {"kiv", "reply", "s"}},
      {Commands::SessionResume{}, {"kiv", "session-resume"}},
      {Commands::PluginSessionStart{}, {"kiv", "plugin-session-start"}},
      {Commands::NewAlarm{.self_id = "s", .time_spec = "5m"}, {"kiv", "new-alarm", "s", "5m"}},
      {Commands::VersionRemind{.old = "1"}, {"kiv", "version-remind", "1"}},
      {Commands::HookSubagentStart{}, {"kiv", "hook-subagent-start"}},
      {Commands::HookSubagentStop{}, {"kiv", "hook-subagent-stop"}},
      {Commands::ListWorking{}, {"kiv", "list-working"}},
      {Commands::PsycheWrapper{.self_id = "s", .session_name = "n"}, {"kiv", "_psyche-wrapper", "s", "0", "0", "n"}},
      {Commands::SpineWrapper{.spine_id = "s", .touch_id = "t"}, {"kiv", "_spine-wrapper", "s", "t"}},
      {Commands::TouchWrapper{.spine_id = "s", .touch_id = "t"}, {"kiv", "_touch-wrapper", "s", "t"}},
      {Commands::HookCheck{}, {"kiv", "hook-check"}},
      {Commands::HookIdle{}, {"kiv", "hook-idle"}},
      {Commands::HookPrompt{}, {"kiv", "hook-prompt"}},
      {Commands::Doctor{}, {"kiv", "doctor"}},
      {Commands::EchoCommune{.session_uuid = "u", .self_id = "s", .psyche_id = "p"},
       {"kiv", "_echo-commune", "u", "s", "p"}},
      {Commands::Live{L::Start{.id = "i"}}, {"kiv", "live", "start", "i"}},
      {Commands::Live{L::Stop{}}, {"kiv", "live", "stop"}},
      {Commands::Live{L::List{}}, {"kiv", "live", "list"}},
      {Commands::Live{L::Commune{}}, {"kiv", "live", "commune"}},
      {Commands::Live{L::PulseWait{}}, {"kiv", "live", "pulse-wait", "0"}},
      {Commands::Live{L::ListPsyches{}}, {"kiv", "live", "list-psyches"}},
      {Commands::Live{L::ContextSave{.self_id = "s"}}, {"kiv", "live", "context-save", "s"}},
      {Commands::Live{L::PsycheDownload{}}, {"kiv", "live", "psyche-download"}},
      {Commands::Live{L::ClearPsyche{}}, {"kiv", "live", "clear-psyche"}},
      {Commands::Live{L::SuppressDrift{.self_id = "s", .project = "p"}}, {"kiv", "live", "suppress-drift", "s", "p"}},
      {Commands::Live{L::Revive{.id = "i"}}, {"kiv", "live", "revive", "i"}},
      {Commands::Live{L::BootSpine{.id = "i"}}, {"kiv", "live", "boot-spine", "i"}},
      {Commands::Live{L::Signoff{.id = "i"}}, {"kiv", "live", "signoff", "i"}},
      {Commands::Live{L::AmendSignoff{.self_id = "s"}}, {"kiv", "live", "amend-signoff", "s"}},
      {Commands::Live{L::Fork{.src = "a", .new_id = "b"}}, {"kiv", "live", "fork", "a", "b"}},
      {Commands::Live{L::PickSpec{}}, {"kiv", "live", "pick-spec"}},
  };
  for (const auto& [command, words] : rows) EXPECT_EQ(to_command_line(command), words) << shown(words);
}

TEST(ToCommandLine, GeneratedValuesOfEveryVariantComeBackEqual) {
  // The seed is a constant, not taken from the clock, to let a failing value turn up again on the
  // next run.
  kiv::testing_support::ValueGenerator generate(20261215);
  // One flag for each alternative of the variant, indexed by command.index(); a new alternative
  // enlarges it without an edit here.
  std::vector<bool> seen(std::variant_size_v<Commands::variant_type>);
  for (int i = 0; i < 4000; ++i) {
    const Commands command = generate.command();
    seen[command.index()] = true;
    const std::vector<std::string> words = to_command_line(command);
    const auto parsed = parse_words(words);
    // ASSERT rather than EXPECT: the next line reads parsed.value(), which holds nothing when the
    // parse failed.
    ASSERT_TRUE(parsed) << kiv::cli::render_command(command) << "\n" << shown(words) << "\n" << parsed.error();
    ASSERT_EQ(*parsed.value().command, command) << kiv::cli::render_command(command) << "\n" << shown(words);
  }
  // A variant the generator never made would pass the round trip unseen, so coverage is checked on
  // its own.
  for (std::size_t v = 0; v < seen.size(); ++v) EXPECT_TRUE(seen[v]) << "variant " << v << " never generated";
}

TEST(ToCommandLine, BoundsAndEdgesComeBackEqual) {
  // Values that a careless writer or parser would lose: the largest unsigned numbers, past the
  // signed range of their width; texts that are empty or look like options, such as --, --help and
  // -1; and a path holding both a dash and an equals sign. Each must come back as data, not as an
  // option.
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
