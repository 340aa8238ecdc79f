// The command line as data, for agents and scripts (target kiv::cli_json):
// a description of the whole visible grammar with a JSON Schema for each
// command, commands and failures written as JSON, and commands read from JSON.
//
//   const auto command = kiv::cli::from_json(R"({"command": ["send"], "arguments": {"target": "t"}})");
//   if (command) run(kiv::cli::to_command_line(*command));   // {"kiv", "send", "t"}
//
// A command as JSON is an object with two members:
//   "command"    the names from the root down, canonical names only: ["live", "start"];
//   "arguments"  an object with one member per argument of that command, named by
//                its id ("session_id"): a flag is a boolean, a number an integer,
//                a text a string, a trailing list an array of strings, an absent
//                optional null; a path is a string, or {"bytes_hex": "2f746d70ff"}
//                (the bytes of its command-line word, two hex digits each) when
//                it is not valid UTF-8 (POSIX) or holds an unpaired surrogate
//                (Windows, whose paths' words are WTF-8).
// to_json writes every member; from_json also takes an object that leaves out
// members that are not required (an absent optional, a flag that is off, an
// empty list, or an argument with a default, which then takes its default),
// and numbers written with a fraction or an exponent whose value is whole.
//
// Everything here is text in and text out (UTF-8); nothing of the JSON library
// reaches this header. Every text written holds no control character, DEL,
// C1 control, U+2028, U+2029 or other character that is not printable raw:
// each is a \u escape, so the JSON decodes to exactly the text it encodes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kiv/cli/commands.hpp"
#include "kiv/cli/json_export.hpp"
#include "kiv/cmdline/parse_error.hpp"

namespace kiv::cli {

// The name and version of the description's own layout (not the program's):
// the version grows when a member is renamed, removed or changes meaning.
inline constexpr std::string_view description_format = "kiv-cli-description";
inline constexpr int description_format_version = 1;

// One JSON document (indented, UTF-8, no final newline) for the whole visible
// grammar: the format and its version, the program's name, version and help,
// a schema of the call object that from_json reads, and every visible command
// (groups too, such as ["live"]) with its path, help, usage, subcommands and
// arguments in declaration order, and for a command that can be called, an
// input_schema: a JSON Schema (draft 2020-12) of its "arguments" object.
// Hidden commands and aliases are not in it.
[[nodiscard]] KIV_CLI_JSON_EXPORT std::string describe();

// {"command": [...], "arguments": {...}} on one line, every argument present.
// Text that is not UTF-8, which no parse gives, is written with U+FFFD.
[[nodiscard]] KIV_CLI_JSON_EXPORT std::string to_json(const Commands& command);

// Command-line words as a JSON array on one line, each a string, or
// {"bytes_hex": "..."} for a word that is not UTF-8 (a path's), so that a
// caller can start the program with exactly these words:
//   ["kiv","send","--reply-to=me","--","-t"]
[[nodiscard]] KIV_CLI_JSON_EXPORT std::string command_line_json(const std::vector<std::string>& words);

// The command that a JSON call object stands for (hidden commands too), or a
// ParseError of the kind the command line would give for the same fault,
// whose `pointer` is the JSON pointer at fault ('/arguments/timeout'), which
// its message names too: an unknown command path (UnknownSubcommand) or one
// that stops at a group (NoSubcommand), an unknown member
// (UnexpectedArgument), a missing required member (MissingArgument), a value
// of the wrong type, a number that is negative, not whole or out of range, or
// a string that holds NUL, which no command-line word can (BadValue), an
// empty path (MissingValue), conflicting members or a member given twice
// (ConflictingArguments), text that is not valid Unicode: bytes that are not
// UTF-8 or an unpaired surrogate escape (InvalidEncoding), and JSON that is
// malformed or nested deeper than 64 levels (OtherFailure). The failure is
// bound to the command reached, as the parser's are. A misspelt member name
// or command name, or a command named at the wrong level, gets the command
// line's tip and suggestion (the name meant, or the whole path: "kiv live
// start"), and `corrected_call`, the call with it applied, when that call is
// taken. Reading takes time linear in the size of the text. It never throws
// but std::bad_alloc.
[[nodiscard]] KIV_CLI_JSON_EXPORT cmdline::Result<Commands> from_json(std::string_view text);

// A failure or a help or version request as one line of JSON:
//   {"kind": "UnknownSubcommand", "message": "...", "command": ["live"],
//    "word": 2, "pointer": null, "suggestion": "start",
//    "corrected": ["kiv", "live", "start", "w"], "usage": "Usage: kiv live <COMMAND>"}
// "command" is the command path reached, "word" the index in argv of the word
// at fault, "pointer" the JSON pointer at fault in a call read by from_json
// (null for a command line's failure), "suggestion" what a tip proposes (the
// word meant, or the whole path of a subcommand given at the wrong level:
// "kiv live start") and "corrected" the command with it applied: for a
// command line, its words as command_line_json writes them, when those words
// parse; for a JSON call, the call object, when from_json takes it (each null
// where there is none), "usage" the usage line (null when there is none). For
// a request the message is the text to show.
[[nodiscard]] KIV_CLI_JSON_EXPORT std::string to_json(const cmdline::ParseError& error);

}  // namespace kiv::cli
