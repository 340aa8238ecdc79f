// A server's tools: one for each visible command that can be called, named
// by its path, with the schemas of its calls and of its results; and what
// keeps a server from being served.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "cmdline/json/document.hpp"
#include "kiv/cmdline/mcp.hpp"

namespace kiv::cmdline::mcp {

using json::Json;

struct Tool {
  std::string name{};               // "live_start"
  std::vector<std::string> path{};  // {"live", "start"}
  std::string title{};              // "kiv live start"
  const CommandDesc* command = nullptr;
  std::vector<const CommandDesc*> above{};  // the commands above `command`, the root first
  Json input_schema{};
  Json output_schema{};
};

// The tools of the server, and what keeps it from being served.
struct Tools {
  std::vector<Tool> tools;
  std::vector<std::string> problems;
};
Tools collect_tools(const Server& server);

// The result of a call that the server's own `call` does not take: the
// canonical command line and the call, as the tool's output schema has them.
ToolResult default_call(const CommandDesc& root, std::span<const std::string> words);

}  // namespace kiv::cmdline::mcp
