// The one-line structural rendering of records and their field values:
//   Send { target: "t", from: None, reply_to: Some("me"), deferred: false }
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "kiv/cmdline/export.hpp"
#include "kiv/cmdline/field.hpp"

namespace kiv::cmdline {

// Writes a value as one line of text by appending to a string the caller owns. The overloads of
// append_value are picked by static type, and those for lists, optionals, variants and records
// call the set again for what they hold, so nesting follows the types. Nothing is cleared on the
// way; render_value starts the chain with an empty string.
KIV_CMDLINE_EXPORT void append_value(std::string& out, std::string_view text);
// An exact match for std::string, which converts equally well to string_view and to path and would
// otherwise be ambiguous.
inline void append_value(std::string& out, const std::string& text) { append_value(out, std::string_view(text)); }
KIV_CMDLINE_EXPORT void append_value(std::string& out, bool flag);
KIV_CMDLINE_EXPORT void append_value(std::string& out, std::uint64_t number);
KIV_CMDLINE_EXPORT void append_value(std::string& out, std::uint32_t number);
KIV_CMDLINE_EXPORT void append_value(std::string& out, const std::filesystem::path& path);
KIV_CMDLINE_EXPORT void append_value(std::string& out, const std::vector<std::string>& list);
KIV_CMDLINE_EXPORT void append_value(std::string& out, const std::vector<std::filesystem::path>& list);

// Takes the other integer types, for which conversion to bool, the unsigned overloads or double
// would be ambiguous. A char comes out as its code: 'A' gives 65.
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, std::uint64_t> &&
         !std::is_same_v<T, std::uint32_t>) void append_value(std::string& out, T number) {
  out += std::to_string(number);
}
KIV_CMDLINE_EXPORT void append_value(std::string& out, double number);
template <NamedEnum E>
void append_value(std::string& out, E value) {
  // The loop does not stop at a match, so the table must list a value once; a value without an
  // entry appends nothing.
  for (const auto& [one, name] : ScalarType<E>::table) {
    if (one == value) out += name;
  }
}
// A value of a type of the program's own, as its word.
template <CustomValue T>
requires(!NamedEnum<T>) void append_value(std::string& out, const T& value) {
  append_value(out, std::string_view(value_traits<T>::word(value)));
}
// A map of pairs, in key order.
template <class V>
void append_value(std::string& out, const std::map<std::string, V>& pairs) {
  out += '[';
  bool first = true;
  for (const auto& pair : pairs) {
    if (!first) out += ", ";
    append_value(out, std::string_view(value_traits<std::pair<std::string, V>>::word(pair)));
    first = false;
  }
  out += ']';
}
// The non-template overloads for strings and paths win over this one. An empty list gives [].
template <class T>
void append_value(std::string& out, const std::vector<T>& list) {
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ", ";
    append_value(out, list[i]);
  }
  out += ']';
}

template <class T>
void append_value(std::string& out, const std::optional<T>& value) {
  if (!value) {
    out += "None";
    return;
  }
  out += "Some(";
  append_value(out, *value);
  out += ')';
}

// Declared before the record overload, which may meet a variant in a field: for types of other
// namespaces, lookup there finds only overloads already declared.
template <class V>
requires requires { typename V::variant_type; }
void append_value(std::string& out, const V& variant);

// Name { field: value, ... }, or the bare name of a record without fields.
template <class R>
requires requires { R::grammar; }
void append_value(std::string& out, const R& record) {
  out += variant_of<R>;
  if constexpr (field_count<R> == 0 && !has_nested<R>) {
    return;
  } else {
    out += " { ";
    // Shared by reference with the lambdas below, so a skipped field leaves no stray comma and the
    // nested field continues the same sequence.
    bool first = true;
    const auto field = [&](std::string_view id, const auto& value) {
      if (!first) out += ", ";
      first = false;
      out += id;
      out += ": ";
      append_value(out, value);
    };
    const auto carried_field = [&](const auto& f) {
      // field() has refused a member of another type already.
      if constexpr (std::remove_cvref_t<decltype(f)>::type::supported) {
        field(std::remove_cvref_t<decltype(f)>::id, record.*(f.member));
      }
    };
    // The comma fold runs left to right, which keeps the fields in grammar order.
    std::apply([&](const auto&... f) { (carried_field(f), ...); }, R::grammar.fields);
    if constexpr (has_nested<R>) field(R::grammar.nested.id, record.*(R::grammar.nested.member));
    out += " }";
  }
}

template <class V>
requires requires { typename V::variant_type; }
void append_value(std::string& out, const V& variant) {
  // Adds no text for the variant itself: one holding Send renders just as that record does.
  std::visit([&](const auto& record) { append_value(out, record); },
             static_cast<const typename V::variant_type&>(variant));
}

template <class T>
std::string render_value(const T& value) {
  std::string out;
  append_value(out, value);
  return out;
}

}  // namespace kiv::cmdline
