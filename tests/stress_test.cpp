// Every check body on eight threads at once, many times over, gives what it
// gives alone. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "checks.hpp"

namespace {

// Runs the table once on one thread to record each check's failure message, or nullopt for a pass,
// then has eight threads rerun it and count results that differ from that baseline. A check that
// fails with the same message both times counts as agreement.
std::optional<std::string> outcome_of(const kiv::checks::CheckRecord& record) {
  const auto failure = kiv::checks::run(record);
  if (!failure) return std::nullopt;
  return failure->message();
}

TEST(Stress, EveryCheckOnEightThreadsAgreesWithOneThread) {
  const auto table = kiv::checks::registration_table();
  std::vector<std::optional<std::string>> alone;
  alone.reserve(table.size());
  for (const auto& record : table) alone.push_back(outcome_of(record));

  constexpr int threads = 8;
  constexpr int rounds = 50;
  // One slot per thread, so the increments need no lock; the slots are read only after every join.
  std::vector<int> disagreements(threads, 0);
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < table.size(); ++i) {
          // The offset t + r makes threads start at different records. The step of 7 reaches every
          // record in a round unless the table size is a multiple of 7.
          const std::size_t k = (i * 7 + static_cast<std::size_t>(t + r)) % table.size();
          if (outcome_of(table[k]) != alone[k]) ++disagreements[t];
        }
      }
    });
  }
  for (auto& thread : pool) thread.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(disagreements[t], 0) << "thread " << t;
}

}  // namespace
