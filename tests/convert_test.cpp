/*
 * Checks how words become numbers: unsigned 64-bit and 32-bit integers through tables, doubles
 * through direct comparisons. Each table row runs as a test of its own, and both tables share one
 * check. Refusals are compared as whole strings, so rewording a message in the converter fails the
 * rows that expect it.
 */
#include "kiv/cmdline/detail/convert.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using kiv::cmdline::detail::Conversion;

// In a refused row the value is never compared; its 0 only fills the place.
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

// Each converter has a fixture of its own, since a table is bound to a fixture and would otherwise
// run through both converters.
class U64 : public testing::TestWithParam<NumberCase> {};
TEST_P(U64, ConvertsOrRefuses) { expect_conversion(kiv::cmdline::detail::to_u64(GetParam().word), GetParam()); }
// The largest value, 2^64 - 1, is taken and the next number refused. A minus sign is an invalid
// digit here, even in -0.
const NumberCase u64_cases[] = {{"0", 0, ""},
                                {"500", 500, ""},
                                {"+7", 7, ""},
                                {"007", 7, ""},
                                {"18446744073709551615", UINT64_MAX, ""},
                                {"18446744073709551616", 0, "number too large to fit in target type"},
                                {"99999999999999999999999", 0, "number too large to fit in target type"},
                                {"", 0, "cannot parse integer from empty string"},
                                {"-1", 0, "invalid digit found in string"},
                                {"-0", 0, "invalid digit found in string"},
                                {"+", 0, "invalid digit found in string"},
                                {"600s", 0, "invalid digit found in string"},
                                {" 1", 0, "invalid digit found in string"},
                                {"++1", 0, "invalid digit found in string"}};
INSTANTIATE_TEST_SUITE_P(Table, U64, testing::ValuesIn(u64_cases));

class U32 : public testing::TestWithParam<NumberCase> {};
TEST_P(U32, ConvertsOrRefuses) { expect_conversion(kiv::cmdline::detail::to_u32(GetParam().word), GetParam()); }
// Unlike the 64-bit table, this one takes -0. A word that fits a signed 64-bit integer but not 32
// bits gets the range message, as 9223372036854775807 does; one more is too large to read at all.
const NumberCase u32_cases[] = {{"0", 0, ""},
                                {"3", 3, ""},
                                {"+7", 7, ""},
                                {"-0", 0, ""},
                                {"4294967295", 4294967295U, ""},
                                {"4294967296", 0, "is not in 0..=4294967295"},
                                {"-1", 0, "is not in 0..=4294967295"},
                                {"9223372036854775807", 0, "is not in 0..=4294967295"},
                                {"9223372036854775808", 0, "number too large to fit in target type"},
                                {"-9223372036854775808", 0, "is not in 0..=4294967295"},
                                {"-9223372036854775809", 0, "number too small to fit in target type"},
                                {"", 0, "cannot parse integer from empty string"},
                                {"-", 0, "invalid digit found in string"},
                                {"1x", 0, "invalid digit found in string"}};
INSTANTIATE_TEST_SUITE_P(Table, U32, testing::ValuesIn(u32_cases));

}  // namespace

// Every digit of an exponent counts, 9 among them.
TEST(F64, ReadsEveryDigitOfTheExponent) {
  using kiv::cmdline::detail::to_f64;
  // Exact equality is meant: the result must be the same double the compiler makes of the literal.
  EXPECT_EQ(to_f64("1e9"), 1e9);
  EXPECT_EQ(to_f64("2.5e19"), 2.5e19);
  EXPECT_EQ(to_f64("1E-9"), 1e-9);
  EXPECT_EQ(to_f64("9e99"), 9e99);
  // An exponent without digits or a trailing character refuses the whole word; the valid start, 1
  // or 1e9, is not returned.
  EXPECT_EQ(to_f64("1e"), std::nullopt);
  EXPECT_EQ(to_f64("1e9x"), std::nullopt);
}
