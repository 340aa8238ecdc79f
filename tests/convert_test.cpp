#include "kiv/cli/engine/convert.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using kiv::cmdline::Conversion;

struct NumberCase {
  std::string_view word;
  std::uint64_t value;
  std::string_view refusal;  // empty: accepted
};

void expect_conversion(const Conversion& got, const NumberCase& c) {
  EXPECT_EQ(got.refusal, c.refusal) << c.word;
  if (c.refusal.empty()) {
    EXPECT_EQ(got.value, c.value) << c.word;
  }
}

class U64 : public testing::TestWithParam<NumberCase> {};
TEST_P(U64, ConvertsOrRefuses) { expect_conversion(kiv::cmdline::to_u64(GetParam().word), GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Table,
    U64,
    testing::Values(NumberCase{"0", 0, ""},
                    NumberCase{"500", 500, ""},
                    NumberCase{"+7", 7, ""},
                    NumberCase{"007", 7, ""},
                    NumberCase{"18446744073709551615", UINT64_MAX, ""},
                    NumberCase{"18446744073709551616", 0, "number too large to fit in target type"},
                    NumberCase{"99999999999999999999999", 0, "number too large to fit in target type"},
                    NumberCase{"", 0, "cannot parse integer from empty string"},
                    NumberCase{"-1", 0, "invalid digit found in string"},
                    NumberCase{"-0", 0, "invalid digit found in string"},
                    NumberCase{"+", 0, "invalid digit found in string"},
                    NumberCase{"600s", 0, "invalid digit found in string"},
                    NumberCase{" 1", 0, "invalid digit found in string"},
                    NumberCase{"++1", 0, "invalid digit found in string"}));

class U32 : public testing::TestWithParam<NumberCase> {};
TEST_P(U32, ConvertsOrRefuses) { expect_conversion(kiv::cmdline::to_u32(GetParam().word), GetParam()); }
INSTANTIATE_TEST_SUITE_P(Table,
                         U32,
                         testing::Values(NumberCase{"0", 0, ""},
                                         NumberCase{"3", 3, ""},
                                         NumberCase{"+7", 7, ""},
                                         NumberCase{"-0", 0, ""},
                                         NumberCase{"4294967295", 4294967295U, ""},
                                         NumberCase{"4294967296", 0, "is not in 0..=4294967295"},
                                         NumberCase{"-1", 0, "is not in 0..=4294967295"},
                                         NumberCase{"9223372036854775807", 0, "is not in 0..=4294967295"},
                                         NumberCase{"9223372036854775808", 0, "number too large to fit in target type"},
                                         NumberCase{"-9223372036854775808", 0, "is not in 0..=4294967295"},
                                         NumberCase{
                                             "-9223372036854775809", 0, "number too small to fit in target type"},
                                         NumberCase{"", 0, "cannot parse integer from empty string"},
                                         NumberCase{"-", 0, "invalid digit found in string"},
                                         NumberCase{"1x", 0, "invalid digit found in string"}));

}  // namespace
