#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "parse_support.hpp"

namespace {

using kiv::testing_support::outcome;
using kiv::testing_support::parse;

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
  std::vector<int> mismatches(threads, 0);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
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

}  // namespace
