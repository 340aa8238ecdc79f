// What a change of the grammar does to those who call a program written
// against an earlier release (target kiv::cmdline_json). A release's baseline
// is its description (compat_description: every command, hidden ones marked,
// with its aliases) and a corpus of command lines that together use every
// command, alias, option (each long and short form, as --name=value, as
// --name value, as -nvalue, flags of one letter in one word, options after
// positionals), flag, default, trailing list and path, each number at its
// bounds and a small value, each text empty where it is taken, and the
// root's --version and --help, each line with what it gave then. A later tree
// is checked against it: every line is replayed through today's parser, as a
// command line and as a JSON call, and compared with what it gave; the two
// descriptions are compared command by command.
//
// Each change is classed for each audience it reaches:
//   command_line  those who write command lines (scripts, hooks, prompts)
//   json_in       those who send JSON calls (<NAME>_INPUT=json)
//   json_out      those who read a command as JSON (<NAME>_OUTPUT=json)
//   mcp           agents calling the visible commands as MCP tools
// and is breaking when it breaks one of them. For example: a command renamed
// with its old name kept as an alias breaks json_out and mcp, not command
// lines; a command hidden breaks mcp alone; a JSON member renamed under the
// same option breaks json_in, json_out and mcp; a default added to a required
// argument, a new command, a new optional argument, a wider type for callers,
// a conflict dropped, a help text changed break none. A breaking change fails
// the check unless the major number of the version was raised since the
// baseline.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/export.hpp"
#include "kiv/cmdline/program.hpp"

namespace kiv::cmdline {

// The description of a baseline (indented JSON): the tree as describe_json
// gives it, hidden commands too, each command with "hidden" and "aliases",
// in the format "kiv-compat-baseline", version 2.
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT std::string compat_description(const CommandDesc& root);

// The corpus of the tree under `root`, as JSON Lines, one object a line:
//   {"what": "alias 'ls' of 'notes list'", "words": ["notes", "ls"],
//    "command": {"command": ["list"], "arguments": {...}}}
// or, for a request for help or the version, {"what", "words", "kind":
// "VersionRequested"}. "words" as words_json writes them, "command" as
// command_line_json writes it. Deterministic: the same tree gives the same text.
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT std::string compat_corpus(const CommandDesc& root);

// The check of the tree under `root` against a baseline (its description and
// corpus, as compat_description and compat_corpus wrote them), as one JSON
// object:
//   {"baseline_version": "1.10.15", "version": "2.0.0", "lines": 412,
//    "breaking": true, "passes": true,
//    "audiences": {"command_line": "compatible", "json_in": "breaking", ...},
//    "changes": [{"class": "breaking", "breaks": ["json_in", "json_out", "mcp"],
//                 "command": ["send"], "change": "member renamed",
//                 "detail": "reply_to -> reply",
//                 "line": {"what": ..., "words": [...], "command": ...,
//                          "audience": "json_in", "now": ...}}]}
// "lines" is the number of corpus lines replayed; "passes" is false when a
// change is breaking and the major number of the version was not raised.
// "line" is the first line of the corpus that the change breaks for one of
// the audiences it breaks (null when none), with that audience and "now":
// what the line gives it today, the call or the failure as failure_json
// writes it; "lines_broken_for" counts the lines it breaks, by audience.
// Lines broken by what neither description shows are changes of their own,
// one for each command, audience and way of breaking ("line no longer
// parses", "call gives another command", "output changed", ...), with
// "lines_broken", their count. A baseline that cannot be read (a member
// missing or of another type, a format other than this one, an empty corpus,
// a version that is not one) gives {"error": "..."}.
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT std::string compat_check(const CommandDesc& root,
                                                               std::string_view description,
                                                               std::string_view corpus);

// A check's report (compat_check's JSON) for people: one line a change, the
// breaking first, each with the audiences it breaks, the first line of the
// corpus it breaks and what that line gives now; the commands named after
// `program`.
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT std::string compat_report(std::string_view program, std::string_view report_json);

// The gate as a program's mode, <NAME>_COMPAT (json_program gives it to every
// program): "baseline DIR" writes the baseline of the root's version into
// DIR/<version>/ (description.json and corpus.jsonl); "check DIR" checks the
// tree against the latest release there (by version), with compat_report's
// text (or with <NAME>_OUTPUT=json, compat_check's JSON) and status 0, or 1
// when a change breaks callers and the major version was not raised; status
// 2 for a folder without a baseline, one that cannot be read or written, or
// another action.
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT Outcome compat_mode(const CommandDesc& root,
                                                          std::string_view action,
                                                          std::span<const std::string_view> arguments,
                                                          Output output);

}  // namespace kiv::cmdline
