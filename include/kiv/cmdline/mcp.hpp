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
// Batches are taken from a client that negotiated 2025-03-26, the one
// revision that has them. Only protocol messages go to standard output, each
// through the same safe writer as everything the program prints; the end of
// standard input ends the server with status 0.
//
// Each visible command that can be called is a tool named by its path joined
// by '_' ("live_start"), its help as the description, its input schema (as
// describe_json gives it) as the tool's, and as its output schema the result
// of that command alone. A call is read as json_command_line reads
// {"command": path, "arguments": arguments}. A call that the command refuses
// (arguments that are not an object among them) gives a tool result with
// isError true whose text is the failure as failure_json writes it (kind,
// message, pointer, suggestion, corrected call), so that the caller can
// correct itself; an unknown tool is a protocol error.
//
// Every message whose id can be read is answered with that id, whatever else
// is wrong with it (a number out of range, a member given twice, nesting too
// deep, a line too long); responses and notifications get no answer. Errors:
// -32700 malformed JSON; -32600 a message that is not a request (a wrong
// "jsonrpc", an id that is null or neither a string nor an integer, a line
// longer than the bound, a second initialize, a batch another revision
// sends) and a request other than ping before initialize, which JSON-RPC's
// own code for a request that cannot be taken as it stands tells every
// client without a meaning of the protocol's (its -32002 is "resource not
// found"); -32601 an unknown method; -32602 invalid parameters or an unknown
// tool; -32603 an internal error.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/cmdline/action.hpp"
#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/export.hpp"
#include "kiv/cmdline/program.hpp"

namespace kiv::cmdline::mcp {

// What a tool call gives: its structured content (a JSON object, as text),
// the text content shown to a model (the structured content's text when
// empty), and whether the tool failed. A failure's structured content goes
// out as its text alone: a tool's output schema describes its results.
struct ToolResult {
  std::string structured;
  std::string text{};
  bool is_error = false;
};

struct Server {
  const CommandDesc* root = nullptr;
  // The result of a call that the tree takes, from its canonical command line
  // (the program's name first). When empty: {"command_line": words as
  // words_json writes them, "command": the call as command_line_json writes
  // it}, the command itself, for a program whose actions lie elsewhere.
  std::function<ToolResult(std::span<const std::string> words)> call{};
  // The JSON Schema (as text, an object) of `call`'s structured content, for
  // every tool; derived for each tool from its command when `call` is empty.
  // A result that is not a JSON object goes out as a failure.
  std::string output_schema{};
  // The most bytes a message may hold.
  std::size_t max_message = std::size_t{4} << 20;
  // The action behind the tools (application.hpp): a call the tree takes, as
  // its canonical command line, run with a context that sends progress
  // notifications where the call asked for them, is cancelled by
  // notifications/cancelled, and holds the call's "body". Each call runs on
  // a thread of its own, so that the server goes on answering (ping,
  // cancellation) meanwhile; the end of input waits for the calls running.
  // Takes the place of `call`; each tool's output schema is its command's
  // (CommandDesc::output_schema), or any object.
  std::function<ToolResult(std::span<const std::string> words, ActionContext& context)> act{};
  // The most calls of `act` that run at once (at least 1). A call beyond
  // them, or one whose thread cannot start, is answered at once with a
  // failure (isError, kind "OtherFailure") that says to call again; nothing
  // of it was done.
  std::size_t max_calls = 16;
};

// The protocol revisions served, the latest first.
inline constexpr std::string_view revisions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

// What keeps a server from being served: a tool name that clients refuse
// (1 to 64 of [a-zA-Z0-9_-]), two commands whose tools have one name, an
// output schema that is not a JSON object. Empty when it can be served.
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT std::vector<std::string> check_server(const Server& server);

// One client's session: each message in, its answer out. Not for use by more
// than one thread at a time.
class Session {
 public:
  // `server` (and its root) outlive the session. Throws std::invalid_argument
  // with check_server's findings, one a line, when it cannot be served.
  KIV_CMDLINE_JSON_EXPORT explicit Session(const Server& server);
  KIV_CMDLINE_JSON_EXPORT ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The answer to one message (a line without its end), as one line of JSON
  // without its end; none for a notification, a response, or a batch of them.
  [[nodiscard]] KIV_CMDLINE_JSON_EXPORT std::optional<std::string> answer(std::string_view message);
  // The answer to a message that held more than max_message bytes, whose
  // top-level "id" (as its text was, found without reading the rest) is `id`.
  [[nodiscard]] KIV_CMDLINE_JSON_EXPORT std::string answer_oversized(std::string_view id) const;

  // A tool call of a server that acts (Server::act), left by answer() to its
  // caller once calls_later(true) is set: `run` gives its answer, run with
  // the context given, on any thread, while the session answers on.
  struct PendingCall {
    std::string id;              // the request's id, as JSON
    std::string progress_token;  // the call's progress token, as JSON; empty when none
    std::string body;            // its "body", for a command that reads one
    std::function<std::string(ActionContext& context)> run;
  };
  KIV_CMDLINE_JSON_EXPORT void calls_later(bool later);
  // The call answer() left, once.
  [[nodiscard]] KIV_CMDLINE_JSON_EXPORT std::optional<PendingCall> take_pending();
  // The ids (as JSON) of the requests that notifications/cancelled named since last asked.
  [[nodiscard]] KIV_CMDLINE_JSON_EXPORT std::vector<std::string> take_cancelled();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Serves one session: reads `in` line by line to its end and writes each
// answer to `out` (flushed, through write_safe). A line's "\r\n" end is taken
// as "\n", a blank line is skipped. Gives 0 at the end of input, 1 when
// writing fails. Throws std::invalid_argument as Session does.
KIV_CMDLINE_JSON_EXPORT int serve(const Server& server, std::FILE* in, std::FILE* out);

}  // namespace kiv::cmdline::mcp

namespace kiv::cmdline {

// run_program() with the server: <NAME>_MCP=stdio serves on standard input
// and output instead (status 2 and check_server's findings on standard error
// when the server cannot be served), and any other non-empty value is
// refused (status 2).
#if defined(_WIN32)
KIV_CMDLINE_JSON_EXPORT int run_program(const Program& program, const mcp::Server& server, int argc, wchar_t** argv);
#else
KIV_CMDLINE_JSON_EXPORT int run_program(const Program& program, const mcp::Server& server, int argc, char** argv);
#endif

// The names of earlier releases.
using McpServer [[deprecated("kiv::cmdline::mcp::Server")]] = mcp::Server;
using McpSession [[deprecated("kiv::cmdline::mcp::Session")]] = mcp::Session;
using ToolResult [[deprecated("kiv::cmdline::mcp::ToolResult")]] = mcp::ToolResult;
[[deprecated("kiv::cmdline::mcp::serve")]] inline int serve_mcp(const mcp::Server& server,
                                                                std::FILE* in,
                                                                std::FILE* out) {
  return mcp::serve(server, in, out);
}

}  // namespace kiv::cmdline
