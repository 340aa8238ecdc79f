// Declaring a record's grammar next to its members. Each field names its
// member once; its id, value name and long name derive from the member's name,
// and its value kind from the member's type, so the argument, the extraction
// and the rendering of a field cannot disagree:
//
//   struct Ring {
//     std::string target;
//     std::optional<std::string> from;
//     static constexpr auto grammar = cmdline::grammar(
//         {.name = "ring", .help = "..."},
//         KIV_CLI_FIELD(Ring, target), KIV_CLI_FIELD(Ring, from));
//   };
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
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

// Capacities of a declaration: conflicts per argument, aliases per command.
inline constexpr std::size_t max_conflicts = 8;
inline constexpr std::size_t max_aliases = 8;

// The value kinds a field type stands for. A type without an entry is no
// field type: declaring a member of it fails with one message (see field()).
template <class T>
struct FieldType {
  static constexpr bool supported = false;
  static constexpr ValueKind kind = ValueKind::Text;
  static constexpr bool optional = false, list = false;
};

namespace detail {
template <ValueKind Kind, bool Optional, bool List>
struct Carried {
  static constexpr bool supported = true;
  static constexpr ValueKind kind = Kind;
  static constexpr bool optional = Optional, list = List;
};
}  // namespace detail

template <>
struct FieldType<std::string> : detail::Carried<ValueKind::Text, false, false> {};
template <>
struct FieldType<std::optional<std::string>> : detail::Carried<ValueKind::Text, true, false> {};
template <>
struct FieldType<std::vector<std::string>> : detail::Carried<ValueKind::Text, false, true> {};
template <>
struct FieldType<bool> : detail::Carried<ValueKind::Flag, false, false> {};
template <>
struct FieldType<std::uint64_t> : detail::Carried<ValueKind::U64, false, false> {};
template <>
struct FieldType<std::optional<std::uint64_t>> : detail::Carried<ValueKind::U64, true, false> {};
template <>
struct FieldType<std::uint32_t> : detail::Carried<ValueKind::U32, false, false> {};
template <>
struct FieldType<std::filesystem::path> : detail::Carried<ValueKind::Path, false, false> {};
template <>
struct FieldType<std::optional<std::filesystem::path>> : detail::Carried<ValueKind::Path, true, false> {};
template <>
struct FieldType<std::vector<std::filesystem::path>> : detail::Carried<ValueKind::Path, false, true> {};

// Whether T can be a field's member type.
template <class T>
inline constexpr bool carried = FieldType<T>::supported;

namespace detail {
// Reached in a constant expression only when a declaration asks for more than
// the engine holds; the compiler names the function in its error.
void more_conflicts_on_one_argument_than_max_conflicts();
}  // namespace detail

template <FixedName Id, class Record, class T>
struct Field {
  using record_type = Record;
  using value_type = T;
  using type = FieldType<T>;

  static constexpr std::string_view id = Id.view();

  T Record::*member;
  // The id as the declaration spelt it (KIV_CLI_FIELD), which a compiler can
  // show in a message as written; empty where it was not given.
  std::string_view spelled{};
  bool is_option = false;  // positional unless it has a long name
  char short_letter = '\0';
  std::string_view help_text{};
  std::optional<std::string_view> default_text{};
  std::array<std::string_view, max_conflicts> conflict_ids{};
  std::size_t conflict_count = 0;
  std::string_view chosen_value_name{};  // empty: derived from the id
  std::string_view chosen_long_name{};   // empty: derived from the id
  bool rest = false;
  bool is_global = false;

  // SESSION_ID, or the name chosen with value_name().
  [[nodiscard]] constexpr std::string_view value_name_text() const {
    return chosen_value_name.empty() ? DerivedNames<Id>::value_name.view() : chosen_value_name;
  }
  // session-id, or the name chosen with long_name().
  [[nodiscard]] constexpr std::string_view long_name_text() const {
    return chosen_long_name.empty() ? DerivedNames<Id>::long_name.view() : chosen_long_name;
  }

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
  // An option given as --name rather than under the name derived from the member.
  [[nodiscard]] constexpr Field long_name(std::string_view name) const {
    Field f = option();
    f.chosen_long_name = name;
    return f;
  }
  // The placeholder of the value in usage and help (<FILE>).
  [[nodiscard]] constexpr Field value_name(std::string_view name) const {
    Field f = *this;
    f.chosen_value_name = name;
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
    if (f.conflict_count == max_conflicts) detail::more_conflicts_on_one_argument_than_max_conflicts();
    f.conflict_ids[f.conflict_count++] = other_id;
    return f;
  }
  // A trailing list that takes every word after its first, hyphen words and
  // "--" included, as a command that runs another program does.
  [[nodiscard]] constexpr Field takes_rest() const {
    Field f = *this;
    f.rest = true;
    return f;
  }

  // An option accepted on this command and after any command under it
  // (`bk --repo /r init` and `bk init --repo /r`), kept in this record.
  [[nodiscard]] constexpr Field global() const {
    Field f = option();
    f.is_global = true;
    return f;
  }

  [[nodiscard]] constexpr bool required() const {
    return type::kind != ValueKind::Flag && !type::optional && !type::list && !default_text;
  }
};

template <FixedName Id, class Record, class T>
constexpr Field<Id, Record, T> field(T Record::*member, std::string_view spelled = {}) {
  static_assert(carried<T>,
                "a field's member has a type the engine cannot carry: bool, std::string, std::uint32_t, "
                "std::uint64_t, std::filesystem::path, std::optional of std::string, std::uint64_t or "
                "std::filesystem::path, or std::vector of std::string or std::filesystem::path");
  return {.member = member, .spelled = spelled};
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

// A command's aliases: up to max_aliases names, given as {"a", "b"}.
class Aliases {
 public:
  constexpr Aliases() = default;
  // Implicit, so that a command's aliases are written as a braced list.
  // NOLINTBEGIN(google-explicit-constructor)
  template <class... Names>
  requires(std::is_convertible_v<Names, std::string_view>&&...) constexpr Aliases(Names... names)
      : count_(std::min(sizeof...(Names), max_aliases)) {
    // NOLINTEND(google-explicit-constructor)
    static_assert(sizeof...(Names) <= max_aliases, "a command has more aliases than the engine holds (max_aliases)");
    std::size_t i = 0;
    ((i < max_aliases ? void(names_[i++] = std::string_view(names)) : void()), ...);
  }
  [[nodiscard]] constexpr std::span<const std::string_view> view() const { return {names_.data(), count_}; }

 private:
  std::array<std::string_view, max_aliases> names_{};
  std::size_t count_ = 0;
};

struct CommandInfo {
  std::string_view name{};
  // The record's name, as rendered: empty for the command's name in camel
  // case ("pulse-wait" gives "PulseWait"), which is the only name it may have.
  std::string_view variant{};
  std::string_view help{};
  Aliases aliases{};  // hidden aliases
  bool hidden = false;
  bool subcommand_required = false;
  bool arg_required_else_help = false;
  std::string_view version{};  // a root's: what -V and --version print after the program's name
};

template <class Fields, class Nested = NoNested>
struct Grammar {
  CommandInfo command;
  Fields fields;
  Nested nested;
};

namespace detail {
template <class T>
inline constexpr bool is_nested_field = false;
template <FixedName Id, class Record, class Variant>
inline constexpr bool is_nested_field<NestedField<Id, Record, Variant>> = true;
template <class... Fields>
consteval bool last_is_nested() {
  return (is_nested_field<Fields> || ...) &&
         is_nested_field<std::tuple_element_t<sizeof...(Fields) - 1, std::tuple<Fields...>>>;
}
template <>
consteval bool last_is_nested<>() {
  return false;
}
}  // namespace detail

// A record's grammar: its command, then a field per member, in the members'
// order. The last may hold the record of a subcommand (KIV_CLI_SUBCOMMANDS),
// after the options of the command's own: a program's root record holds its
// root options so, and the record of the command given under it.
template <class... Fields>
constexpr auto grammar(const CommandInfo& command, Fields... fields) {
  constexpr std::size_t count = sizeof...(Fields);
  if constexpr (detail::last_is_nested<Fields...>()) {
    const std::tuple<Fields...> all{fields...};
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      using Own = std::tuple<std::tuple_element_t<I, std::tuple<Fields...>>...>;
      using Nested = std::tuple_element_t<count - 1, std::tuple<Fields...>>;
      return Grammar<Own, Nested>{command, Own{std::get<I>(all)...}, std::get<count - 1>(all)};
    }
    (std::make_index_sequence<count - 1>{});
  } else {
    return Grammar<std::tuple<Fields...>>{command, std::tuple<Fields...>{fields...}, {}};
  }
}

// Whether record R holds the record of a subcommand, and how many argument
// fields it declares.
template <class R>
inline constexpr bool has_nested = !std::is_same_v<std::remove_cvref_t<decltype(R::grammar.nested)>, NoNested>;
template <class R>
inline constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(R::grammar.fields)>>;

namespace detail {

// "pulse-wait" -> "PulseWait", "_psyche-wrapper" -> "PsycheWrapper".
template <class R>
struct CamelName {
  static constexpr std::string_view name = R::grammar.command.name;
  static constexpr std::size_t size = [] {
    std::size_t n = 0;
    for (const char c : name) n += c != '-' && c != '_' ? 1 : 0;
    return n;
  }();
  static constexpr std::array<char, size + 1> chars = [] {
    std::array<char, size + 1> out{};
    std::size_t i = 0;
    bool word_start = true;
    for (const char c : name) {
      if (c == '-' || c == '_') {
        word_start = true;
        continue;
      }
      out[i++] = word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      word_start = false;
    }
    return out;
  }();
};

}  // namespace detail

// The name of record R as rendered: its command's name in camel case,
// unless the grammar names it (which must then be that name).
template <class R>
inline constexpr std::string_view variant_of = R::grammar.command.variant.empty()
                                                   ? std::string_view(detail::CamelName<R>::chars.data(),
                                                                      detail::CamelName<R>::size)
                                                   : R::grammar.command.variant;

}  // namespace kiv::cmdline
