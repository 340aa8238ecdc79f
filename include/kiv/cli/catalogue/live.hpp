// Live agent commands: the `live` group and its sixteen subcommands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kiv/cli/export.hpp"
#include "kiv/cmdline/field.hpp"

namespace kiv::cli {

namespace live {

// Holds one parsed command in its data members and says how to parse it in the static `grammar`;
// the command structs below repeat this shape. The id is a positional word because its field is
// not marked option(), while period is, so `live start a1 --period 60` gives id "a1" and period
// 60.
struct Start {
  std::string id{};
  // Empty when the option is left out, which keeps "not given" apart from a typed 0.
  std::optional<std::uint64_t> period{};

  // Has to stand below the data members: the initializer of a static member is read where it
  // stands and can name only members already declared.
  static constexpr auto grammar = cmdline::grammar({.name = "start", .variant = "Start", .help = "Start a live agent"},
                                                   KIV_CMDLINE_FIELD(Start, id),
                                                   KIV_CMDLINE_FIELD(Start, period).option());
  // Compares id and period; `grammar` is static and takes no part. An empty period differs from
  // one that holds 0.
  friend bool operator==(const Start&, const Start&) = default;
};

// The grammar does not tie id to all, so a value may hold neither, either or both, and the code
// that runs the command decides what each case means.
struct Stop {
  std::optional<std::string> id{};
  bool all = false;

  static constexpr auto grammar =
      cmdline::grammar({.name = "stop", .variant = "Stop", .help = "Stop a live agent or all live agents"},
                       KIV_CMDLINE_FIELD(Stop, id),
                       KIV_CMDLINE_FIELD(Stop, all).option());
  friend bool operator==(const Stop&, const Stop&) = default;
};

// All three flags start false, which is the online-only listing. Only all and offline exclude each
// other; here combines with either, as in `live list --offline --here`.
struct List {
  bool all = false;
  bool offline = false;
  bool here = false;

  // The conflict names the other option by a string, so renaming the member `all` means changing
  // that string as well.
  static constexpr auto grammar = cmdline::grammar(
      {.name = "list",
       .variant = "List",
       .help = "List live agents. Default: shows only online agents. Use --all to include offline, --offline for "
               "offline-only, --here to filter by current repo"},
      KIV_CMDLINE_FIELD(List, all).option().help("Include offline live agents alongside online ones"),
      KIV_CMDLINE_FIELD(List, offline)
          .option()
          .conflicts_with("all")
          .help("Show only offline live agents (mutually exclusive with --all)"),
      KIV_CMDLINE_FIELD(List, here)
          .option()
          .help("Filter live agents by current-cwd repo-name overlap (project_history)"));
  friend bool operator==(const List&, const List&) = default;
};

// Only the sender's id is a member. The message is not on the command line, so whoever runs the
// command still has to read standard input.
struct Commune {
  std::optional<std::string> self_id{};

  static constexpr auto grammar = cmdline::grammar({.name = "commune",
                                                    .variant = "Commune",
                                                    .help = "Send a communal update (reads message body from stdin)",
                                                    .body = "The message body, read from standard input"},
                                                   KIV_CMDLINE_FIELD(Commune, self_id));
  // Two values with the same self_id are equal whatever their message bodies, since the body is
  // not stored.
  friend bool operator==(const Commune&, const Commune&) = default;
};

struct PulseWait {
  // The 0 is what a value built in code starts with, not a default of the command line: the
  // grammar declares none for this positional word.
  std::uint64_t seconds = 0;

  static constexpr auto grammar =
      cmdline::grammar({.name = "pulse-wait", .variant = "PulseWait", .help = "Wait for a pulse"},
                       KIV_CMDLINE_FIELD(PulseWait, seconds));
  friend bool operator==(const PulseWait&, const PulseWait&) = default;
};

// Has no members, so the type itself is the whole message: holding this alternative is what says
// which command was given.
struct ListPsyches {
  static constexpr auto grammar =
      cmdline::grammar({.name = "list-psyches", .variant = "ListPsyches", .help = "List psyche processes"});
  friend bool operator==(const ListPsyches&, const ListPsyches&) = default;
};

// The first word is the id and takes_rest() gives summary the words after it: `live context-save
// a1 parser done` yields self_id "a1" and summary {"parser", "done"}.
struct ContextSave {
  std::string self_id{};
  // Keeps the words apart as they were typed; a reader that wants one text has to join them.
  std::vector<std::string> summary{};

  static constexpr auto grammar =
      cmdline::grammar({.name = "context-save", .variant = "ContextSave", .help = "Save context for a live agent"},
                       KIV_CMDLINE_FIELD(ContextSave, self_id),
                       KIV_CMDLINE_FIELD(ContextSave, summary).takes_rest());
  friend bool operator==(const ContextSave&, const ContextSave&) = default;
};

// An empty self_id records that no id was typed; finding the agent is then left to the code that
// runs the command.
struct PsycheDownload {
  std::optional<std::string> self_id{};

  static constexpr auto grammar =
      cmdline::grammar({.name = "psyche-download", .variant = "PsycheDownload", .help = "Download psyche state"},
                       KIV_CMDLINE_FIELD(PsycheDownload, self_id));
  friend bool operator==(const PsycheDownload&, const PsycheDownload&) = default;
};

// Has the same member as PsycheDownload but must remain a type of its own, because the variant
// tells clearing from downloading by type alone.
struct ClearPsyche {
  std::optional<std::string> self_id{};

  static constexpr auto grammar =
      cmdline::grammar({.name = "clear-psyche", .variant = "ClearPsyche", .help = "Clear psyche state"},
                       KIV_CMDLINE_FIELD(ClearPsyche, self_id));
  friend bool operator==(const ClearPsyche&, const ClearPsyche&) = default;
};

// Both words are strings, so exchanging the two field lines of the grammar would still compile and
// would store the project as the id.
struct SuppressDrift {
  std::string self_id{};
  std::string project{};

  static constexpr auto grammar = cmdline::grammar(
      {.name = "suppress-drift",
       .variant = "SuppressDrift",
       .help = "Write a per-(self_id, project) drift suppression marker so future psyche-download invocations skip "
               "the same-project drift directive (D-09 \"Don't ask again\" option)"},
      KIV_CMDLINE_FIELD(SuppressDrift, self_id),
      KIV_CMDLINE_FIELD(SuppressDrift, project));
  friend bool operator==(const SuppressDrift&, const SuppressDrift&) = default;
};

// Takes the same words as Start; the separate type is what lets a reader tell a revival from a
// first start.
struct Revive {
  std::string id{};
  std::optional<std::uint64_t> period{};

  static constexpr auto grammar =
      cmdline::grammar({.name = "revive", .variant = "Revive", .help = "Revive a live agent"},
                       KIV_CMDLINE_FIELD(Revive, id),
                       KIV_CMDLINE_FIELD(Revive, period).option());
  friend bool operator==(const Revive&, const Revive&) = default;
};

// The id is a plain string rather than an optional, so there is no "not given" state for a reader
// to handle.
struct BootSpine {
  std::string id{};

  static constexpr auto grammar =
      cmdline::grammar({.name = "boot-spine", .variant = "BootSpine", .help = "Start the Spine supervisor"},
                       KIV_CMDLINE_FIELD(BootSpine, id));
  friend bool operator==(const BootSpine&, const BootSpine&) = default;
};

struct Signoff {
  std::string id{};
  // A positional word kept as text, not a flag: `live signoff a1 false` stores "false", which
  // still counts as given when tested with has_value().
  std::optional<std::string> has_psyche{};
  std::optional<std::string> message{};

  // short_name() makes message an option, so it never takes the place of has_psyche: `live signoff
  // a1 -m bye` fills id and message and leaves has_psyche empty.
  static constexpr auto grammar = cmdline::grammar(
      {.name = "signoff", .variant = "Signoff", .help = "Graceful signoff with INIT_SIGNOFF"},
      KIV_CMDLINE_FIELD(Signoff, id),
      KIV_CMDLINE_FIELD(Signoff, has_psyche),
      KIV_CMDLINE_FIELD(Signoff, message).short_name('m').help("Optional final commune message bundled with signoff"));
  friend bool operator==(const Signoff&, const Signoff&) = default;
};

// Unlike the message of Signoff, which is one option value, the notes here are the remaining
// words, one element each.
struct AmendSignoff {
  std::string self_id{};
  std::vector<std::string> message{};

  static constexpr auto grammar = cmdline::grammar({.name = "amend-signoff",
                                                    .variant = "AmendSignoff",
                                                    .help = "Amend Psyche context after signoff with additional notes"},
                                                   KIV_CMDLINE_FIELD(AmendSignoff, self_id),
                                                   KIV_CMDLINE_FIELD(AmendSignoff, message).takes_rest());
  friend bool operator==(const AmendSignoff&, const AmendSignoff&) = default;
};

// The source comes first and the new id second: `live fork a1 b2` gives src "a1" and new_id "b2".
// Parsing only stores the two; the checks its help texts describe need the agents' files and
// belong to running it.
struct Fork {
  std::string src{};
  std::string new_id{};
  std::optional<std::uint64_t> period{};

  static constexpr auto grammar = cmdline::grammar(
      {.name = "fork",
       .variant = "Fork",
       .help = "Fork an existing live agent's psyche state to a new ID and start it. Copies {src}.md and "
               "{src}-memformat.xml from psyche_dir, then runs `live start <new_id>`. Both ids are validated against "
               "id_validate regex"},
      KIV_CMDLINE_FIELD(Fork, src).help(
          "Source agent ID \u2014 must have an existing context file in psyches/tracked/"),
      KIV_CMDLINE_FIELD(Fork, new_id).help("New agent ID \u2014 must not already have an kivery perch"),
      KIV_CMDLINE_FIELD(Fork, period).option());
  friend bool operator==(const Fork&, const Fork&) = default;
};

struct PickSpec {
  // Whether this is set selects the kind of spec, so test for presence and not for an empty
  // string.
  std::optional<std::string> resolve{};

  static constexpr auto grammar = cmdline::grammar(
      {.name = "pick-spec",
       .variant = "PickSpec",
       .help = "Build an AskUserQuestion-ready JSON spec for /nvk:live no-arg picker. Without --resolve, emits an "
               "`auto`/`pick`/`prompt-new` spec based on project-local repo history. With --resolve <name>, emits a "
               "`resolve` spec describing cross-repo collision state for that name"},
      KIV_CMDLINE_FIELD(PickSpec, resolve)
          .option()
          .help("Resolve a user-typed agent name against project + kivery state. When set, output kind is \"resolve\" "
                "instead of auto/pick/prompt-new"));
  friend bool operator==(const PickSpec&, const PickSpec&) = default;
};

}  // namespace live

// The subcommands of `live`, in the order they are declared, listed and tried.
struct LiveCommands : std::variant<live::Start,
                                   live::Stop,
                                   live::List,
                                   live::Commune,
                                   live::PulseWait,
                                   live::ListPsyches,
                                   live::ContextSave,
                                   live::PsycheDownload,
                                   live::ClearPsyche,
                                   live::SuppressDrift,
                                   live::Revive,
                                   live::BootSpine,
                                   live::Signoff,
                                   live::AmendSignoff,
                                   live::Fork,
                                   live::PickSpec> {
  using variant_type = variant;
  using variant::variant;

  // Copied, moved, destroyed and compared by the library (src/cli/commands.cpp).
  LiveCommands() = default;
  // Inheriting the variant's constructors does not bring in its copy and move constructors as
  // such, so they are declared here.
  KIV_CLI_EXPORT LiveCommands(const LiveCommands& other);
  // noexcept lets containers such as std::vector move their elements rather than copy them when
  // they grow.
  KIV_CLI_EXPORT LiveCommands(LiveCommands&& other) noexcept;
  KIV_CLI_EXPORT LiveCommands& operator=(const LiveCommands& other);
  // Assigning an alternative, as in `command = live::Stop{}`, also ends here: these operators hide
  // the variant's own, so the inherited constructor first makes a temporary LiveCommands, which is
  // then moved in.
  KIV_CLI_EXPORT LiveCommands& operator=(LiveCommands&& other) noexcept;
  KIV_CLI_EXPORT ~LiveCommands();
  // For two LiveCommands this exact match is chosen over the comparison template of std::variant.
  // Its definition has to compare the bases, since a plain `a == b` there would call itself.
  KIV_CLI_EXPORT friend bool operator==(const LiveCommands& a, const LiveCommands& b);

  using Start = live::Start;
  using Stop = live::Stop;
  using List = live::List;
  using Commune = live::Commune;
  using PulseWait = live::PulseWait;
  using ListPsyches = live::ListPsyches;
  using ContextSave = live::ContextSave;
  using PsycheDownload = live::PsycheDownload;
  using ClearPsyche = live::ClearPsyche;
  using SuppressDrift = live::SuppressDrift;
  using Revive = live::Revive;
  using BootSpine = live::BootSpine;
  using Signoff = live::Signoff;
  using AmendSignoff = live::AmendSignoff;
  using Fork = live::Fork;
  using PickSpec = live::PickSpec;
};

namespace cmd {

struct Live {
  // Starts out as live::Start with an empty id, the first alternative, so a default-built value
  // looks like a start command.
  LiveCommands command;

  // Demanding a subcommand matters because the initial Start in command could not be told from one
  // that was typed.
  static constexpr auto grammar = cmdline::grammar({.name = "live",
                                                    .variant = "Live",
                                                    .help = "Live agent subcommands",
                                                    .subcommand_required = true,
                                                    .arg_required_else_help = true},
                                                   KIV_CMDLINE_SUBCOMMANDS(Live, command));
  // Goes through the operator== of LiveCommands, so the program must link the library that defines
  // it.
  friend bool operator==(const Live&, const Live&) = default;
};

}  // namespace cmd

}  // namespace kiv::cli
