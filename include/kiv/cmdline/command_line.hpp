// The canonical words that parse back to a given record: the command names,
// then every option as --name=value and every flag that is on, then the
// positionals, after a lone "--" when one of them could pass for an option.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "kiv/cmdline/describe.hpp"
#include "kiv/cmdline/detail/path_bytes.hpp"
#include "kiv/cmdline/extract.hpp"
#include "kiv/cmdline/field.hpp"
#include "kiv/cmdline/matcher.hpp"

namespace kiv::cmdline {

namespace detail {

// The words a field's value stands for: none for an absent value, one per
// element of a list.
template <class T>
void append_words(std::vector<std::string>& words, const T& value) {
  if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    words.insert(words.end(), value.begin(), value.end());
  } else if constexpr (
      requires { typename T::value_type; } && !std::is_same_v<T, std::string> &&
      !std::is_same_v<T, std::filesystem::path> && !requires { value.has_value(); } && !CustomValue<T>) {
    for (const auto& one : value) words.push_back(word_of(one));
  } else if constexpr (requires { value.has_value(); }) {
    if (value) words.push_back(word_of(*value));
  } else {
    words.push_back(word_of(value));
  }
}

}  // namespace detail

template <class V>
requires requires { typename V::variant_type; }
void append_command_line(std::vector<std::string>& words, const V& variant);

namespace detail {

// Whether field f's member in `record` holds its default.
template <class F, class R>
bool holds_default(const F& f, const R& record) {
  using T = typename F::value_type;
  if constexpr (F::type::supported && !F::type::optional && !F::type::list && !std::is_same_v<T, bool> &&
                std::equality_comparable<T>) {
    const std::optional<std::string_view> word = f.default_word();
    return word && record.*(f.member) == value_from_word<T>(*word, f.kind());
  } else {
    return false;
  }
}

// Whether field f's member in `record` is written as a word at all: a flag
// that is on, a count above 0, an optional that holds a value, a list with one.
template <class F, class R>
bool gives_words(const F& f, const R& record) {
  const auto& value = record.*(f.member);
  if constexpr (!F::type::supported) {
    return false;
  } else if constexpr (F::type::kind == ValueKind::Flag) {
    return value;
  } else if constexpr (F::type::list) {
    return !value.empty();
  } else if constexpr (F::type::optional) {
    return value.has_value();
  } else if constexpr (std::is_integral_v<typename F::value_type>) {
    return !f.is_counted || value > 0;
  } else {
    return true;
  }
}

// The members of `record` left out when it is written out (as words, as a
// call): those that hold their default where, written, the default would
// not go with what is written (default_goes). The parser gives them their
// default all the same; a default never counts as given.
template <class R>
std::array<bool, field_count<R>> left_out(const R& record) {
  constexpr const CommandDesc& command = described<R>;
  std::array<bool, field_count<R>> defaulted{};
  std::array<bool, field_count<R>> written{};
  std::size_t i = 0;
  std::apply(
      [&](const auto&... f) {
        ((defaulted[i] = holds_default(f, record), written[i] = !defaulted[i] && gives_words(f, record), ++i), ...);
      },
      R::grammar.fields);
  std::array<bool, field_count<R>> out{};
  for (i = 0; i < field_count<R>; ++i) {
    if (!defaulted[i]) continue;
    out[i] = !default_goes(command.args, command.groups, i, written);
    written[i] = !out[i];
  }
  return out;
}

// The words of a record after its command's name: its options, the words of
// the command under it, then its positionals.
template <class R>
requires requires { R::grammar; }
void append_record_words(std::vector<std::string>& words, const R& record) {
  std::vector<std::string> positionals;
  std::size_t separated_at = std::string::npos;  // where a list given only after "--" begins
  const std::array<bool, field_count<R>> skipped = left_out(record);
  std::size_t index = 0;
  std::apply(
      [&](const auto&... fields) {
        [[maybe_unused]] const auto field = [&](const auto& f) {
          using F = std::remove_cvref_t<decltype(f)>;
          const auto& value = record.*(f.member);
          if (skipped[index++] || !F::type::supported) {
            // Its default, which the parser gives; or a member whose type
            // field() has refused already.
          } else if constexpr (F::type::kind == ValueKind::Flag) {
            if (value) words.push_back("--" + std::string(f.long_name_text()));
            // false, where a variable could say true: its negation says it.
            if (!value && !f.negation_name.empty() && !f.env_name.empty())
              words.push_back("--" + std::string(f.negation_name));
          } else if (f.is_counted) {
            if constexpr (std::is_integral_v<typename F::value_type>) {
              for (auto n = value; n > 0; --n) words.push_back("--" + std::string(f.long_name_text()));
            }
          } else if (f.is_option) {
            std::vector<std::string> given;
            detail::append_words(given, value);
            for (std::string& word : given) words.push_back("--" + std::string(f.long_name_text()) + "=" + word);
          } else {
            const std::size_t before = positionals.size();
            detail::append_words(positionals, value);
            if (f.separated && positionals.size() > before) separated_at = before;
          }
        };
        (field(fields), ...);
      },
      R::grammar.fields);
  if constexpr (has_nested<R>) {
    append_command_line(words, record.*(R::grammar.nested.member));
  }
  detail::append_positionals(words, positionals, separated_at);
}

}  // namespace detail

template <class R>
requires requires { R::grammar; }
void append_command_line(std::vector<std::string>& words, const R& record) {
  words.emplace_back(R::grammar.command.name);
  detail::append_record_words(words, record);
}

template <class V>
requires requires { typename V::variant_type; }
void append_command_line(std::vector<std::string>& words, const V& variant) {
  std::visit([&](const auto& record) { append_command_line(words, record); },
             static_cast<const typename V::variant_type&>(variant));
}

}  // namespace kiv::cmdline
