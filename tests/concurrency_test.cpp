/*
 * Checks that parsing, the JSON conversions, the description and completion give the same answers
 * on eight threads at once as on one. Each test first records the expected strings on the main
 * thread, then starts threads that repeat the same inputs from different starting points and count
 * disagreements. The counts are asserted only once the threads are joined.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kiv/cli/json.hpp"
#include "kiv/cli/root.hpp"
#include "kiv/cmdline/complete.hpp"
#include "parse_support.hpp"

namespace {

using kiv::testing_support::outcome;
using kiv::testing_support::parse;

// The views refer to string literals, so they outlive the threads, which read the table without a
// lock because nothing changes it.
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
  // One slot per thread, so counting needs neither a lock nor an atomic; the vector must not be
  // resized while the threads run.
  std::vector<int> mismatches(threads, 0);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    // t is copied because the loop goes on changing it; the other locals are captured by reference
    // and must live until the joins.
    pool.emplace_back([&, t] {
      for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < vectors.size(); ++i) {
          // With 13 vectors, thread 3 starts at 3 and wraps to 0 at i = 10, so a round still
          // covers each vector once.
          const std::size_t k = (i + static_cast<std::size_t>(t)) % vectors.size();  // a different order per thread
          if (outcome(parse(vectors[k])) != expected[k]) ++mismatches[t];
        }
      }
    });
  }
  // The joins must come before the counts are read: they end the writes to mismatches and make
  // them visible here.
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
  // Both branches give JSON text, so a refused call is compared in the same way as a taken one.
  const auto outcome_of_call = [](std::string_view call) {
    const auto command = kiv::cli::from_json(call);
    return command ? kiv::cli::to_json(*command) : kiv::cli::to_json(command.error());
  };
  // The cursor is on the last word, so words must not be empty or size() - 1 would wrap around.
  // The "files" suffix tells an answer that asks for files from one with no candidates at all.
  const auto outcome_of_line = [&](const std::vector<std::string_view>& words) {
    std::string out;
    const kiv::cmdline::Completion completion = kiv::cmdline::complete(tree, words, words.size() - 1);
    for (const auto& candidate : completion.candidates) (out += candidate.value) += '\n';
    return out + (completion.files ? "files " + completion.prefix : "");
  };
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
          // expected holds the calls first and then the lines: with 6 calls, k = 7 stands for
          // lines[1].
          const std::string got =
              k < calls.size() ? outcome_of_call(calls[k]) : outcome_of_line(lines[k - calls.size()]);
          if (got != expected[k]) ++mismatches[t];
        }
        // Thread 3 compares the description in rounds 3, 13, 23 and 33, so it is built while other
        // threads parse and complete.
        if (r % 10 == t % 10 && kiv::cli::describe() != description) ++mismatches[t];
      }
    });
  }
  for (auto& thread : pool) thread.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
