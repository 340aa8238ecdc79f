// What a change of the grammar does to command lines written against an
// earlier release (target kiv::cmdline_json). A release's baseline is its
// description (describe_json) and a corpus of command lines that together use
// every visible command, alias, option (each long and short form, as
// --name=value and as --name value), flag, default, trailing list and path,
// with hostile but valid values, each with the call it parsed to then. A later
// tree is checked against it: the corpus is replayed through today's parser
// and each result compared with the call recorded, and the two descriptions
// are compared member by member.
//
// Each change is breaking or compatible:
//   breaking    a line that no longer parses or parses to another command; a
//               removed command, alias, argument or short option; an option
//               renamed; a narrower type; a new required argument; a changed
//               default; a new conflict; a positional moved; a trailing list
//               that is no longer one, or a new one
//   compatible  a new command, a new optional argument, a new short option, a
//               wider type (u32 to u64), a requirement or a conflict dropped,
//               a changed help text
// A breaking change fails the check unless the major number of the version
// was raised since the baseline.
#pragma once

#include <string>
#include <string_view>

#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/export.hpp"

namespace kiv::cmdline {

// The corpus of the tree under `root`, as JSON Lines, one object a line:
//   {"what": "alias 'ls' of 'notes list'", "words": ["notes", "ls"],
//    "command": {"command": ["list"], "arguments": {...}}}
// "words" as words_json writes them, "command" as command_line_json writes
// it. Deterministic: the same tree gives the same text.
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT std::string compat_corpus(const CommandDesc& root);

// The check of the tree under `root` against a baseline (its description and
// corpus, as compat_corpus and describe_json wrote them), as one JSON object:
//   {"baseline_version": "1.10.15", "version": "2.0.0", "lines": 412,
//    "breaking": true, "passes": true,
//    "changes": [{"class": "breaking", "command": ["live", "start"],
//                 "change": "default changed", "detail": "--mode: listen -> watch",
//                 "line": {"what": ..., "words": [...], "command": ..., "now": ...}}]}
// "lines" is the number of corpus lines replayed; "passes" is false when a
// change is breaking and the major number of the version was not raised.
// For a breaking change, "line" is the first line of the corpus that it
// breaks (null when none), with "now": what that line gives today, the call
// or the failure as failure_json writes it. Lines broken by what neither
// description shows (an alias dropped, a default that help does not show) are
// changes of their own, one for each command and way of breaking ("line no
// longer parses", "line parses to another command"), with "lines_broken",
// their count. A baseline that cannot be read gives {"error": "..."}.
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT std::string compat_check(const CommandDesc& root,
                                                               std::string_view description,
                                                               std::string_view corpus);

}  // namespace kiv::cmdline
