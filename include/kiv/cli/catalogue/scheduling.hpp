// Scheduling, hook and supervisor commands: timed reminders, the handlers
// that Claude Code's hooks invoke, and the internal loops the tool spawns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kiv/cmdline/field.hpp"

namespace kiv::cli::cmd {

struct NewAlarm {
  std::string self_id{};
  std::string time_spec{};
  // Unset and set-but-empty are different values. The parser refuses an empty path, so a record
  // built in code with one has no command line that parses back to it.
  std::optional<std::filesystem::path> message_file{};
  // Holds one element per word, not one joined text, and stays empty when no positional message is
  // given.
  std::vector<std::string> message{};

  static constexpr auto grammar = cmdline::grammar(
      {.name = "new-alarm",
       .variant = "NewAlarm",
       .help = "Schedule a one-shot timed reminder (formerly the live-scoped timed-pulse subcommand; relocated under "
               "$KIV because the Self listener owns firing. See Phase 18.7)",
       .body = "The alarm's message, read from standard input when neither a message nor --message-file is given"},
      KIV_CMDLINE_FIELD(NewAlarm, self_id),
      KIV_CMDLINE_FIELD(NewAlarm, time_spec),
      KIV_CMDLINE_FIELD(NewAlarm, message_file)
          .option()
          .help("Optional path to a file whose contents are used as the alarm body. Takes precedence over stdin when "
                "set. "
                "Positional message args still win over both (MSYS-safe transports, D-14)"),
      KIV_CMDLINE_FIELD(NewAlarm, message).takes_rest());
  friend bool operator==(const NewAlarm&, const NewAlarm&) = default;
};

struct VersionRemind {
  std::string old{};

  static constexpr auto grammar = cmdline::grammar(
      {.name = "version-remind",
       .variant = "VersionRemind",
       .help = "DEPRECATED (hotfix-260517-6om): 'Remind me later' AUQ option removed in v1.10.12 due to "
               "infinite-loop risk (sentinel rollback \u2192 next Stop fires immediately \u2192 loop). Subcommand "
               "retained for any in-flight invocations from older block payloads; do NOT advertise. Future cleanup: "
               "full removal in a later milestone",
       .hidden = true},
      KIV_CMDLINE_FIELD(VersionRemind, old)
          .help(
              "The previous version to roll the sentinel back to (e.g. `1.10.9`). MUST match the `old` value from the "
              "<nvk-version-changelog> block Claude received \u2014 the subcommand has no way to infer it otherwise"));
  friend bool operator==(const VersionRemind&, const VersionRemind&) = default;
};

struct HookSubagentStart {
  static constexpr auto grammar = cmdline::grammar({.name = "hook-subagent-start",
                                                    .variant = "HookSubagentStart",
                                                    .help = "Hidden: SubagentStart hook handler (reads stdin JSON)",
                                                    .hidden = true});
  // With no fields to compare, two values are always equal; the type alone says which hook fired.
  friend bool operator==(const HookSubagentStart&, const HookSubagentStart&) = default;
};

struct HookSubagentStop {
  static constexpr auto grammar = cmdline::grammar({.name = "hook-subagent-stop",
                                                    .variant = "HookSubagentStop",
                                                    .help = "Hidden: SubagentStop hook handler (reads stdin JSON)",
                                                    .hidden = true});
  friend bool operator==(const HookSubagentStop&, const HookSubagentStop&) = default;
};

struct ListWorking {
  // Keeps "no id given" apart from an id: `kiv list-working` leaves it unset, `kiv list-working a`
  // stores "a".
  std::optional<std::string> self_id{};

  static constexpr auto grammar =
      cmdline::grammar({.name = "list-working", .variant = "ListWorking", .help = "List active working perches"},
                       KIV_CMDLINE_FIELD(ListWorking, self_id));
  friend bool operator==(const ListWorking&, const ListWorking&) = default;
};

struct PsycheWrapper {
  std::string self_id{};
  std::uint64_t period = 0;
  // Holds at most 4294967295; a larger number is a BadValue and does not wrap round to 0.
  std::uint32_t gen = 0;
  std::string session_name{};

  static constexpr auto grammar = cmdline::grammar({.name = "_psyche-wrapper",
                                                    .variant = "PsycheWrapper",
                                                    .help = "Hidden: Psyche wrapper loop (spawned by live start)",
                                                    .hidden = true},
                                                   KIV_CMDLINE_FIELD(PsycheWrapper, self_id),
                                                   KIV_CMDLINE_FIELD(PsycheWrapper, period),
                                                   KIV_CMDLINE_FIELD(PsycheWrapper, gen),
                                                   KIV_CMDLINE_FIELD(PsycheWrapper, session_name));
  friend bool operator==(const PsycheWrapper&, const PsycheWrapper&) = default;
};

struct SpineWrapper {
  std::string spine_id{};
  std::string touch_id{};

  static constexpr auto grammar = cmdline::grammar({.name = "_spine-wrapper",
                                                    .variant = "SpineWrapper",
                                                    .help = "Hidden: Spine wrapper loop (spawned by boot-spine)",
                                                    .hidden = true},
                                                   KIV_CMDLINE_FIELD(SpineWrapper, spine_id),
                                                   KIV_CMDLINE_FIELD(SpineWrapper, touch_id));
  friend bool operator==(const SpineWrapper&, const SpineWrapper&) = default;
};

struct TouchWrapper {
  std::string spine_id{};
  std::string touch_id{};

  static constexpr auto grammar =
      cmdline::grammar({.name = "_touch-wrapper",
                        .variant = "TouchWrapper",
                        .help = "Hidden: Touch health-check loop (spawned by Spine wrapper)",
                        .hidden = true},
                       KIV_CMDLINE_FIELD(TouchWrapper, spine_id),
                       KIV_CMDLINE_FIELD(TouchWrapper, touch_id));
  friend bool operator==(const TouchWrapper&, const TouchWrapper&) = default;
};

struct HookCheck {
  static constexpr auto grammar = cmdline::grammar({.name = "hook-check",
                                                    .variant = "HookCheck",
                                                    .help = "Hidden: PreToolUse hook handler (reads stdin JSON)",
                                                    .hidden = true});
  friend bool operator==(const HookCheck&, const HookCheck&) = default;
};

struct HookIdle {
  static constexpr auto grammar =
      cmdline::grammar({.name = "hook-idle",
                        .variant = "HookIdle",
                        .help = "Hidden: Notification|idle_prompt hook handler (reads stdin JSON)",
                        .hidden = true});
  friend bool operator==(const HookIdle&, const HookIdle&) = default;
};

struct HookPrompt {
  static constexpr auto grammar = cmdline::grammar({.name = "hook-prompt",
                                                    .variant = "HookPrompt",
                                                    .help = "Hidden: UserPromptSubmit hook handler (reads stdin JSON)",
                                                    .hidden = true});
  friend bool operator==(const HookPrompt&, const HookPrompt&) = default;
};

struct EchoCommune {
  bool force = false;
  bool forward_to_self = false;
  std::string session_uuid{};
  std::string self_id{};
  std::string psyche_id{};

  static constexpr auto grammar = cmdline::grammar(
      {.name = "_echo-commune",
       .variant = "EchoCommune",
       .help = "Hidden: Echo commune handler (spawned by wrapper sentinel or Phase 29 trigger paths)",
       .hidden = true},
      KIV_CMDLINE_FIELD(EchoCommune, force)
          .option()
          .help(
              "Phase 29 D12: bypass cadence + sentinel gates (wrapper-side check). PRESERVES the `KIV_ECHO_COMMUNE` "
              "recursion guard and the `--no-session-persistence` invariant unconditionally. Defaults to false so the "
              "existing Stop-hook and cadence callers stay backward compatible"),
      KIV_CMDLINE_FIELD(EchoCommune, forward_to_self)
          .option()
          .help(
              "Phase 29 D8: when true, the subprocess dual-dispatches the `<EVENT type=\"echo_commune\" ...>` envelope "
              "to Self's inbox in addition to the existing Psyche-bundle delivery. Defaults to false so cadence + "
              "Stop-hook fires stay Psyche-only"),
      KIV_CMDLINE_FIELD(EchoCommune, session_uuid),
      KIV_CMDLINE_FIELD(EchoCommune, self_id),
      KIV_CMDLINE_FIELD(EchoCommune, psyche_id));
  friend bool operator==(const EchoCommune&, const EchoCommune&) = default;
};

}  // namespace kiv::cli::cmd
