// A command tree described as JSON, with a JSON Schema (draft 2020-12) for
// the arguments of each command that can be called. Generic: read from the
// descriptors alone.
#pragma once

#include <string_view>

#include "cmdline/json/document.hpp"
#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/json.hpp"

namespace kiv::cmdline::json {

inline constexpr std::string_view schema_dialect = "https://json-schema.org/draft/2020-12/schema";

// The schema of the "arguments" object of `command`: one property per
// argument, no others; the integer ranges, defaults and required members;
// and each conflict as a `not` of both members given (a flag given is true, an
// optional not null, a list not empty).
Json input_schema(const CommandDesc& command);

// The schema of a call object: {"command": [names], "arguments": {...}}.
Json call_schema();

// The whole tree under `root` (kiv/cmdline/json.hpp tells its layout), visible
// commands only unless `hidden`.
Json describe_tree(const CommandDesc& root, DescriptionFormat format, bool hidden = false);

}  // namespace kiv::cmdline::json
