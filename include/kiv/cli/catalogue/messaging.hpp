// Messaging and maintenance commands: perches, delivery, listing, sessions,
// diagnostics, and three deprecated commands kept parseable but hidden.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kiv/cmdline/field.hpp"

namespace kiv::cli::cmd {

// Takes one or two words: `setup a1` gives mode "listen", and `setup a1 other` gives mode "other".
struct Setup {
  std::string id{};
  // Empty in a value built in code; "listen" comes from the grammar and is filled in only by
  // parsing.
  std::string mode{};

  static constexpr auto grammar =
      cmdline::grammar({.name = "setup", .variant = "Setup", .help = "Register a perch (listener inbox)"},
                       KIV_CMDLINE_FIELD(Setup, id),
                       KIV_CMDLINE_FIELD(Setup, mode).default_value("listen"));
  friend bool operator==(const Setup&, const Setup&) = default;
};

// Only id and mode are positional; the other members are options, so their order on the line does
// not matter to the two words.
struct Poll {
  std::string id{};
  std::string mode{};
  bool setup = false;
  bool live = false;
  bool psyche = false;
  // In milliseconds, while pulse_interval is in seconds: an interval of 30 spans 60 full timeouts
  // of 500. The 0 here is replaced by 500 when a line is parsed, but remains in a Poll built
  // directly.
  std::uint64_t timeout = 0;
  std::optional<std::string> session_id{};
  // Empty means that no pulse was asked for, which is different from an interval of 0.
  std::optional<std::uint64_t> pulse_interval{};
  bool once = false;

  // The default of timeout is given as text, the way it would be typed, though the member is a
  // number.
  static constexpr auto grammar = cmdline::grammar(
      {.name = "poll", .variant = "Poll", .help = "Poll for incoming messages"},
      KIV_CMDLINE_FIELD(Poll, id),
      KIV_CMDLINE_FIELD(Poll, mode).default_value("listen"),
      KIV_CMDLINE_FIELD(Poll, setup).option(),
      KIV_CMDLINE_FIELD(Poll, live).option(),
      KIV_CMDLINE_FIELD(Poll, psyche).option(),
      KIV_CMDLINE_FIELD(Poll, timeout)
          .option()
          .default_value("500")
          .help("TCP accept timeout in milliseconds (default: 500)"),
      KIV_CMDLINE_FIELD(Poll, session_id)
          .option()
          .help("Use this session ID instead of generating one (accepts Claude Code UUID)"),
      KIV_CMDLINE_FIELD(Poll, pulse_interval)
          .option()
          .help("Pulse interval in seconds. Emit PULSE_TRIGGER and exit after this many seconds with no message"),
      KIV_CMDLINE_FIELD(Poll, once)
          .option()
          .help("Exit after delivering one event (legacy one-shot mode for Bash fallback callers). Default behavior is "
                "stream mode (long-running, one <EVENT> line per delivery)"));
  friend bool operator==(const Poll&, const Poll&) = default;
};

// `send bob alice` gives target "bob" and from "alice". The alias yields this same type, so
// `deliver bob` cannot be told from `send bob` afterwards.
struct Send {
  std::string target{};
  std::optional<std::string> from{};
  // Spelled --reply-to on the line. The help text of Reply refers to that spelling, so renaming
  // this member means updating the text there.
  std::optional<std::string> reply_to{};
  bool deferred = false;

  static constexpr auto grammar = cmdline::grammar(
      {.name = "send",
       .variant = "Send",
       .help = "Send a message to a target perch (fire-and-forget)",
       .aliases = {"deliver"}},
      KIV_CMDLINE_FIELD(Send, target),
      KIV_CMDLINE_FIELD(Send, from),
      KIV_CMDLINE_FIELD(Send, reply_to).option().help("Reply to a sender (formerly standalone reply command)"),
      KIV_CMDLINE_FIELD(Send, deferred)
          .option()
          .help("Deferred delivery: spool only, no TCP wake. Hooks deliver on natural cadence"));
  friend bool operator==(const Send&, const Send&) = default;
};

// Shares its two words with Send but has neither --reply-to nor --deferred.
struct Ring {
  std::string target{};
  std::optional<std::string> from{};

  static constexpr auto grammar = cmdline::grammar(
      {.name = "ring", .variant = "Ring", .help = "Send a message and wait for reply (alias: ask)", .aliases = {"ask"}},
      KIV_CMDLINE_FIELD(Ring, target),
      KIV_CMDLINE_FIELD(Ring, from));
  friend bool operator==(const Ring&, const Ring&) = default;
};

// A separate type from live::List with the same flags: this one lists perches, the other live
// agents. A change to the flags of one does not reach the other.
struct List {
  bool all = false;
  bool offline = false;
  bool here = false;

  static constexpr auto grammar = cmdline::grammar(
      {.name = "list",
       .variant = "List",
       .help = "List active perches. Default: shows only online perches. Use --all to include offline, --offline for "
               "offline-only, --here to filter by current repo (matched via info.json.project_history overlap)"},
      KIV_CMDLINE_FIELD(List, all).option().help("Include offline perches alongside online ones"),
      KIV_CMDLINE_FIELD(List, offline)
          .option()
          .conflicts_with("all")
          .help("Show only offline perches (mutually exclusive with --all)"),
      KIV_CMDLINE_FIELD(List, here).option().help("Filter perches by current-cwd repo-name overlap (project_history)"));
  friend bool operator==(const List&, const List&) = default;
};

// Carries no data, so the session has to be found from the surroundings when the command runs.
struct Whoami {
  static constexpr auto grammar = cmdline::grammar(
      {.name = "whoami", .variant = "Whoami", .help = "Identify which active perch belongs to this session"});
  friend bool operator==(const Whoami&, const Whoami&) = default;
};

// As neither id nor all is required, a bare `stop` parses too and reaches the code that runs it
// with id empty and all false.
struct Stop {
  std::optional<std::string> id{};
  bool all = false;

  static constexpr auto grammar =
      cmdline::grammar({.name = "stop", .variant = "Stop", .help = "Stop a perch or all perches"},
                       KIV_CMDLINE_FIELD(Stop, id),
                       KIV_CMDLINE_FIELD(Stop, all).option());
  friend bool operator==(const Stop&, const Stop&) = default;
};

// The session is an optional positional word, unlike the session_id of Poll, which is an option.
struct CleanupSession {
  std::optional<std::string> session_id{};

  static constexpr auto grammar =
      cmdline::grammar({.name = "cleanup-session", .variant = "CleanupSession", .help = "Clean up a session"},
                       KIV_CMDLINE_FIELD(CleanupSession, session_id));
  friend bool operator==(const CleanupSession&, const CleanupSession&) = default;
};

struct GsdSetup {
  static constexpr auto grammar =
      cmdline::grammar({.name = "gsd-setup", .variant = "GsdSetup", .help = "Set up GSD workflow"});
  friend bool operator==(const GsdSetup&, const GsdSetup&) = default;
};

// An empty id says that none was typed, not that the agent's name is empty.
struct Reboot {
  std::optional<std::string> id{};

  static constexpr auto grammar = cmdline::grammar({.name = "reboot", .variant = "Reboot", .help = "Reboot an agent"},
                                                   KIV_CMDLINE_FIELD(Reboot, id));
  friend bool operator==(const Reboot&, const Reboot&) = default;
};

// Has no message, unlike live::Signoff, so -m is not declared for this older form.
struct Signoff {
  std::string id{};
  // Text, not a flag; any word typed here makes it present, "false" included.
  std::optional<std::string> has_psyche{};

  static constexpr auto grammar = cmdline::grammar(
      {.name = "signoff", .variant = "Signoff", .help = "Deprecated: use `live signoff` instead", .hidden = true},
      KIV_CMDLINE_FIELD(Signoff, id),
      KIV_CMDLINE_FIELD(Signoff, has_psyche));
  friend bool operator==(const Signoff&, const Signoff&) = default;
};

// Holds the same members as Signoff, yet the two types do not compare or convert to each other.
struct Stash {
  std::string id{};
  std::optional<std::string> has_psyche{};

  static constexpr auto grammar =
      cmdline::grammar({.name = "stash", .variant = "Stash", .help = "Deprecated: use signoff instead", .hidden = true},
                       KIV_CMDLINE_FIELD(Stash, id),
                       KIV_CMDLINE_FIELD(Stash, has_psyche));
  friend bool operator==(const Stash&, const Stash&) = default;
};

// The first word is the one being answered: `reply bob alice` gives sender "bob" and my_id
// "alice", where the newer form puts the sender after --reply-to.
struct Reply {
  std::string sender{};
  std::optional<std::string> my_id{};

  static constexpr auto grammar = cmdline::grammar(
      {.name = "reply", .variant = "Reply", .help = "Deprecated: use `send --reply-to` instead", .hidden = true},
      KIV_CMDLINE_FIELD(Reply, sender),
      KIV_CMDLINE_FIELD(Reply, my_id));
  friend bool operator==(const Reply&, const Reply&) = default;
};

struct SessionResume {
  static constexpr auto grammar =
      cmdline::grammar({.name = "session-resume", .variant = "SessionResume", .help = "Resume a session"});
  // With no members to compare, two values are always equal.
  friend bool operator==(const SessionResume&, const SessionResume&) = default;
};

struct PluginSessionStart {
  static constexpr auto grammar =
      cmdline::grammar({.name = "plugin-session-start",
                        .variant = "PluginSessionStart",
                        .help = "Plugin SessionStart hook handler (env var injection + session-resume)"});
  friend bool operator==(const PluginSessionStart&, const PluginSessionStart&) = default;
};

// A bare `doctor` leaves fix false; repairs have to be asked for with --fix.
struct Doctor {
  bool fix = false;

  static constexpr auto grammar = cmdline::grammar(
      {.name = "doctor", .variant = "Doctor", .help = "Run diagnostic checks on kiv/nvk health"},
      KIV_CMDLINE_FIELD(Doctor, fix).option().help("Auto-fix issues (clean stale perches, registry entries)"));
  friend bool operator==(const Doctor&, const Doctor&) = default;
};

}  // namespace kiv::cli::cmd
