// kiv::cmdline and its JSON half in one include (target kiv::cmdline_json):
// everything of kiv/cmdline.hpp, and json_program (<NAME>_OUTPUT, _INPUT,
// _DESCRIBE and _COMPAT), to_json and from_json, the MCP server
// (<NAME>_MCP=stdio), actions reached the same from every door
// (application), and the compatibility gate (compat_check).
//
//   int main(int argc, char** argv) {
//     static const kiv::cmdline::Program program = kiv::cmdline::json_program<Greet>(kiv::cmdline::root_of<Greet>);
//     static const kiv::cmdline::mcp::Server tools{.root = &kiv::cmdline::root_of<Greet>};
//     return kiv::cmdline::run_program(program, tools, argc, argv);
//   }
#pragma once

#include "kiv/cmdline.hpp"
#include "kiv/cmdline/application.hpp"
#include "kiv/cmdline/compat.hpp"
#include "kiv/cmdline/json.hpp"
#include "kiv/cmdline/mcp.hpp"
