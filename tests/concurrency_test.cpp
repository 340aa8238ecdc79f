/*
 * Checks that parsing, JSON conversion and completion give each of several threads what a single
 * thread gets, and that an MCP session keeps answering while tool calls run. The first two tests
 * work out their expected strings on the main thread, then let eight threads repeat the work over
 * shared read-only inputs and count mismatches per thread. The pipe tests, built only off Windows,
 * run a server on its own thread and talk to it line by line. There the order of sends and reads
 * matters, since each read blocks until the server has written a line.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kiv/cli/json.hpp"
#include "kiv/cli/root.hpp"
#include "kiv/cmdline/complete.hpp"
#include "kiv/cmdline/mcp.hpp"
#include "parse_support.hpp"

#if !defined(_WIN32)
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#endif

namespace {

using kiv::testing_support::outcome;
using kiv::testing_support::parse;

// Shared by the threads without a lock, which works because nothing writes to it once it is built.
// The views point at string literals, so they stay valid for the whole run. The words include
// 4294967296, one more than 32 unsigned bits can hold, and a lone 0xff byte, which is not valid
// UTF-8.
const std::vector<std::vector<std::string_view>> vectors = {
    {"setup", "testid"},
    {"poll", "myid", "listen", "--setup", "--live", "--psyche"},
    {"send", "target", "--reply-to", "myid"},
    {"deliver", "target", "from"},
    {"list", "--all", "--offline"},
    {"live", "amend-signoff", "pemby", "extra", "work", "done"},
    {"live"},
    {"foobar"},
    {"help", "live", "start"},
    {"new-alarm", "s", "1", "--message-file", "f", "a", "b"},
    {"_psyche-wrapper", "a", "5", "4294967296", "s"},
    {"setup", "\xff"},
    {"--version"},
};

TEST(Concurrency, ThreadsParsingAtOnceAgreeWithOneThread) {
  std::vector<std::string> expected;
  for (const auto& words : vectors) expected.push_back(outcome(parse(words)));

  constexpr int threads = 8;
  constexpr int rounds = 200;
  // One slot per thread: no two threads write the same int, and the main thread reads them only
  // after the joins, so no atomics are needed.
  std::vector<int> mismatches(threads, 0);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    // t is captured by value because the loop changes it while the threads run; the rest may be
    // references because the joins come before those locals go away.
    pool.emplace_back([&, t] {
      for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < vectors.size(); ++i) {
          const std::size_t k = (i + static_cast<std::size_t>(t)) % vectors.size();  // a different order per thread
          if (outcome(parse(vectors[k])) != expected[k]) ++mismatches[t];
        }
      }
    });
  }
  for (auto& thread : pool) thread.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// The JSON half and completion, at once on many threads: reading calls
// (taken and refused), writing commands and failures, the description, and
// completion's answers agree with what one thread gets.
TEST(Concurrency, JsonAndCompletionOnManyThreadsAgreeWithOneThread) {
  const std::vector<std::string_view> calls = {
      R"({"command":["send"],"arguments":{"target":"t","reply_to":"me"}})",
      R"({"command":["live","start"],"arguments":{"id":"w","period":1e+2}})",
      R"({"command":["start"],"arguments":{"id":"w"}})",
      R"({"command":["poll"],"arguments":{"id":"a","timout":5}})",
      R"({"command":["send"],"arguments":{"target":"a\u0000b"}})",
      R"({"command":["\u001b]0;t\u0007"]})",
  };
  const std::vector<std::vector<std::string_view>> lines = {{"kiv", "li"},
                                                            {"kiv", "live", "st"},
                                                            {"kiv", "poll", "x", "--"},
                                                            {"kiv", "new-alarm", "s", "t", "--message-file", ""}};
  const kiv::cmdline::CommandDesc tree = kiv::cli::build_command_tree();
  const auto outcome_of_call = [](std::string_view call) {
    const auto command = kiv::cli::from_json(call);
    return command ? kiv::cli::to_json(*command) : kiv::cli::to_json(command.error());
  };
  // Flattens a completion to one string for comparing: each candidate value on a line, then the
  // prefix if files are wanted. Descriptions are left out. The cursor is on the last word.
  const auto outcome_of_line = [&](const std::vector<std::string_view>& words) {
    std::string out;
    const kiv::cmdline::Completion completion = kiv::cmdline::complete(tree, words, words.size() - 1);
    for (const auto& candidate : completion.candidates) (out += candidate.value) += '\n';
    return out + (completion.files ? "files " + completion.prefix : "");
  };
  // Calls come first, then lines, and the index k below relies on that order: with six calls, k =
  // 8 means lines[2].
  std::vector<std::string> expected;
  for (const std::string_view call : calls) expected.push_back(outcome_of_call(call));
  for (const auto& words : lines) expected.push_back(outcome_of_line(words));
  const std::string description = kiv::cli::describe();

  constexpr int threads = 8;
  constexpr int rounds = 40;
  std::vector<int> mismatches(threads, 0);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
          const std::size_t k = (i + static_cast<std::size_t>(t)) % expected.size();
          const std::string got =
              k < calls.size() ? outcome_of_call(calls[k]) : outcome_of_line(lines[k - calls.size()]);
          if (got != expected[k]) ++mismatches[t];
        }
        // Each thread describes the tree in every tenth round, four times in 40; thread 3 does so
        // in rounds 3, 13, 23 and 33, while others are in the middle of calls.
        if (r % 10 == t % 10 && kiv::cli::describe() != description) ++mismatches[t];
      }
    });
  }
  for (auto& thread : pool) thread.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

#if !defined(_WIN32)
// A server's session over pipes, served on a thread of its own: lines sent
// to it, its lines read one by one, and the end of its input.
class Served {
 public:
  // The thread keeps a reference to the server, so the server must outlive this object; the tests
  // declare it first for that reason.
  explicit Served(const kiv::cmdline::mcp::Server& server) {
    int to_server[2];
    int from_server[2];
    if (pipe(to_server) != 0 || pipe(from_server) != 0) throw std::runtime_error("no pipe");
    // The descriptors are copied into the lambda because the arrays are locals of a constructor
    // that may return before the thread starts.
    serving_ = std::thread([&server, in_fd = to_server[0], out_fd = from_server[1]] {
      std::FILE* in = fdopen(in_fd, "r");
      std::FILE* out = fdopen(out_fd, "w");
      EXPECT_EQ(kiv::cmdline::mcp::serve(server, in, out), 0);
      std::fclose(in);
      // Closing the write end is what lets next() see the end of the output and return an empty
      // string.
      std::fclose(out);
    });
    requests_ = fdopen(to_server[1], "w");
    answers_ = fdopen(from_server[0], "r");
  }
  Served(const Served&) = delete;
  Served& operator=(const Served&) = delete;
  ~Served() { finish(); }

  void send(const std::string& line) {
    std::fputs((line + "\n").c_str(), requests_);
    // A stream on a pipe is fully buffered; without the flush the request would stay here and the
    // following next() would wait for an answer to it.
    std::fflush(requests_);
  }
  // The next line the server writes; empty at its end.
  std::string next() {
    // A null pointer makes getline allocate the buffer, which has to be freed even when it reads
    // nothing. The line returned keeps its newline.
    char* text = nullptr;
    std::size_t size = 0;
    const ssize_t read = getline(&text, &size, answers_);
    std::string line = read > 0 ? std::string(text, static_cast<std::size_t>(read)) : std::string();
    std::free(text);  // NOLINT(cppcoreguidelines-no-malloc): getline's
    return line;
  }
  // Ends the server's input and waits for it to end.
  void finish() {
    // A null requests_ marks a finished session, so the destructor can follow an explicit
    // finish().
    if (requests_ == nullptr) return;
    // The input must close before the join, since the serving thread waits for its end. The
    // answers close last, so the server never writes to a pipe without a reader.
    std::fclose(requests_);
    requests_ = nullptr;
    serving_.join();
    std::fclose(answers_);
  }

 private:
  std::thread serving_;
  std::FILE* requests_ = nullptr;
  std::FILE* answers_ = nullptr;
};

// A server whose action waits until cancelled, sending progress: a ping is
// answered meanwhile, and a cancellation stops the call, whose answer comes
// after the ping's.
TEST(Concurrency, AToolCallRunsBesideTheSessionUntilCancelled) {
  // Static because root is a constant expression that refers to this array, which needs a fixed
  // address.
  static constexpr kiv::cmdline::CommandDesc commands[] = {{.name = "wait", .help = "Wait until cancelled"}};
  static constexpr kiv::cmdline::CommandDesc root{.name = "t", .help = "Waits", .subcommands = commands};
  kiv::cmdline::mcp::Server server{.root = &root};
  server.act = [](std::span<const std::string> /*words*/, kiv::cmdline::ActionContext& context) {
    for (std::uint64_t step = 1; !context.cancelled(); ++step) {
      context.progress(step, 0, "waiting");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Bounds the wait at roughly 20 seconds, so a cancellation that never arrives shows up as a
      // false result and not as a hang.
      if (step > 20000) return kiv::cmdline::mcp::ToolResult{R"({"cancelled":false})"};
    }
    return kiv::cmdline::mcp::ToolResult{R"({"cancelled":true})"};
  };
  Served session(server);
  const auto send = [&](const std::string& line) { session.send(line); };
  const auto next = [&] { return session.next(); };
  send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})");
  EXPECT_NE(next().find(R"("id":1)"), std::string::npos);
  send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"wait","_meta":{"progressToken":"p"}}})");
  // Reading the first progress line before the ping proves that the action is already running.
  EXPECT_NE(next().find(R"("method":"notifications/progress","params":{"progressToken":"p","progress":1)"),
            std::string::npos);
  send(R"({"jsonrpc":"2.0","id":3,"method":"ping"})");
  std::string line;
  while ((line = next()).find(R"("id":3)") == std::string::npos) {
    ASSERT_NE(line.find("notifications/progress"), std::string::npos) << line;  // the call still runs
  }
  // The cancellation names the request's id, 2, and not its progress token.
  send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2}})");
  while ((line = next()).find(R"("id":2)") == std::string::npos) {
    ASSERT_NE(line.find("notifications/progress"), std::string::npos) << line;
  }
  EXPECT_NE(line.find(R"("structuredContent":{"cancelled":true})"), std::string::npos) << line;
  session.finish();
}

// At most max_calls run at once: a call beyond them is answered at once with
// a failure that says to call again, and the calls running go on; once one
// ends, a call runs again.
TEST(Concurrency, CallsBeyondTheServersMostAreRefusedAndTheRestRunOn) {
  static constexpr kiv::cmdline::CommandDesc commands[] = {{.name = "wait", .help = "Wait until cancelled"}};
  static constexpr kiv::cmdline::CommandDesc root{.name = "t", .help = "Waits", .subcommands = commands};
  kiv::cmdline::mcp::Server server{.root = &root, .max_calls = 2};
  // Atomic because the action runs on more than one thread at once.
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  server.act = [&](std::span<const std::string> /*words*/, kiv::cmdline::ActionContext& context) {
    const int now = ++running;
    // Raises most to now unless it is already as high. A failed exchange reloads seen: if now is 2
    // and another call has just stored 2, seen becomes 2 and the loop ends.
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    // Sent once per call, as a sign that it has started. Later silence means the line read after
    // call 3 can be its refusal.
    context.progress(1, 0, "started");
    for (int step = 0; !context.cancelled() && step < 20000; ++step) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Lowered before the result is returned, so once the answer to call 1 is read the count is
    // back to 1, and call 4 brings it to 2, not 3.
    --running;
    return kiv::cmdline::mcp::ToolResult{R"({"done":true})"};
  };
  Served session(server);
  const auto send = [&](const std::string& line) { session.send(line); };
  const auto next = [&] { return session.next(); };
  // The id also serves as the progress token, so each progress line tells which call it belongs
  // to.
  const auto call = [&](int id) {
    send(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"wait","_meta":{"progressToken":)" + std::to_string(id) + "}}}");
  };
  const auto cancel = [&](int id) {
    send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" + std::to_string(id) + "}}");
  };
  send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})");
  EXPECT_NE(next().find(R"("id":0)"), std::string::npos);
  call(1);
  EXPECT_NE(next().find(R"("progressToken":1)"), std::string::npos);
  call(2);
  EXPECT_NE(next().find(R"("progressToken":2)"), std::string::npos);
  call(3);
  const std::string refused = next();
  EXPECT_NE(refused.find(R"("id":3)"), std::string::npos) << refused;
  EXPECT_NE(refused.find(R"("isError":true)"), std::string::npos) << refused;
  EXPECT_NE(refused.find("runs 2 calls at once"), std::string::npos) << refused;
  EXPECT_NE(refused.find("call again"), std::string::npos) << refused;
  cancel(1);
  std::string line;
  while ((line = next()).find(R"("id":1)") == std::string::npos) {
  }
  EXPECT_NE(line.find(R"("done":true)"), std::string::npos) << line;
  call(4);  // room again
  EXPECT_NE(next().find(R"("progressToken":4)"), std::string::npos);
  // Lets both remaining calls end now and not after their 20000 steps; their answers are left
  // unread.
  cancel(2);
  cancel(4);
  session.finish();
  // Exactly 2 shows both that two calls overlapped and that the refused one never entered the
  // action.
  EXPECT_EQ(most.load(), 2);
}
#endif

}  // namespace
