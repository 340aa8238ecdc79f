// A check table with every mark, for the runner test.
#include <gtest/gtest.h>

#include <array>

#include "check.hpp"
#include "registry.hpp"

namespace {

using kiv::checks::check;
using kiv::checks::CheckRecord;

// The record comes by value, so the marks are set on a copy and the result can go straight into
// the table.
CheckRecord marked(CheckRecord record, bool ignored, bool should_fail) {
  record.ignored = ignored;
  record.should_fail = should_fail;
  return record;
}

const std::array table = {
    check("fails", [] { kiv::checks::assert_on(false, "deferred"); }),
    marked(check("ignored", [] { kiv::checks::fail("ignored checks do not run"); }), true, false),
    check("passes", [] {}),
    marked(check("should_fail_and_does", [] { kiv::checks::fail("expected"); }), false, true),
    marked(check("should_fail_but_passes", [] {}), false, true),
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Google Test runs just the tests registered by the time RUN_ALL_TESTS starts, so the table has
  // to be registered before it.
  kiv::checks::register_checks(table, "fixture");
  return RUN_ALL_TESTS();
}
