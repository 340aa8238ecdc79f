// A command tree described as JSON, with a JSON Schema (draft 2020-12) for
// the arguments of each command that can be called. Generic: read from the
// descriptors alone.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cmdline/json/document.hpp"
#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/json.hpp"

namespace kiv::cmdline::json {

inline constexpr std::string_view schema_dialect = "https://json-schema.org/draft/2020-12/schema";

// The schema of the "arguments" object of `command`: one property per
// argument, no others; the ranges of numbers, the choices and lengths of
// text, defaults and required members; each conflict as a `not` of both
// members given (a flag given is true, a counted flag above 0, an optional
// not null, a list not empty), each need as an `if` one given `then` the
// other, a group that requires a member as an `anyOf` of each given, and one
// that allows one member as the conflicts of its members.
// A call gives the arguments of the commands above (`above`, the root's
// first) beside the command's own.
Json input_schema(const CommandDesc& command, std::span<const CommandDesc* const> above = {});

// The schema of `command` written out as a call (command_line_json): its
// path, and every argument's value, null where it may be absent.
Json command_schema(const CommandDesc& command,
                    std::span<const std::string> path,
                    std::span<const CommandDesc* const> above = {});

// The schema of a command-line word as word_json writes it.
Json word_schema();

// The schema of a call object: {"command": [names], "arguments": {...}}.
Json call_schema(const CommandDesc& root);

// The whole tree under `root` (kiv/cmdline/json.hpp tells its layout), visible
// commands only unless `hidden`.
Json describe_tree(const CommandDesc& root, DescriptionFormat format, bool hidden = false);

}  // namespace kiv::cmdline::json
