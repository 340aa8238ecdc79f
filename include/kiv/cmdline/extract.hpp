// Turning a match result into typed records, field by field in declaration order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "kiv/cmdline/detail/convert.hpp"
#include "kiv/cmdline/detail/path_bytes.hpp"
#include "kiv/cmdline/field.hpp"
#include "kiv/cmdline/match.hpp"
#include "kiv/cmdline/parse_error.hpp"

namespace kiv::cmdline {

namespace detail {

inline ParseError missing_field(std::string_view id) {
  return {.kind = ParseErrorKind::MissingArgument,
          .message = "the following required argument was not provided: " + std::string(id)};
}

// The value of scalar type T that a word matched as `kind` stands for (the
// matcher has checked the word).
template <class T>
T value_from_word(std::string_view word, ValueKind kind) {
  if constexpr (std::is_same_v<T, std::string>) {
    return std::string(word);
  } else if constexpr (requires { ScalarType<T>::value_type; }) {
    std::optional<T> parsed = value_traits<T>::parse(word);  // the matcher has checked it does
    if (parsed) return std::move(*parsed);
    return T{};
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    return detail::path_from_bytes(word);
  } else if constexpr (std::is_enum_v<T>) {
    for (const auto& [value, name] : ScalarType<T>::table) {
      if (name == word) return value;
    }
    return T{};
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(detail::to_f64(word).value_or(0));
  } else {
    const Conversion c = kind == ValueKind::U64 ? to_u64(word) : kind == ValueKind::U32 ? to_u32(word) : to_i64(word);
    if constexpr (std::is_signed_v<T>) {
      return static_cast<T>(static_cast<std::int64_t>(c.value));
    } else {
      return static_cast<T>(c.value);
    }
  }
}

// The value of scalar type T that a matched argument holds.
template <class T>
T value_from_match(const MatchedArg& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value.number != 0;
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(value.real);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return static_cast<T>(static_cast<std::int64_t>(value.number));
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(value.number);
  } else {
    return value_from_word<T>(value.text, value.kind);
  }
}

// Fills the member of field `f` from the match; false when the field is
// required and has no value.
template <class F, class R>
bool extract_field(CommandMatch& match, const F& f, R& record, std::size_t index) {
  using T = typename F::value_type;
  using Type = typename F::type;
  const MatchedArg* value = match.take_arg(index, f.arg_id(), f.kind(), Type::list);
  T& out = record.*(f.member);
  if constexpr (!Type::supported) {
    // field() has refused the member's type already.
  } else if constexpr (Type::list) {
    if (value) {
      out.clear();
      if constexpr (requires { out.push_back(value_from_word<typename Type::scalar>({}, value->kind)); }) {
        out.reserve(value->words.size());
        for (const std::string_view word : value->words) {
          out.push_back(value_from_word<typename Type::scalar>(word, value->kind));
        }
      } else {
        // A map of pairs: the last given for a key.
        for (const std::string_view word : value->words) {
          auto [key, one] = value_from_word<typename Type::scalar>(word, value->kind);
          out.insert_or_assign(std::move(key), std::move(one));
        }
      }
    }
  } else if (!value) {
    if constexpr (!Type::optional) return false;
  } else {
    out = value_from_match<typename Type::scalar>(*value);
  }
  return true;
}

}  // namespace detail

template <class V>
std::optional<ParseError> extract_variant_into(CommandMatch& match, V& out);

namespace detail {

// The fields of R from the I-th on, then the record of its subcommand. A
// failure is returned as it arises, never kept in a variable declared empty
// first: GCC fills all of such a std::optional<ParseError> with zeros.
template <class R, std::size_t I = 0>
std::optional<ParseError> extract_fields_from(CommandMatch& match, R& record) {
  if constexpr (I < field_count<R>) {
    const auto& f = std::get<I>(R::grammar.fields);
    if (!detail::extract_field(match, f, record, I)) return missing_field(std::remove_cvref_t<decltype(f)>::id);
    return detail::extract_fields_from<R, I + 1>(match, record);
  } else if constexpr (has_nested<R>) {
    return extract_variant_into(match, record.*(R::grammar.nested.member));
  } else {
    return std::nullopt;
  }
}

// The record of the subcommand `selected` names among the alternatives of V
// from the I-th on, in their order.
template <class V, std::size_t I = 0>
std::optional<ParseError> extract_alternative_from(const CommandMatch::Selected& selected, V& out) {
  if constexpr (I < std::variant_size_v<typename V::variant_type>) {
    using R = std::variant_alternative_t<I, typename V::variant_type>;
    if (selected.name == R::grammar.command.name) {
      return detail::extract_fields_from(*selected.match, out.template emplace<R>());
    }
    return detail::extract_alternative_from<V, I + 1>(selected, out);
  } else {
    std::string message = "the subcommand '";
    const MessageSpan mark{message.size(), selected.name.size()};
    message += selected.name;
    message += "' wasn't recognized";
    return ParseError{.kind = ParseErrorKind::UnknownSubcommand, .message = std::move(message), .mark = mark};
  }
}

}  // namespace detail

// Fills `record` from the match of its command, field by field in declaration
// order; the first field without a value ends the extraction with a failure,
// after which the record is not to be used.
template <class R>
std::optional<ParseError> extract_record_into(CommandMatch& match, R& record) {
  return detail::extract_fields_from(match, record);
}

// Makes `out` the alternative of V whose command was selected under `match`,
// trying the alternatives in their order, and fills it.
template <class V>
std::optional<ParseError> extract_variant_into(CommandMatch& match, V& out) {
  const auto selected = match.take_subcommand();
  if (!selected) {
    return ParseError{.kind = ParseErrorKind::NoSubcommand,
                      .message = "a subcommand is required but one was not provided"};
  }
  return detail::extract_alternative_from(*selected, out);
}

template <class V>
Result<V> extract_variant(CommandMatch& match) {
  V out;
  if (auto failure = extract_variant_into(match, out)) return std::move(*failure);
  return out;
}

}  // namespace kiv::cmdline
