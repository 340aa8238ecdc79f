// Fuzz target for the MCP server's message loop: the input is any bytes, read
// as lines of a session, once as they are and once after an initialize. Every
// answer must be one JSON-RPC response (an object with "jsonrpc": "2.0", an
// id, and a result or an error), leave a terminal alone, need nothing of the
// way out, and be the same on a second session fed the same lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/app.hpp"
#include "kiv/cmdline/mcp.hpp"
#include "terminal_safety.hpp"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

void require_response(const std::string& answer) {
  require(kiv::testing_support::first_unsafe(answer, kiv::cmdline::Styles{}) == std::string::npos);
  require(kiv::app::terminal_safe(answer, false) == answer);
  require(answer.find('\n') == std::string::npos);
  const nlohmann::json message = nlohmann::json::parse(answer, nullptr, false);
  require(message.is_object() && message.value("jsonrpc", "") == "2.0" && message.contains("id"));
  require(message.contains("result") != message.contains("error"));
  if (message.contains("error")) require(message["error"]["code"].is_number_integer());
}

std::vector<std::string> session(const std::vector<std::string_view>& lines) {
  kiv::cmdline::mcp::Session server(kiv::app::mcp_server());
  std::vector<std::string> answers;
  for (const std::string_view line : lines) {
    if (auto answer = server.answer(line)) {
      require_response(*answer);
      answers.push_back(std::move(*answer));
    }
  }
  return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string_view> lines;
  for (std::string_view rest(reinterpret_cast<const char*>(data), size); !rest.empty();) {
    const std::size_t newline = rest.find('\n');
    lines.push_back(rest.substr(0, newline));
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  require(session(lines) == session(lines));
  lines.insert(lines.begin(),
               R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})");
  require(session(lines) == session(lines));
  return 0;
}
