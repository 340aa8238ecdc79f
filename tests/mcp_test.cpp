// The MCP server's exchanges as a client's messages meet them: raw JSON-RPC
// lines in, the answers out, compared with a snapshot; and the message loop
// over real streams.
#include "kiv/cmdline/mcp.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/app.hpp"
#include "snapshot.hpp"
#include "terminal_safety.hpp"

namespace {

constexpr std::string_view initialize_latest =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";

struct Exchange {
  std::string_view what;
  bool initialized;  // initialize (latest revision) sent first, its answer not shown
  std::vector<std::string_view> messages;
};

// Each exchange in a session of its own.
const Exchange exchanges[] = {
    {"before initialize: only ping is served",
     false,
     {R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", R"({"jsonrpc":"2.0","id":2,"method":"ping"})"}},
    {"each revision, and one the server does not know",
     false,
     {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})"}},
    {"", false, {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})"}},
    {"", false, {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"}},
    {"", false, {R"({"jsonrpc":"2.0","id":"a","method":"initialize","params":{"protocolVersion":"2099-01-01"}})"}},
    {"initialize without a revision, and twice",
     false,
     {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})",
      R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})",
      R"({"jsonrpc":"2.0","id":3,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})"}},
    {"notifications and responses get no answer",
     true,
     {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})",
      R"({"jsonrpc":"2.0","method":"no/such/notification","params":[1]})",
      R"({"jsonrpc":"2.0","id":9,"result":{}})",
      R"({"jsonrpc":"2.0","id":1,"method":"ping"})"}},
    {"malformed JSON and text that is not UTF-8",
     true,
     {R"({"jsonrpc":"2.0","id":1,"method":"ping")",
      "not json",
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"pi\xffng\"}",
      R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{"a":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}})"}},
    {"invalid requests",
     true,
     {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
      "42",
      R"({"jsonrpc":"1.0","id":1,"method":"ping"})",
      R"({"id":2,"method":"ping"})",
      R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
      R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})",
      R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})",
      R"({"jsonrpc":"2.0","id":3,"method":7})",
      R"({"jsonrpc":"2.0","id":4})"}},
    {"unknown methods and invalid parameters",
     true,
     {R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})",
      R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":[]})",
      R"({"jsonrpc":"2.0","id":3,"method":"tools/list","params":{"cursor":"x"}})",
      R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{}})",
      R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"nope","arguments":{}}})",
      R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"live","arguments":{}}})",
      "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"tools/call\",\"params\":{\"name\":\"\\u001b]0;x\\u0007\\n\"}}"}},
    {"a call taken, and calls refused with the place at fault and the call corrected",
     true,
     {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"poll","arguments":{"id":"-a","timeout":1e1}}})",
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"poll","arguments":{"id":"a","timout":5}}})",
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"poll","arguments":{"id":"a","timeout":-1.50}}})",
      R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"live_list","arguments":{"offline":true,"all":true}}})",
      R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"poll","arguments":{"id":"a\ud800"}}})",
      R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"poll","arguments":{"\u001b[31m":1}}})",
      R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"poll","arguments":[]}})",
      R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"poll"}})"}},
};

TEST(Mcp, ExchangesAsClientsSendThem) {
  std::string transcript;
  for (const Exchange& exchange : exchanges) {
    if (!exchange.what.empty()) transcript += "## " + std::string(exchange.what) + '\n';
    kiv::cmdline::McpSession session(kiv::app::mcp_server());
    if (exchange.initialized) {
      ASSERT_TRUE(session.answer(initialize_latest));
    }
    for (const std::string_view message : exchange.messages) {
      transcript += "> " + kiv::app::terminal_safe(std::string(message), false) + '\n';
      const auto answer = session.answer(message);
      if (!answer) {
        transcript += "(no answer)\n";
        continue;
      }
      EXPECT_EQ(kiv::testing_support::first_unsafe(*answer, {}), std::string::npos) << *answer;
      transcript += "< " + *answer + '\n';
    }
  }
  kiv::testing_support::expect_snapshot("mcp_exchanges.txt", transcript);
}

// The lines of `input` through serve_mcp, over real streams.
std::string served(const kiv::cmdline::McpServer& server, std::string_view input, int* status = nullptr) {
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  const int result = kiv::cmdline::serve_mcp(server, in, out);
  if (status != nullptr) *status = result;
  std::rewind(out);
  std::string text;
  for (int c = std::getc(out); c != EOF; c = std::getc(out)) text += static_cast<char>(c);
  std::fclose(in);
  std::fclose(out);
  return text;
}

// One answer a line, whatever ends the lines; blank lines skipped; the last
// line answered without its end; a line past the bound refused, and the next
// one served.
TEST(Mcp, TheMessageLoopReadsLinesAsSent) {
  const kiv::cmdline::McpServer& kiv = kiv::app::mcp_server();
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  const std::string pong = R"({"jsonrpc":"2.0","id":1,"result":{}})";
  int status = -1;
  EXPECT_EQ(served(kiv, ping + "\r\n\n  \n" + ping, &status), pong + '\n' + pong + '\n');
  EXPECT_EQ(status, 0);
  EXPECT_EQ(served(kiv, ""), "");

  kiv::cmdline::McpServer small = kiv;
  small.max_message = ping.size();
  const std::string refused = served(small, ping + " \n" + ping + '\n' + std::string(3 * ping.size(), 'x'));
  const auto lines = kiv::testing_support::lines_of(refused);
  ASSERT_EQ(lines.size(), 3U) << refused;
  EXPECT_EQ(lines[0],
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"the message holds more than )" +
                std::to_string(ping.size()) + R"( bytes, the most this server reads"}})");
  EXPECT_EQ(lines[1], pong);
  EXPECT_EQ(lines[2], lines[0]);
}

}  // namespace
