// Declaring a record's grammar next to its members. Each field names its
// member once; its id, value name and long name derive from the member's name,
// and its value kind from the member's type, so the argument, the extraction
// and the rendering of a field cannot disagree:
//
//   struct Ring {
//     std::string target;
//     std::optional<std::string> from;
//     static constexpr auto grammar = cmdline::grammar(
//         {.name = "ring", .variant = "Ring", .help = "..."},
//         KIV_CLI_FIELD(Ring, target), KIV_CLI_FIELD(Ring, from));
//   };
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "kiv/cmdline/descriptor.hpp"

namespace kiv::cmdline {

// A string literal usable as a template argument.
template <std::size_t N>
struct FixedName {
  std::array<char, N> chars{};
  constexpr FixedName(const char (&s)[N]) { std::copy_n(s, N, chars.begin()); }  // NOLINT(google-explicit-constructor)
  [[nodiscard]] constexpr std::string_view view() const { return {chars.data(), N - 1}; }
};

// SESSION_ID and session-id, derived from session_id.
template <FixedName Id>
struct DerivedNames {
  static constexpr auto value_name = [] {
    auto out = Id;
    for (char& c : out.chars) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return out;
  }();
  static constexpr auto long_name = [] {
    auto out = Id;
    for (char& c : out.chars) c = c == '_' ? '-' : c;
    return out;
  }();
};

// The value kinds a field type stands for. Other types have no entry and do
// not compile as fields.
template <class T>
struct FieldType;
template <>
struct FieldType<std::string> {
  static constexpr ValueKind kind = ValueKind::Text;
  static constexpr bool optional = false, list = false;
};
template <>
struct FieldType<std::optional<std::string>> {
  static constexpr ValueKind kind = ValueKind::Text;
  static constexpr bool optional = true, list = false;
};
template <>
struct FieldType<bool> {
  static constexpr ValueKind kind = ValueKind::Flag;
  static constexpr bool optional = false, list = false;
};
template <>
struct FieldType<std::uint64_t> {
  static constexpr ValueKind kind = ValueKind::U64;
  static constexpr bool optional = false, list = false;
};
template <>
struct FieldType<std::optional<std::uint64_t>> {
  static constexpr ValueKind kind = ValueKind::U64;
  static constexpr bool optional = true, list = false;
};
template <>
struct FieldType<std::uint32_t> {
  static constexpr ValueKind kind = ValueKind::U32;
  static constexpr bool optional = false, list = false;
};
template <>
struct FieldType<std::optional<std::filesystem::path>> {
  static constexpr ValueKind kind = ValueKind::Path;
  static constexpr bool optional = true, list = false;
};
template <>
struct FieldType<std::vector<std::string>> {
  static constexpr ValueKind kind = ValueKind::Text;
  static constexpr bool optional = false, list = true;
};

template <FixedName Id, class Record, class T>
struct Field {
  using record_type = Record;
  using value_type = T;
  using type = FieldType<T>;

  static constexpr std::string_view id = Id.view();
  static constexpr std::string_view value_name = DerivedNames<Id>::value_name.view();
  static constexpr std::string_view long_name = DerivedNames<Id>::long_name.view();

  T Record::*member;
  bool is_option = false;  // positional unless it has a long name
  char short_letter = '\0';
  std::string_view help_text{};
  std::optional<std::string_view> default_text{};
  std::array<std::string_view, 2> conflict_ids{};
  std::size_t conflict_count = 0;

  // Given as --long-name rather than by position.
  [[nodiscard]] constexpr Field option() const {
    Field f = *this;
    f.is_option = true;
    return f;
  }
  // Given as --long-name or as -x.
  [[nodiscard]] constexpr Field short_name(char letter) const {
    Field f = option();
    f.short_letter = letter;
    return f;
  }
  [[nodiscard]] constexpr Field help(std::string_view text) const {
    Field f = *this;
    f.help_text = text;
    return f;
  }
  // Filled in, converted like a given word, when the argument is not given.
  [[nodiscard]] constexpr Field default_value(std::string_view text) const {
    Field f = *this;
    f.default_text = text;
    return f;
  }
  // Giving both this argument and `other_id` is a failure, in either order.
  [[nodiscard]] constexpr Field conflicts_with(std::string_view other_id) const {
    Field f = *this;
    f.conflict_ids.at(f.conflict_count++) = other_id;
    return f;
  }

  [[nodiscard]] constexpr bool required() const {
    return type::kind != ValueKind::Flag && !type::optional && !type::list && !default_text;
  }
};

template <FixedName Id, class Record, class T>
constexpr Field<Id, Record, T> field(T Record::*member) {
  return {.member = member};
}

// A field that holds the record of the subcommand given under this one.
template <FixedName Id, class Record, class Variant>
struct NestedField {
  static constexpr std::string_view id = Id.view();
  Variant Record::*member;
};

template <FixedName Id, class Record, class Variant>
constexpr NestedField<Id, Record, Variant> nested(Variant Record::*member) {
  return {member};
}

struct NoNested {};

struct CommandInfo {
  std::string_view name{};
  std::string_view variant{};  // the record's name, as rendered
  std::string_view help{};
  std::array<std::string_view, 2> aliases{};  // hidden aliases; unused entries empty
  bool hidden = false;
  bool subcommand_required = false;
  bool arg_required_else_help = false;
};

template <class Fields, class Nested = NoNested>
struct Grammar {
  CommandInfo command;
  Fields fields;
  Nested nested;
};

template <class... Fields>
constexpr Grammar<std::tuple<Fields...>> grammar(const CommandInfo& command, Fields... fields) {
  return {command, std::tuple<Fields...>{fields...}, {}};
}

// Whether record R holds the record of a subcommand, and how many argument
// fields it declares.
template <class R>
inline constexpr bool has_nested = !std::is_same_v<std::remove_cvref_t<decltype(R::grammar.nested)>, NoNested>;
template <class R>
inline constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(R::grammar.fields)>>;

// A record whose one field is the record of a subcommand.
template <FixedName Id, class Record, class Variant>
constexpr Grammar<std::tuple<>, NestedField<Id, Record, Variant>> grammar(const CommandInfo& command,
                                                                          NestedField<Id, Record, Variant> field) {
  return {command, {}, field};
}

}  // namespace kiv::cmdline
