// A program's commands as tools for agents: a Model Context Protocol server
// over standard input and output, from the command tree alone (target
// kiv::cmdline_json). Started by the program's mode variable:
//
//   KIV_MCP=stdio kiv            (<NAME>_MCP=stdio for a program named <name>)
//
// The protocol is JSON-RPC 2.0, one message a line; revisions 2025-11-25,
// 2025-06-18, 2025-03-26 and 2024-11-05 (a client that asks for another gets
// the latest). Titles, output schemas and structured content go to clients
// of 2025-06-18 and later; every client gets a result's JSON as its text.
// Only protocol messages go to standard output, each through the same safe
// writer as everything the program prints; the end of standard input ends
// the server with status 0.
//
// Each visible command that can be called is a tool named by its path joined
// by '_' ("live_start"), its help as the description and its input schema
// (as describe_json gives it) as the tool's; a call is read as
// json_command_line reads {"command": path, "arguments": arguments}. Arguments
// that the command refuses give a tool result with isError true whose
// structured content is the failure as failure_json writes it (kind, message,
// pointer, suggestion, corrected call), so that the caller can correct itself;
// an unknown tool is a protocol error.
//
// Errors: -32700 malformed JSON; -32600 a message that is not a request or
// notification (a batch, a wrong "jsonrpc", an id that is null or neither a
// string nor an integer, a message larger than the bound, a second
// initialize); -32601 an unknown method; -32602 invalid parameters or an
// unknown tool; -32002 a request other than ping before initialize.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/export.hpp"
#include "kiv/cmdline/program.hpp"

namespace kiv::cmdline {

// What a tool call gives: its structured content (a JSON object, as text),
// the text content shown to a model (the structured content's text when
// empty), and whether the tool failed.
struct ToolResult {
  std::string structured;
  std::string text{};
  bool is_error = false;
};

struct McpServer {
  const CommandDesc* root = nullptr;
  // The result of a call that the tree takes, from its canonical command line
  // (the program's name first). When empty: {"command_line": words as
  // words_json writes them, "command": the call as command_line_json writes
  // it}, the command itself, for a program whose actions lie elsewhere.
  std::function<ToolResult(std::span<const std::string> words)> call{};
  // The JSON Schema (as text) of `call`'s structured content; the default's
  // when `call` is empty. A tool's outputSchema is this or a refusal's.
  std::string output_schema{};
  // The most bytes a message may hold.
  std::size_t max_message = std::size_t{4} << 20;
};

// The protocol revisions served, the latest first.
inline constexpr std::string_view mcp_revisions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

// One client's session: each message in, its answer out. Not for use by more
// than one thread at a time.
class McpSession {
 public:
  // `server` (and its root) outlive the session.
  KIV_CMDLINE_JSON_EXPORT explicit McpSession(const McpServer& server);
  KIV_CMDLINE_JSON_EXPORT ~McpSession();
  McpSession(const McpSession&) = delete;
  McpSession& operator=(const McpSession&) = delete;

  // The answer to one message (a line without its end), as one line of JSON
  // without its end; none for a notification or a response.
  [[nodiscard]] KIV_CMDLINE_JSON_EXPORT std::optional<std::string> answer(std::string_view message);
  // The answer to a message that held more than max_message bytes.
  [[nodiscard]] KIV_CMDLINE_JSON_EXPORT std::string answer_oversized() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Serves one session: reads `in` line by line to its end and writes each
// answer to `out` (flushed, through write_safe). A line's "\r\n" end is taken
// as "\n", a blank line is skipped. Gives 0 at the end of input, 1 when
// writing fails.
KIV_CMDLINE_JSON_EXPORT int serve_mcp(const McpServer& server, std::FILE* in, std::FILE* out);

// run_program() with the server: <NAME>_MCP=stdio serves on standard input
// and output instead, and any other non-empty value is refused (status 2).
#if defined(_WIN32)
KIV_CMDLINE_JSON_EXPORT int run_program(const Program& program, const McpServer& server, int argc, wchar_t** argv);
#else
KIV_CMDLINE_JSON_EXPORT int run_program(const Program& program, const McpServer& server, int argc, char** argv);
#endif

}  // namespace kiv::cmdline
