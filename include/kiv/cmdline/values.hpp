// The value types the engine ships on value_traits (value.hpp): durations
// and KEY=VALUE pairs.
//
// A duration (std::chrono::duration of a signed integer, e.g. milliseconds)
// is written as whole numbers of units, largest first, each at most once:
// 250ms, 30s, 5m, 1h30m, 2d. Its units are those that are whole multiples of
// its period (d, h, m, s, ms, us, ns): a std::chrono::seconds takes no 250ms.
// A unit takes as many digits as the most of it the count holds, and a word
// whose sum the count cannot hold is refused (the schema's pattern, which
// cannot add, takes such words near the limit; the JSON door refuses them
// as the command line does). Its canonical word leaves out units of zero
// (90m is written 1h30m; zero is 0 and its finest unit), and every value's
// parses back to it. In JSON it is the same text: a number would carry a unit no
// reader sees.
//
// A pair (std::pair<std::string, V>, in a std::vector to keep order and
// repeats, or a std::map<std::string, V>, where the last given for a key
// wins) is a key of one or more characters other than '=', then '=', then
// the value: text (V = std::string), an enumeration's name, or a word of a
// value type. It is split at the first '='.
#pragma once

#include <array>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <ratio>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kiv/cmdline/value.hpp"

namespace kiv::cmdline {

namespace detail {

struct DurationUnit {
  std::string_view suffix;
  std::intmax_t seconds_num;  // the unit in seconds, as a ratio
  std::intmax_t seconds_den;
};
inline constexpr std::array<DurationUnit, 7> duration_units{{
    {"d", 86400, 1},
    {"h", 3600, 1},
    {"m", 60, 1},
    {"s", 1, 1},
    {"ms", 1, 1000},
    {"us", 1, 1000000},
    {"ns", 1, 1000000000},
}};

// A unit a duration of Rep and Period is written in: its suffix, how many
// periods it is, and the most digits it takes.
template <class Rep>
struct UnitOf {
  std::string_view suffix{};
  Rep periods = 0;
  std::size_t digits = 0;
};

template <class Rep, class Period>
struct DurationWords {
  // The units that are whole multiples of Period, largest first.
  static constexpr auto units = [] {
    std::array<UnitOf<Rep>, duration_units.size()> out{};
    std::size_t count = 0;
    for (const DurationUnit& unit : duration_units) {
      const std::intmax_t num = unit.seconds_num * Period::den, den = unit.seconds_den * Period::num;
      if (num % den == 0 && static_cast<std::uintmax_t>(num / den) <= std::numeric_limits<Rep>::max()) {
        out[count++] = {.suffix = unit.suffix, .periods = static_cast<Rep>(num / den)};
      }
    }
    // Each unit takes as many digits as the most of it the count holds, so
    // that the canonical word of every value parses back; a sum past the
    // count's range is refused by parse (which the pattern cannot see).
    for (std::size_t i = 0; i < count; ++i) {
      for (auto most = static_cast<std::uintmax_t>(std::numeric_limits<Rep>::max()) /
                       static_cast<std::uintmax_t>(out[i].periods);
           most != 0;
           most /= 10) {
        ++out[i].digits;
      }
    }
    return std::pair{out, count};
  }();
  static constexpr std::size_t count = units.second;
  static_assert(count > 0, "a duration whose period is no whole unit of d, h, m, s, ms, us or ns");

  static constexpr std::optional<Rep> parse(std::string_view word) {
    if (word.empty()) return std::nullopt;
    Rep total = 0;
    std::size_t next = 0;  // the first unit still allowed
    std::size_t at = 0;
    while (at < word.size()) {
      const std::size_t digits_from = at;
      std::uintmax_t number = 0;
      for (; at < word.size() && word[at] >= '0' && word[at] <= '9'; ++at) {
        if (at - digits_from < 20) number = number * 10 + static_cast<std::uintmax_t>(word[at] - '0');
      }
      const std::size_t digits = at - digits_from;
      const std::size_t suffix_from = at;
      while (at < word.size() && word[at] >= 'a' && word[at] <= 'z') ++at;
      const std::string_view suffix = word.substr(suffix_from, at - suffix_from);
      std::size_t unit = next;
      while (unit < count && units.first[unit].suffix != suffix) ++unit;
      if (digits == 0 || unit == count || digits > units.first[unit].digits) return std::nullopt;
      // Within the count's range, or refused: no word wraps around.
      const auto periods = static_cast<std::uintmax_t>(units.first[unit].periods);
      const auto room =
          static_cast<std::uintmax_t>(std::numeric_limits<Rep>::max()) - static_cast<std::uintmax_t>(total);
      if (number > room / periods) return std::nullopt;
      total = static_cast<Rep>(static_cast<std::uintmax_t>(total) + number * periods);
      next = unit + 1;
    }
    return total;
  }

  static constexpr void append_number(FixedText<48>& out, std::uintmax_t number) {
    std::array<char, 24> digits{};
    std::size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    while (n > 0) out += digits[--n];
  }

  // Constant, so that a default given as a duration is written when the program compiles.
  static constexpr FixedText<48> word(Rep count_of_periods) {
    FixedText<48> out;
    if (count_of_periods == 0) return (out += '0') += units.first[count - 1].suffix;
    // The magnitude, unsigned: the most negative count has no positive one.
    std::uintmax_t rest = count_of_periods < 0 ? std::uintmax_t{0} - static_cast<std::uintmax_t>(count_of_periods)
                                               : static_cast<std::uintmax_t>(count_of_periods);
    if (count_of_periods < 0) out += '-';  // no word parse takes: code set it
    for (std::size_t i = 0; i < count; ++i) {
      const auto periods = static_cast<std::uintmax_t>(units.first[i].periods);
      if (rest / periods == 0) continue;
      append_number(out, rest / periods);
      out += units.first[i].suffix;
      rest %= periods;
    }
    return out;
  }

  // Words it takes: five of its finest unit; 1h30m, or two of its largest.
  static constexpr auto example_words = [] {
    std::array<FixedText<16>, 2> out{};
    (out[0] += "5") += units.first[count - 1].suffix;
    bool hours = false, minutes = false;
    for (std::size_t i = 0; i < count; ++i) {
      hours = hours || units.first[i].suffix == "h";
      minutes = minutes || units.first[i].suffix == "m";
    }
    if (hours && minutes) {
      out[1] += "1h30m";
    } else {
      (out[1] += "2") += units.first[0].suffix;
    }
    return out;
  }();
  static constexpr std::array<std::string_view, 2> examples{example_words[0].view(), example_words[1].view()};

  // "a duration such as 1h30m: whole numbers of d, h, m, s, largest first"
  static constexpr auto expected = [] {
    FixedText<160> out;
    out += "a duration such as 1h30m: whole numbers of ";
    for (std::size_t i = 0; i < count; ++i) (out += i == 0 ? "" : ", ") += units.first[i].suffix;
    out += ", largest first";
    return out;
  }();

  // One alternative per unit that may come first, so that the empty word is
  // refused without a lookahead: ^(?:D(H)?(M)?|H(M)?|M)$.
  static constexpr auto pattern = [] {
    FixedText<1024> out;
    const auto part = [&](std::size_t i) {
      out += "[0-9]{1,";
      std::array<char, 4> digits{};
      std::size_t n = 0;
      for (std::size_t d = units.first[i].digits; d > 0; d /= 10) digits[n++] = static_cast<char>('0' + d % 10);
      while (n > 0) out += digits[--n];
      (out += '}') += units.first[i].suffix;
    };
    out += "^(?:";
    for (std::size_t first = 0; first < count; ++first) {
      if (first > 0) out += '|';
      part(first);
      for (std::size_t i = first + 1; i < count; ++i) {
        out += "(?:";
        part(i);
        out += ")?";
      }
    }
    out += ")$";
    return out;
  }();

  static std::vector<std::string> complete(std::string_view typed) {
    std::size_t letters = typed.size();
    while (letters > 0 && typed[letters - 1] >= 'a' && typed[letters - 1] <= 'z') --letters;
    const std::string_view begun = typed.substr(letters);
    std::vector<std::string> out;
    if (letters == 0 || typed[letters - 1] < '0' || typed[letters - 1] > '9') return out;
    for (std::size_t i = 0; i < count; ++i) {
      if (!units.first[i].suffix.starts_with(begun)) continue;
      std::string candidate = std::string(typed.substr(0, letters)) + std::string(units.first[i].suffix);
      if (parse(candidate)) out.push_back(std::move(candidate));
    }
    return out;
  }
};

// A JSON Schema pattern's characters that stand for themselves only escaped.
constexpr void append_regex_literal(FixedText<1024>& out, std::string_view text) {
  for (const char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}/").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
}

// What the value of a pair is: text, an enumeration's name, or a word of a
// value type.
template <class V>
concept PairValue = std::same_as<V, std::string> || NamedEnum<V> || CustomValue<V>;

template <PairValue V>
struct PairWords {
  static constexpr std::optional<V> value(std::string_view word) {
    if constexpr (std::same_as<V, std::string>) {
      return std::string(word);
    } else if constexpr (NamedEnum<V>) {
      for (const auto& [one, name] : enum_names(V{})) {
        if (name == word) return one;
      }
      return std::nullopt;
    } else {
      return value_traits<V>::parse(word);
    }
  }
  static std::string word(const V& value) {
    if constexpr (std::same_as<V, std::string>) {
      return value;
    } else if constexpr (NamedEnum<V>) {
      for (const auto& [one, name] : enum_names(V{})) {
        if (one == value) return std::string(name);
      }
      return {};
    } else {
      return std::string(value_traits<V>::word(value));
    }
  }

  static constexpr auto example_word = [] {
    FixedText<256> out;
    out += "key=";
    if constexpr (std::same_as<V, std::string>) {
      out += "value";
    } else if constexpr (NamedEnum<V>) {
      out += enum_names(V{})[0].second;
    } else {
      out += std::string_view(value_traits<V>::examples[0]);
    }
    return out;
  }();
  static constexpr std::array<std::string_view, 1> examples{example_word.view()};

  static constexpr auto expected = [] {
    FixedText<512> out;
    out += "KEY=VALUE: a key, '=' and ";
    if constexpr (std::same_as<V, std::string>) {
      out += "a value";
    } else if constexpr (NamedEnum<V>) {
      out += "one of ";
      bool first = true;
      for (const auto& [one, name] : enum_names(V{})) {
        (out += first ? "" : ", ") += name;
        first = false;
      }
    } else {
      out += std::string_view(value_traits<V>::expected);
    }
    return out;
  }();

  static constexpr auto pattern = [] {
    FixedText<1024> out;
    out += "^[^=]+=";
    if constexpr (std::same_as<V, std::string>) {
      out += "[\\s\\S]*$";
    } else if constexpr (NamedEnum<V>) {
      out += "(?:";
      bool first = true;
      for (const auto& [one, name] : enum_names(V{})) {
        if (!first) out += '|';
        append_regex_literal(out, name);
        first = false;
      }
      out += ")$";
    } else {
      const std::string_view inner = value_traits<V>::pattern;
      // The value type's own pattern, anchored at both ends, within the pair's.
      if (!inner.starts_with('^') || !inner.ends_with('$')) throw "a value type's pattern is anchored: ^...$";
      ((out += "(?:") += inner.substr(1, inner.size() - 2)) += ")$";
    }
    return out;
  }();
};

}  // namespace detail

template <std::signed_integral Rep, class Period>
struct value_traits<std::chrono::duration<Rep, Period>> {
  using Words = detail::DurationWords<Rep, Period>;
  static constexpr std::string_view name = "duration";
  static constexpr std::string_view value_name = "DURATION";
  static constexpr std::string_view expected = Words::expected.view();
  static constexpr std::string_view pattern = Words::pattern.view();
  static constexpr std::span<const std::string_view> examples = Words::examples;
  static_assert(Words::parse(Words::examples[0]) && Words::parse(Words::examples[1]),
                "a duration's examples are words it takes");

  static constexpr std::optional<std::chrono::duration<Rep, Period>> parse(std::string_view word) {
    const std::optional<Rep> count = Words::parse(word);
    if (!count) return std::nullopt;
    return std::chrono::duration<Rep, Period>(*count);
  }
  static std::string word(const std::chrono::duration<Rep, Period>& value) {
    return std::string(Words::word(value.count()).view());
  }
  // The same when the program compiles: a default given as a duration.
  static constexpr auto constant_word(const std::chrono::duration<Rep, Period>& value) {
    return Words::word(value.count());
  }
  static std::vector<std::string> complete(std::string_view typed) { return Words::complete(typed); }
};

template <detail::PairValue V>
struct value_traits<std::pair<std::string, V>> {
  using Words = detail::PairWords<V>;
  static constexpr std::string_view name = "key=value";
  static constexpr std::string_view value_name = "KEY=VALUE";
  static constexpr std::string_view expected = Words::expected.view();
  static constexpr std::string_view pattern = Words::pattern.view();
  static constexpr std::span<const std::string_view> examples = Words::examples;

  static constexpr std::optional<std::pair<std::string, V>> parse(std::string_view word) {
    const std::size_t eq = word.find('=');
    if (eq == std::string_view::npos || eq == 0) return std::nullopt;
    std::optional<V> value = Words::value(word.substr(eq + 1));
    if (!value) return std::nullopt;
    return std::pair<std::string, V>(std::string(word.substr(0, eq)), std::move(*value));
  }
  template <class Key>
  static std::string word(const std::pair<Key, V>& pair) {
    return std::string(pair.first) + '=' + Words::word(pair.second);
  }
};

}  // namespace kiv::cmdline
