/*
 * Turns check records into GoogleTest tests. register_checks gives GoogleTest a factory for each
 * record; RUN_ALL_TESTS later calls it, and the test's body passes the record to run, which hands
 * a thrown CheckFailure back as a value. Factory and test both refer to the record in place, so
 * the records must outlive the test run.
 */
#include "registry.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kiv::checks {
namespace {

class RegisteredCheck : public testing::Test {
 public:
  explicit RegisteredCheck(const CheckRecord& record) : record_(record) {}

  void TestBody() override {
    if (record_.ignored) GTEST_SKIP() << "ignored";
    if (record_.compile_only || record_.no_run) GTEST_SKIP() << "built only, not run";
    const std::optional<CheckFailure> failure = run(record_);
    // The verdict is inverted here: a raised failure passes and is dropped, while a body that
    // returns normally is reported at the record's own line, as there is no throw site to point
    // to.
    if (record_.should_fail) {
      if (!failure)
        ADD_FAILURE_AT(record_.location.file, static_cast<int>(record_.location.line))
            << "check passed but should have failed";
      return;
    }
    if (failure) {
      GTEST_MESSAGE_AT_(failure->where().file_name(),
                        static_cast<int>(failure->where().line()),
                        failure->message().c_str(),
                        testing::TestPartResult::kFatalFailure);
    }
  }

 private:
  const CheckRecord& record_;
};

}  // namespace

// Catches CheckFailure alone, so an exception of another type leaves through TestBody to
// GoogleTest, even when should_fail is set.
std::optional<CheckFailure> run(const CheckRecord& record) {
  try {
    record.body();
  } catch (const CheckFailure& failure) {
    return failure;
  }
  return std::nullopt;
}

void register_checks(std::span<const CheckRecord> records, const char* suite) {
  for (const CheckRecord& record : records) {
    testing::RegisterTest(suite,
                          std::string(record.name).c_str(),
                          nullptr,
                          nullptr,
                          record.location.file,
                          static_cast<int>(record.location.line),
                          [&record]() -> testing::Test* { return new RegisteredCheck(record); });
  }
}

}  // namespace kiv::checks
