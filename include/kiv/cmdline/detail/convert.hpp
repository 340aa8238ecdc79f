// Conversion of words to values, with the reasons a word is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/export.hpp"

namespace kiv::cmdline::detail {

struct Conversion {
  std::uint64_t value = 0;
  std::string_view refusal;  // empty when the word converted
};

// Decimal digits with an optional leading '+'.
constexpr Conversion to_u64(std::string_view word) {
  if (word.empty()) return {0, "cannot parse integer from empty string"};
  std::string_view digits = word;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return {0, "invalid digit found in string"};
  std::uint64_t value = 0;
  bool overflow = false;
  for (const char c : digits) {
    if (c < '0' || c > '9') return {0, "invalid digit found in string"};
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) overflow = true;
    value = value * 10 + digit;
  }
  if (overflow) return {0, "number too large to fit in target type"};
  return {value, {}};
}

// Decimal digits with an optional sign, as a signed 64-bit number; `value`
// holds its bits. A word that is no number is refused as such even past
// the digits that overflow.
constexpr Conversion to_i64(std::string_view word) {
  if (word.empty()) return {0, "cannot parse integer from empty string"};
  const bool negative = word.front() == '-';
  std::string_view digits = word;
  if (digits.front() == '+' || negative) digits.remove_prefix(1);
  if (digits.empty()) return {0, "invalid digit found in string"};
  // Magnitude limit of a signed 64-bit number on this side of zero.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  for (const char c : digits) {
    if (c < '0' || c > '9') return {0, "invalid digit found in string"};
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (overflow || magnitude > (limit - digit) / 10) {
      overflow = true;
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (overflow) {
    return {0, negative ? "number too small to fit in target type" : "number too large to fit in target type"};
  }
  return {negative ? ~magnitude + 1 : magnitude, {}};
}

// Decimal digits with an optional sign, read as a signed 64-bit number that
// must lie in 0..=4294967295; a number outside keeps its magnitude.
constexpr Conversion to_u32(std::string_view word) {
  const Conversion read = to_i64(word);
  if (!read.refusal.empty()) return read;
  const bool negative = static_cast<std::int64_t>(read.value) < 0;
  const std::uint64_t magnitude = negative ? ~read.value + 1 : read.value;
  if (negative || magnitude > UINT32_MAX) return {magnitude, "is not in 0..=4294967295"};
  return read;
}

// An optional sign, digits with a fraction perhaps ("1", "1.5", ".5", "1."),
// and an exponent perhaps ("1e-3"): what a floating-point value is written as.
constexpr bool is_decimal_number(std::string_view word) {
  std::size_t i = 0;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < word.size() && word[i] >= '0' && word[i] <= '9') ++i, ++digits;
  if (i < word.size() && word[i] == '.') {
    ++i;
    while (i < word.size() && word[i] >= '0' && word[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
    ++i;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < word.size() && word[i] >= '0' && word[i] <= '9') ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == word.size();
}

// A finite number written as is_decimal_number() says, read whatever the
// locale; nothing for any other word, and for one too large for a double.
KIV_CMDLINE_EXPORT std::optional<double> to_f64(std::string_view word);

// A word a signed number's option takes as its value though it begins with
// '-': "-5", "-0.5".
constexpr bool is_negative_number(std::string_view word) {
  return word.size() >= 2 && word[0] == '-' && is_decimal_number(word);
}

// Whether the value of a flag's (or a count's) environment variable turns it
// on: anything but nothing, "0" or "false".
constexpr bool variable_sets_flag(std::string_view value) { return !value.empty() && value != "0" && value != "false"; }

// Whether an environment variable's value gives an argument of `kind` a
// value, which the parser then converts: a variable set but empty counts
// as unset; a flag's "0" and "false" leave it off; a count's "0" is none
// (any other word is its count, or refused).
constexpr bool variable_gives(ValueKind kind, std::string_view value) {
  if (value.empty()) return false;
  if (kind == ValueKind::Flag) return variable_sets_flag(value);
  if (kind == ValueKind::Count) {
    const Conversion c = to_u64(value);
    return !c.refusal.empty() || c.value != 0;
  }
  return true;
}

// The values a list's environment variable holds: separated as PATH is
// (':' on POSIX, ';' on Windows) for a list of paths, by ',' for any other.
class VariableValues {
 public:
  constexpr VariableValues(ValueKind kind, std::string_view value) : value_(value), separator_(separator(kind)) {}

  static constexpr char separator(ValueKind kind) {
#if defined(_WIN32)
    return kind == ValueKind::Path ? ';' : ',';
#else
    return kind == ValueKind::Path ? ':' : ',';
#endif
  }

  struct iterator {
    std::string_view rest;
    char separator;
    bool done;
    [[nodiscard]] constexpr std::string_view operator*() const { return rest.substr(0, rest.find(separator)); }
    constexpr iterator& operator++() {
      const std::size_t at = rest.find(separator);
      if (at == std::string_view::npos) {
        done = true;
      } else {
        rest.remove_prefix(at + 1);
      }
      return *this;
    }
    [[nodiscard]] constexpr bool operator!=(const iterator& other) const { return done != other.done; }
  };
  [[nodiscard]] constexpr iterator begin() const { return {value_, separator_, false}; }
  [[nodiscard]] constexpr iterator end() const { return {{}, separator_, true}; }
  // How many values: one more than the separators.
  [[nodiscard]] constexpr std::size_t size() const {
    std::size_t count = 1;
    for (const char c : value_) count += c == separator_ ? 1 : 0;
    return count;
  }

 private:
  std::string_view value_;
  char separator_;
};
constexpr VariableValues variable_values(ValueKind kind, std::string_view value) { return {kind, value}; }

}  // namespace kiv::cmdline::detail
