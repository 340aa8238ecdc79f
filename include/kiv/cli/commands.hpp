// The typed result of parsing a `kiv` command line.
#pragma once

#include <optional>
#include <variant>

#include "kiv/cli/catalogue/live.hpp"
#include "kiv/cli/catalogue/messaging.hpp"
#include "kiv/cli/catalogue/scheduling.hpp"
#include "kiv/cli/export.hpp"

namespace kiv::cli {

// The top-level subcommands, one alternative each, in dispatch order: the
// order of the help listing and of extraction.
struct Commands : std::variant<cmd::Setup,
                               cmd::Poll,
                               cmd::Send,
                               cmd::Ring,
                               cmd::List,
                               cmd::Whoami,
                               cmd::Stop,
                               cmd::CleanupSession,
                               cmd::GsdSetup,
                               cmd::Reboot,
                               cmd::Signoff,
                               cmd::Stash,
                               cmd::Reply,
                               cmd::SessionResume,
                               cmd::PluginSessionStart,
                               cmd::Live,
                               cmd::NewAlarm,
                               cmd::VersionRemind,
                               cmd::HookSubagentStart,
                               cmd::HookSubagentStop,
                               cmd::ListWorking,
                               cmd::PsycheWrapper,
                               cmd::SpineWrapper,
                               cmd::TouchWrapper,
                               cmd::HookCheck,
                               cmd::HookIdle,
                               cmd::HookPrompt,
                               cmd::Doctor,
                               cmd::EchoCommune> {
  using variant_type = variant;
  using variant::variant;

  // Copied, moved, destroyed and compared by the library: the variant's
  // machinery over its 29 alternatives is compiled there once, not in every
  // file that holds a command.
  Commands() = default;
  // The copy, move and destroy members are declared as a set: with a copy constructor declared,
  // the compiler no longer supplies the moves, so dropping just those would quietly turn each move
  // into a copy.
  KIV_CLI_EXPORT Commands(const Commands& other);
  // Being noexcept lets std::vector move its elements when it grows instead of copying them; an
  // exception that escaped here would end the process.
  KIV_CLI_EXPORT Commands(Commands&& other) noexcept;
  // Assignment can change which alternative is held, so references taken earlier with std::get
  // must not be used afterwards.
  KIV_CLI_EXPORT Commands& operator=(const Commands& other);
  KIV_CLI_EXPORT Commands& operator=(Commands&& other) noexcept;
  // Not virtual, and neither is std::variant's, so a Commands must not be deleted through a
  // pointer to its variant base.
  KIV_CLI_EXPORT ~Commands();
  // An exact match for two Commands, so it is chosen over std::variant's own operator== template,
  // which would need a conversion to the base. The alternative counts as well as the fields: a
  // SpineWrapper and a TouchWrapper with the same two ids are not equal.
  KIV_CLI_EXPORT friend bool operator==(const Commands& a, const Commands& b);

  using Setup = cmd::Setup;
  using Poll = cmd::Poll;
  using Send = cmd::Send;
  using Ring = cmd::Ring;
  using List = cmd::List;
  using Whoami = cmd::Whoami;
  using Stop = cmd::Stop;
  using CleanupSession = cmd::CleanupSession;
  using GsdSetup = cmd::GsdSetup;
  using Reboot = cmd::Reboot;
  using Signoff = cmd::Signoff;
  using Stash = cmd::Stash;
  using Reply = cmd::Reply;
  using SessionResume = cmd::SessionResume;
  using PluginSessionStart = cmd::PluginSessionStart;
  using Live = cmd::Live;
  using NewAlarm = cmd::NewAlarm;
  using VersionRemind = cmd::VersionRemind;
  using HookSubagentStart = cmd::HookSubagentStart;
  using HookSubagentStop = cmd::HookSubagentStop;
  using ListWorking = cmd::ListWorking;
  using PsycheWrapper = cmd::PsycheWrapper;
  using SpineWrapper = cmd::SpineWrapper;
  using TouchWrapper = cmd::TouchWrapper;
  using HookCheck = cmd::HookCheck;
  using HookIdle = cmd::HookIdle;
  using HookPrompt = cmd::HookPrompt;
  using Doctor = cmd::Doctor;
  using EchoCommune = cmd::EchoCommune;
};

// The root of a parse. A default Cli holds no command, whereas a default Commands already holds
// its first alternative, Setup; the optional keeps those two states apart.
struct Cli {
  // Always present after a successful parse.
  std::optional<Commands> command{};

  // Two values without a command are equal, and one without never equals one with.
  friend bool operator==(const Cli&, const Cli&) = default;
};

}  // namespace kiv::cli
