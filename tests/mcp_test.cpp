// The MCP server's exchanges as a client's messages meet them: raw JSON-RPC
// lines in, the answers out, compared with a snapshot; and the message loop
// over real streams.
#include "kiv/cmdline/mcp.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/app.hpp"
#include "kiv/cli/parse.hpp"
#include "kiv/cli/root.hpp"
#include "kiv/cmdline/json.hpp"
#include "snapshot.hpp"
#include "terminal_safety.hpp"

namespace {

// Initialize at a revision, its answer not shown.
std::string initialize_at(std::string_view revision) {
  // The revision is pasted between the quotes as it stands, so it must hold nothing that JSON
  // would need escaped.
  return R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":")" + std::string(revision) +
         R"(","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";
}

// The views own nothing. The table below fills them from string literals and constants, which last
// for the whole run, so nothing built at run time should be stored here without an owner that
// outlives it.
struct Exchange {
  // Heading of the exchange in the transcript. When empty, no heading is written and the exchange
  // reads on under the one before it.
  std::string_view what;
  std::string_view revision;  // initialized at it first, unless empty
  // Sent one at a time, in this order, to the same session, so an earlier message can change how a
  // later one is answered.
  std::vector<std::string_view> messages;
};

// The revision most exchanges are initialized at. A batch is refused under it, which is why the
// batch exchange names 2025-03-26 instead.
constexpr std::string_view latest = "2025-11-25";

// One batch that mixes what a client may send: a ping, a notification, a tool call, an unknown
// method, two elements that are no request at all (7 and []), and a ping whose parameter 1e400 is
// past the largest double, about 1.8e308. The ids differ in type and value, so each answer can be
// matched to its request.
constexpr std::string_view a_batch =
    R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/initialized"},)"
    R"({"jsonrpc":"2.0","id":"b","method":"tools/call","params":{"name":"poll","arguments":{"id":"a"}}},)"
    R"({"jsonrpc":"2.0","id":"c","method":"nope"},7,[],{"jsonrpc":"2.0","id":"d","method":"ping","params":{"a":1e400}}])";
// A byte that is not UTF-8 in an argument's value, and in its name.
constexpr std::string_view bad_byte_in_value =
    "{\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"tools/call\",\"params\":{\"name\":\"poll\",\"arguments\":{"
    "\"id\":\"ab\xff\"}}}";
// The literal is split after \xff because a hex escape takes every hex digit that follows it:
// joined, \xffd would be read as one escape too large for a char. The name sent is i, the byte
// 0xff, then d.
constexpr std::string_view bad_byte_in_name =
    "{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"tools/call\",\"params\":{\"name\":\"poll\",\"arguments\":{"
    "\"i\xff"
    "d\":\"a\"}}}";

// Each exchange in a session of its own.
const Exchange exchanges[] = {
    {"before initialize: only ping is served",
     "",
     {R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", R"({"jsonrpc":"2.0","id":2,"method":"ping"})"}},
    {"each revision, and one the server does not know",
     "",
     {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})"}},
    {"", "", {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})"}},
    {"", "", {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"}},
    {"", "", {R"({"jsonrpc":"2.0","id":"a","method":"initialize","params":{"protocolVersion":"2099-01-01"}})"}},
    {"initialize without a revision, and twice",
     "",
     {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})",
      R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})",
      R"({"jsonrpc":"2.0","id":3,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})"}},
    {"notifications and responses get no answer",
     latest,
     {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})",
      R"({"jsonrpc":"2.0","method":"no/such/notification","params":[1]})",
      R"({"jsonrpc":"2.0","id":9,"result":{}})",
      R"({"jsonrpc":"2.0","id":1,"method":"ping"})"}},
    {"malformed JSON and text that is not UTF-8",
     latest,
     {R"({"jsonrpc":"2.0","id":1,"method":"ping")",
      "not json",
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"pi\xffng\"}",
      R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{"a":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}})"}},
    {"invalid requests",
     latest,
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
     latest,
     {R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})",
      R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":[]})",
      R"({"jsonrpc":"2.0","id":3,"method":"tools/list","params":{"cursor":"x"}})",
      R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{}})",
      R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"nope","arguments":{}}})",
      R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"live","arguments":{}}})",
      "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"tools/call\",\"params\":{\"name\":\"\\u001b]0;x\\u0007\\n\"}}"}},
    {"a call taken, and calls refused with the place at fault and the call corrected",
     latest,
     {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"poll","arguments":{"id":"-a","timeout":1e1}}})",
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"poll","arguments":{"id":"a","timout":5}}})",
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"poll","arguments":{"id":"a","timeout":-1.50}}})",
      R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"live_list","arguments":{"offline":true,"all":true}}})",
      R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"poll","arguments":{"id":"a\ud800"}}})",
      R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"poll","arguments":{"\u001b[31m":1}}})",
      R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"poll","arguments":[]}})",
      R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"poll"}})"}},
    {"ids as clients write them, each answered as it was written",
     latest,
     {R"({"jsonrpc":"2.0","id":-1,"method":"ping"})",
      R"({"jsonrpc":"2.0","id":-9223372036854775808,"method":"ping"})",
      R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"ping"})",
      R"({"jsonrpc":"2.0","\u0069d":"escaped name","method":"ping"})",
      R"({"jsonrpc":"2.0","id":1e1,"method":"ping"})",
      R"({"jsonrpc":"2.0","id":1.0,"method":"ping"})",
      R"({"jsonrpc":"2.0","id":-0,"method":"ping"})",
      R"({"jsonrpc":"2.0","id":007,"method":"ping"})",
      R"({"method":"ping","jsonrpc":"2.0","id":"\u00e9 \"}\" ]","params":{}})",
      R"({"jsonrpc":"2.0","id":-9223372036854775809,"method":"ping"})",
      R"({"jsonrpc":"2.0","id":1,"id":2,"method":"ping"})",
      "{\"jsonrpc\":\"2.0\",\"id\":\"\xff\",\"method\":\"ping\"}",
      R"({"jsonrpc":"2.0","id":"\ud800","method":"ping"})"}},
    {"a message whose id was read, whatever fails after it, is answered with its id",
     latest,
     {R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"a":1e400}})",
      R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{"a":1,"a":2}})",
      R"({"jsonrpc":"2.0","method":"ping","params":{"a":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]},"id":3})",
      R"({"jsonrpc":"2.0","id":4,"method":"ping","params":{"a":"b"})",
      R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"poll","arguments":{"id":"\x"}}})"}},
    {"responses, whatever their id, get no answer",
     latest,
     {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"x"}})",
      R"({"jsonrpc":"2.0","id":"q","result":{"a":1}})"}},
    {"batches under 2025-03-26: each message answered, in order, in one array",
     "2025-03-26",
     {a_batch,
      R"([{"jsonrpc":"2.0","method":"notifications/initialized"}])",
      R"([])",
      R"([{"jsonrpc":"2.0","id":1,"method":"ping"},])",
      R"([{"jsonrpc":"2.0","id":3,"method":"ping"}})",
      R"([}])",
      R"([1}])",
      R"(["]",{"jsonrpc":"2.0","id":"[","method":"ping"}])",
      R"([{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}}])"}},
    {"and under every other revision refused", latest, {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])"}},
    {"", "2025-06-18", {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])"}},
    {"arguments that are not an object: the tool's own command at fault",
     latest,
     {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"live_start","arguments":null}})",
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"poll","arguments":"a"}})"}},
    {"text that no string holds, within the arguments: a failed call, counted within the value",
     latest,
     {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"poll","arguments":{"id":"A\u0041\udc00"}}})",
      R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"poll","arguments":{"id":"\ud800\ue000"}}})",
      R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"poll","arguments":{"id":"\ud800\udc00"}}})",
      bad_byte_in_value,
      bad_byte_in_name}},
};

// Every message and its answer are gathered into one transcript, compared once at the end. A
// change in any answer, or an answer that appears or goes missing, therefore shows as a difference
// in the snapshot, and adding an exchange to the table changes the snapshot too.
TEST(Mcp, ExchangesAsClientsSendThem) {
  std::string transcript;
  for (const Exchange& exchange : exchanges) {
    if (!exchange.what.empty()) transcript += "## " + std::string(exchange.what) + '\n';
    // Built anew for each exchange, since a session remembers that it was initialized: the
    // exchanges that send initialize themselves, or test what happens before it, must start
    // without one.
    kiv::cmdline::mcp::Session session(kiv::app::mcp_server());
    if (!exchange.revision.empty()) {
      // Checks only that an answer came, not what it says. On failure the test ends here, before
      // the snapshot is compared.
      ASSERT_TRUE(session.answer(initialize_at(exchange.revision)));
    }
    for (const std::string_view message : exchange.messages) {
      // Some messages hold raw 0xff bytes, so the transcript shows them through terminal_safe.
      // Answers are added as they came and are held to the check below instead.
      transcript += "> " + kiv::app::terminal_safe(std::string(message), false) + '\n';
      const auto answer = session.answer(message);
      // An empty optional means the session has nothing to send back, as for a notification. It is
      // written out so that silence is part of the snapshot too.
      if (!answer) {
        transcript += "(no answer)\n";
        continue;
      }
      // npos means that nothing unsafe was found. An EXPECT rather than an ASSERT, so that the
      // transcript is still completed and compared when one answer fails.
      EXPECT_EQ(kiv::testing_support::first_unsafe(*answer, {}), std::string::npos) << *answer;
      transcript += "< " + *answer + '\n';
    }
  }
  kiv::testing_support::expect_snapshot("mcp_exchanges.txt", transcript);
}

// The lines of `input` through mcp::serve, over real streams.
std::string served(const kiv::cmdline::mcp::Server& server, std::string_view input, int* status = nullptr) {
  // Temporary files stand in for the client's two streams; each is removed when it is closed.
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  // Written by length, so the input may hold any byte and its view needs no terminating null.
  std::fwrite(input.data(), 1, input.size(), in);
  // Goes back to the start for serve to read, and also satisfies the C rule that a stream switched
  // from writing to reading must be repositioned or flushed in between. The same holds for `out`
  // after serve has written to it.
  std::rewind(in);
  // Returns once the input has been read to its end, so the whole output is there to collect
  // afterwards.
  const int result = kiv::cmdline::mcp::serve(server, in, out);
  if (status != nullptr) *status = result;
  std::rewind(out);
  std::string text;
  // `c` is an int so that a byte 0xff, read as 255, is not taken for EOF, which is negative.
  for (int c = std::getc(out); c != EOF; c = std::getc(out)) text += static_cast<char>(c);
  // Both streams are closed here, after serve has returned, so serve must leave them open.
  std::fclose(in);
  std::fclose(out);
  return text;
}

// One answer a line, whatever ends the lines; blank lines skipped; the last
// line answered without its end; a line past the bound refused, and the next
// one served.
TEST(Mcp, TheMessageLoopReadsLinesAsSent) {
  // This local name hides the namespace only where no :: follows: lookup before :: passes over
  // variables, so kiv::testing_support below still names the namespace.
  const kiv::cmdline::mcp::Server& kiv = kiv::app::mcp_server();
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  const std::string pong = R"({"jsonrpc":"2.0","id":1,"result":{}})";
  // Starts at a value other than the 0 expected, so the check below shows that serve's own result
  // was stored.
  int status = -1;
  // Four lines go in: a ping ended by "\r\n", an empty line, one of two spaces, and a ping with no
  // line end. Two answers come out. No initialize is needed, since ping is served before it.
  EXPECT_EQ(served(kiv, ping + "\r\n\n  \n" + ping, &status), pong + '\n' + pong + '\n');
  EXPECT_EQ(status, 0);
  EXPECT_EQ(served(kiv, ""), "");

  // A copy, so that the bound can be lowered without touching the server that the other tests
  // share.
  kiv::cmdline::mcp::Server small = kiv;
  // The ping is 40 bytes long, so a plain ping just fits and one byte more does not.
  small.max_message = ping.size();
  // Three lines against a bound of 40: the ping and a space, 41 bytes, is refused although the
  // space means nothing in JSON; the bare ping, 40 bytes, is served; and 120 bytes of x, with no
  // line end, are refused at the end of the input.
  const std::string refused = served(small, ping + " \n" + ping + '\n' + std::string(3 * ping.size(), 'x'));
  const auto lines = kiv::testing_support::lines_of(refused);
  // An ASSERT, because the checks below index three lines and would read past the end of a shorter
  // list.
  ASSERT_EQ(lines.size(), 3U) << refused;
  // Builds the whole refusal expected. `id` is pasted in as JSON text, so a string id must be
  // given with its quotes, as "late" is below.
  const auto too_long = [&](std::string_view id) {
    return R"({"jsonrpc":"2.0","id":)" + std::string(id) +
           R"(,"error":{"code":-32600,"message":"the message holds more than )" + std::to_string(ping.size()) +
           R"( bytes, the most this server reads"}})";
  };
  // The id of a line too long to keep is found as the line passes.
  EXPECT_EQ(lines[0], too_long("1"));
  // The refused line was read through to its end, so this answer belongs to the next line and not
  // to a remainder of the first.
  EXPECT_EQ(lines[1], pong);
  // The run of x holds no id, so the refusal carries null.
  EXPECT_EQ(lines[2], too_long("null"));
  // The id comes last, after the 100 bytes of padding and so well beyond the first 40 bytes. It
  // can be found only by scanning on through the part of the line that is past the bound.
  const std::string long_ping =
      R"({"jsonrpc":"2.0","method":"ping","params":{"pad":")" + std::string(100, 'x') + R"("},"id":"late"})";
  EXPECT_EQ(served(small, long_ping + '\n'), too_long(R"("late")") + '\n');
  // A message of just the bound, its line ended by "\r\n", and one a byte past it.
  EXPECT_EQ(served(small, ping + "\r\n" + ping + "x\r\n"), pong + '\n' + too_long("1") + '\n');
}

// Of a long message, a failure shows only the bytes around the fault, with
// what it leaves out marked, at each door that reads JSON or words.
TEST(Mcp, EchoesNoMoreOfAMessageThanAroundItsFault) {
  // Long enough that a failure quoting it whole could not stay within the size limits checked
  // below.
  const std::string long_text(3'000'000, 'a');
  kiv::cmdline::mcp::Session session(kiv::app::mcp_server());
  ASSERT_TRUE(session.answer(initialize_at(latest)));
  // The fault is \x, which is no JSON escape, directly after the 3,000,000 letters. Everything
  // before it, the id included, is well formed.
  const auto answer = session.answer(R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"poll",)"
                                     R"("arguments":{"id":")" +
                                     long_text + R"(\x"}}})");
  ASSERT_TRUE(answer);
  EXPECT_LT(answer->size(), 400U) << *answer;
  // The id was read before the fault, so the failure still carries it.
  EXPECT_NE(answer->find(R"(,"id":5,)"), std::string::npos) << *answer;
  // Only the leading digits of the count of bytes left out are checked, as in 2999950. The number
  // of bytes kept around the fault can thus change a little without breaking the test.
  EXPECT_NE(answer->find("[... 29999"), std::string::npos) << *answer;
  // The answer is itself JSON, so the one backslash of the fault appears doubled in it.
  EXPECT_NE(answer->find(R"(aaaa\\x')"), std::string::npos) << *answer;  // the fault itself is shown

  static constexpr kiv::cmdline::CommandDesc tree = kiv::cli::build_command_tree();
  // This JSON is well formed; what fails is the word, which names no command. The error that
  // quotes that word must be cut as the syntax error above was.
  const auto call = kiv::cmdline::json_command_line(tree, R"({"command":[")" + long_text + R"("]})");
  ASSERT_FALSE(call);
  EXPECT_LT(call.error().message.size(), 200U) << call.error().message;
  EXPECT_NE(call.error().message.find(" bytes ...]"), std::string::npos) << call.error().message;

  // Bytes that are not UTF-8 are cut as anything else is.
  for (const std::string& word : {long_text, std::string(3000, '\x80')}) {
    // The first element is the program's name, so the long word is the first argument parsed. The
    // views borrow from `word`, which outlives the call.
    const std::vector<std::string_view> argv{"kiv", word};
    const auto parsed = kiv::cli::parse_command_line(argv);
    ASSERT_FALSE(parsed);
    // One limit for both words. 0x80 is a UTF-8 continuation byte, invalid without a lead byte, so
    // the second word is 3000 invalid bytes in a row and must still give a short message.
    EXPECT_LT(parsed.error().message.size(), 400U) << parsed.error().message;
  }
}

// A grammar unlike kiv's: names with capitals, '_' and '-', and tools that
// clients would refuse or confuse, found when a session is built.
namespace odd {
using kiv::cmdline::ArgDesc;
using kiv::cmdline::CommandDesc;
// A required positional argument. A call of a tool that has it must give `name`, which the last
// call to "a-c" below leaves out.
constexpr ArgDesc name_arg[] = {{.id = "name", .value_name = "NAME", .index = 1, .required = true}};
// Below "a", this command's path is "odd a b", whose tool is named by joining the words with '_':
// "a_b".
constexpr CommandDesc b_commands[] = {{.name = "b", .help = "B below a", .args = name_arg}};
// The capital, the '_' and the '-' are all allowed in a tool's name. "a_b" is harmless here
// because no command "a" with a "b" below it yields the same name.
constexpr CommandDesc good_commands[] = {
    {.name = "List", .help = "Lists"},
    {.name = "a_b", .help = "A and B"},
    {.name = "a-c", .help = "A and C", .args = name_arg},
};
constexpr CommandDesc good{.name = "odd", .version = "1.0.0", .subcommands = good_commands};
// Two faults are planted: "a_b" clashes with the tool of "a b", and "with space" holds a character
// no tool's name may have. "Hidden one" has a space as well, yet the problems expected below do
// not mention it, since a hidden command is not offered as a tool.
constexpr CommandDesc bad_commands[] = {
    {.name = "a_b", .help = "A and B"},
    {.name = "a", .help = "A", .subcommand_required = true, .subcommands = b_commands},
    {.name = "with space", .help = "Spaced"},
    {.name = "Hidden one", .help = "Hidden", .hidden = true},
};
constexpr CommandDesc bad{.name = "odd", .version = "1.0.0", .subcommands = bad_commands};
}  // namespace odd

// check_server returns every problem it finds as text, and an empty list for a server that can be
// served. Building a Session from a server with problems throws std::invalid_argument, so the
// mistake surfaces before any message is answered.
TEST(Mcp, AServerThatCannotBeServedIsRefusedWhenItsSessionIsBuilt) {
  using kiv::cmdline::mcp::Server;
  EXPECT_EQ(kiv::cmdline::mcp::check_server({.root = &odd::good}), std::vector<std::string>{});
  // The schema "[]" is valid JSON but an array, so it is refused for its type and not for its
  // syntax. The call is never run here; it only makes the server one that returns results of its
  // own.
  const std::vector<std::string> problems = kiv::cmdline::mcp::check_server({
      .root = &odd::bad,
      .call = [](std::span<const std::string>) { return kiv::cmdline::mcp::ToolResult{"{}"}; },
      .output_schema = "[]",
  });
  // Vectors compare element by element, so the order counts as well as the wording: the schema
  // first, then the clash, then the bad name.
  const std::vector<std::string> wanted = {
      "the output schema is not a JSON object",
      R"(the tools of "odd a_b" and "odd a b" are both named "a_b")",
      R"(the tool of "odd with space" cannot be named "with space": a tool's name is 1 to 64 of a-z, A-Z, 0-9, '_' and '-')",
  };
  EXPECT_EQ(problems, wanted);
  // Without a tree there are no tools to look at, so this is the only problem reported.
  EXPECT_EQ(kiv::cmdline::mcp::check_server({}), std::vector<std::string>{"the server has no command tree"});
  // No call and no schema are given, so the names of the tools are enough to have the session
  // refused.
  EXPECT_THROW(kiv::cmdline::mcp::Session(Server{.root = &odd::bad}), std::invalid_argument);
  // The tree is the good one, which passes above without a call, so what is refused here is the
  // pairing of a call with no output schema.
  EXPECT_THROW(kiv::cmdline::mcp::Session(
                   Server{.root = &odd::good, .call = [](auto) { return kiv::cmdline::mcp::ToolResult{}; }}),
               std::invalid_argument);  // a result of its own, and no schema for it
}

// Each tool of a grammar unlike kiv's, called; and a result that is not the
// object the tool's declaration says, a failure rather than a result left out.
TEST(Mcp, ToolsOfAnyGrammarAndResultsTheyDoNotDeclare) {
  using kiv::cmdline::mcp::Server;
  using kiv::cmdline::mcp::ToolResult;
  std::string transcript;
  // Runs one server's messages in a session of their own and adds them to the shared transcript.
  // The ASSERT leaves only this lambda, not the test: if initialize got no answer, the messages of
  // that server would be missing from the transcript and the snapshot would differ as well.
  const auto run = [&](const Server& server, const std::vector<std::string>& messages) {
    kiv::cmdline::mcp::Session session(server);
    ASSERT_TRUE(session.answer(initialize_at(latest)));
    for (const std::string& message : messages) {
      transcript += "> " + message + "\n< " + session.answer(message).value_or("(no answer)") + '\n';
    }
  };
  // This server has no call of its own. After the list, "List" is called without arguments, then
  // "a-c" once with its required `name` and once without it.
  run({.root = &odd::good},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})",
       R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"List"}})",
       R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"a-c","arguments":{"name":"x"}}})",
       R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"a-c","arguments":{}}})"});
  // Makes a server whose tools all return the same text as their structured result. The text is
  // copied into the lambda, which runs later and must not depend on the parameter's lifetime. The
  // schema has to be given, or building the session would throw.
  const auto returning = [](const std::string& structured) {
    return Server{.root = &odd::good,
                  .call = [structured](std::span<const std::string>) { return ToolResult{structured}; },
                  .output_schema = R"({"type":"object"})"};
  };
  // Three results against a schema that declares an object: an array, which is valid JSON of the
  // wrong type; text that is not JSON; and an object, which shows that the first two fail for
  // their content and not for the way the server is set up.
  run(returning("[1]"), {R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"List"}})"});
  run(returning("not json"), {R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"List"}})"});
  run(returning(R"({"done":true})"), {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"List"}})"});
  kiv::testing_support::expect_snapshot("mcp_any_grammar.txt", transcript);
}

}  // namespace
