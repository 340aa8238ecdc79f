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
//         KIV_CMDLINE_FIELD(Ring, target), KIV_CMDLINE_FIELD(Ring, from));
//   };
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/detail/path_bytes.hpp"
#include "kiv/cmdline/value.hpp"
#include "kiv/cmdline/values.hpp"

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

// Capacity of a declaration: aliases per command written as a braced list
// (cmdline::names<...> takes any number).
inline constexpr std::size_t max_aliases = 8;

// What a scalar member type stands for: its kind, the bounds of a number,
// the names of an enumeration.
template <class T>
struct ScalarType {
  static constexpr bool supported = false;
  static constexpr ValueKind kind = ValueKind::Text;
};

namespace detail {
template <ValueKind Kind>
struct Scalar {
  static constexpr bool supported = true;
  static constexpr ValueKind kind = Kind;
};

// The character types, which are no numbers here (signed char and unsigned
// char are: std::int8_t and std::uint8_t).
template <class T>
inline constexpr bool character = std::is_same_v<T, char> || std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> ||
                                  std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;

// Every standard integer type, from short to long long, signed and unsigned,
// with std::size_t and the fixed-width ones among them.
template <class T>
concept StandardInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> && !character<T>;

// An integer type, by its size and signedness alone, so that `long` means on
// every toolchain what its width says: signed ones read as a signed 64-bit
// number (I64); unsigned ones of 64 bits as such (U64); narrower unsigned
// ones as a signed 64-bit number in 0..=2^32 - 1 (U32). Its own bounds then
// narrow the kind's.
template <class T>
struct Integer : Scalar<std::is_signed_v<T> ? ValueKind::I64
                        : sizeof(T) == 8    ? ValueKind::U64
                                            : ValueKind::U32> {
  static_assert(sizeof(T) <= 8, "an integer member wider than 64 bits");
  // NOLINTNEXTLINE(bugprone-signed-char-misuse): the bound of std::int8_t, no character
  static constexpr std::int64_t min = static_cast<std::int64_t>(std::numeric_limits<T>::min());
  static constexpr std::uint64_t max = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
};
}  // namespace detail

template <>
struct ScalarType<std::string> : detail::Scalar<ValueKind::Text> {};
template <>
struct ScalarType<std::filesystem::path> : detail::Scalar<ValueKind::Path> {};
template <detail::StandardInteger T>
struct ScalarType<T> : detail::Integer<T> {};
template <>
struct ScalarType<double> : detail::Scalar<ValueKind::F64> {};
template <>
struct ScalarType<float> : detail::Scalar<ValueKind::F64> {
  static constexpr double low = -static_cast<double>(std::numeric_limits<float>::max());
  static constexpr double high = static_cast<double>(std::numeric_limits<float>::max());
};
template <NamedEnum E>
struct ScalarType<E> : detail::Scalar<ValueKind::Text> {
  static constexpr auto table = enum_names(E{});
  static constexpr auto names = [] {
    std::array<std::string_view, table.size()> out{};
    for (std::size_t i = 0; i < table.size(); ++i) out[i] = table[i].second;
    return out;
  }();
};
// A type of the program's own (value_traits): text of the words it takes.
template <CustomValue T>
requires(!NamedEnum<T> && !detail::StandardInteger<T>) struct ScalarType<T> : detail::Scalar<ValueKind::Text> {
  static constexpr const ValueType* value_type = &value_type_of<T>;
  static constexpr std::string_view type_value_name = value_traits<T>::value_name;
};

// The value kinds a field type stands for: a scalar, a std::optional of
// one, or a std::vector of one (a positional list, or an option given once
// per value); bool is a flag. A type without an entry is no field type:
// declaring a member of it fails with one message (see field()).
template <class T>
struct FieldType : ScalarType<T> {
  using scalar = T;
  static constexpr bool optional = false, list = false;
};
template <>
struct FieldType<bool> : detail::Scalar<ValueKind::Flag> {
  using scalar = bool;
  static constexpr bool optional = false, list = false;
};
template <class T>
struct FieldType<std::optional<T>> : ScalarType<T> {
  using scalar = T;
  static constexpr bool optional = true, list = false;
};
template <class T>
struct FieldType<std::vector<T>> : ScalarType<T> {
  using scalar = T;
  static constexpr bool optional = false, list = true;
};
// KEY=VALUE pairs given once per pair, one value a key: the last given.
template <class V>
struct FieldType<std::map<std::string, V>> : ScalarType<std::pair<std::string, V>> {
  using scalar = std::pair<std::string, V>;
  static constexpr bool optional = false, list = true;
};

// Whether T can be a field's member type.
template <class T>
inline constexpr bool carried = FieldType<T>::supported;

// The settings of a field other than its member and its lists of names.
struct FieldSettings {
  // The id as the declaration spelt it (KIV_CMDLINE_FIELD), which a compiler can
  // show in a message as written; empty where it was not given.
  std::string_view spelled{};
  bool is_option = false;  // positional unless it has a long name
  char short_letter = '\0';
  std::string_view help_text{};
  std::optional<std::string_view> default_text{};
  // A default given as a value: its word, held here (default_word()).
  std::array<char, 48> typed_default{};
  std::size_t typed_default_size = 0;
  bool has_typed_default = false;
  std::string_view chosen_value_name{};  // empty: derived from the id
  std::string_view chosen_long_name{};   // empty: derived from the id
  bool rest = false;
  bool separated = false;
  bool is_global = false;
  bool is_hidden = false;
  bool is_counted = false;
  bool one_or_more = false;
  std::string_view env_name{};
  std::string_view group_id{};
  // Integers: the bounds declared, which the member type's own then narrow.
  std::optional<std::int64_t> min{};
  std::optional<std::uint64_t> max{};
  std::int64_t max_below_zero = 0;  // a largest value below zero, in place of max; 0 for none
  std::optional<double> low{}, high{};
  bool low_open = false, high_open = false;
  std::span<const std::string_view> choice_names{};
  std::size_t min_length = 0;
  std::size_t max_length = std::numeric_limits<std::size_t>::max();
  ValueCheck check_value = nullptr;
  std::string_view check_label{};
  std::optional<std::string_view> bare{};
  bool hyphen = false;
  std::string_view negation_name{};
  std::string_view negation_word{};
  std::string_view (*default_function)() = nullptr;
  bool computed_default = false;  // default_function is set
  std::string_view default_about{};
  ValueCompleter completer = nullptr;
};

namespace detail {

// The canonical word of a value: the word that parses back to it.
inline std::string word_of(const std::string& text) { return text; }
inline std::string word_of(std::uint64_t number) {
  char digits[20];
  return {digits, std::to_chars(digits, digits + sizeof digits, number).ptr};
}
inline std::string word_of(std::uint32_t number) { return word_of(std::uint64_t{number}); }
inline std::string word_of(const std::filesystem::path& path) { return detail::path_to_bytes(path); }
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) std::string word_of(T number) {
  char digits[24];
  return {digits, std::to_chars(digits, digits + sizeof digits, number).ptr};
}
template <class T>
requires std::is_floating_point_v<T> std::string word_of(T number) {
  char digits[32];
  return {digits, std::to_chars(digits, digits + sizeof digits, static_cast<double>(number)).ptr};
}
template <NamedEnum E>
std::string word_of(E value) {
  for (const auto& [one, name] : ScalarType<E>::table) {
    if (one == value) return std::string(name);
  }
  return {};
}
template <CustomValue T>
requires(!NamedEnum<T>) std::string word_of(const T& value) { return std::string(value_traits<T>::word(value)); }
// An element of a map of pairs.
template <class V>
requires CustomValue<std::pair<std::string, V>> std::string word_of(const std::pair<const std::string, V>& pair) {
  return value_traits<std::pair<std::string, V>>::word(pair);
}

// Function's value becomes a To without narrowing.
template <class To, auto Function>
concept UnnarrowedFrom = requires {
  To{Function()};
};

// The word of Function's value, computed once, at the first parse that needs
// it; empty when the function throws (a word no argument with a computed
// default takes: its refusal says where it came from, on every door).
template <class Scalar, auto Function>
std::string_view default_word_of() {
  static const std::string word = []() -> std::string {
    try {
      return word_of(static_cast<Scalar>(Function()));
    } catch (...) {
      return {};
    }
  }();
  return word;
}

}  // namespace detail

template <FixedName Id,
          class Record,
          class T,
          std::size_t Conflicts = 0,
          std::size_t Needs = 0,
          std::size_t AliasCount = 0>
struct Field : FieldSettings {
  using record_type = Record;
  using value_type = T;
  using type = FieldType<T>;

  static constexpr std::string_view id = Id.view();

  T Record::*member = nullptr;
  std::array<std::string_view, Conflicts> conflict_ids{};
  std::array<std::string_view, Needs> needed_ids{};
  std::array<OptionAlias, AliasCount> option_aliases{};

  // The id its argument carries: as the declaration spelt it, else Id.
  [[nodiscard]] constexpr std::string_view arg_id() const { return spelled.empty() ? id : spelled; }
  // SESSION_ID, or the name chosen with value_name().
  [[nodiscard]] constexpr std::string_view value_name_text() const {
    if (!chosen_value_name.empty()) return chosen_value_name;
    if constexpr (requires { type::type_value_name; }) return type::type_value_name;
    return DerivedNames<Id>::value_name.view();
  }
  // session-id, or the name chosen with long_name().
  [[nodiscard]] constexpr std::string_view long_name_text() const {
    return chosen_long_name.empty() ? DerivedNames<Id>::long_name.view() : chosen_long_name;
  }
  // The kind its words convert by: a counted integer counts.
  [[nodiscard]] constexpr ValueKind kind() const { return is_counted ? ValueKind::Count : type::kind; }

  // Given as --long-name rather than by position.
  [[nodiscard]] constexpr Field option() const {
    return with([](Field& f) { f.is_option = true; });
  }
  // Given as --long-name or as -x.
  [[nodiscard]] constexpr Field short_name(char letter) const {
    return with([&](Field& f) { f.is_option = true, f.short_letter = letter; });
  }
  // An option given as --name rather than under the name derived from the member.
  [[nodiscard]] constexpr Field long_name(std::string_view name) const {
    return with([&](Field& f) { f.is_option = true, f.chosen_long_name = name; });
  }
  // The placeholder of the value in usage and help (<FILE>).
  [[nodiscard]] constexpr Field value_name(std::string_view name) const {
    return with([&](Field& f) { f.chosen_value_name = name; });
  }
  [[nodiscard]] constexpr Field help(std::string_view text) const {
    return with([&](Field& f) { f.help_text = text; });
  }
  // Filled in, converted like a given word, when the argument is not given:
  // its word (.default_value("3")), or a value of the member's type
  // (.default_value(3), .default_value(Compression::zstd), .default_value(30s)),
  // written as its word when the program compiles. A double's is given as
  // text, and so is one of a type of one's own unless its value_traits give
  // a constant_word (a constexpr word with a view(), as durations' do).
  [[nodiscard]] constexpr Field default_value(std::string_view text) const {
    return with([&](Field& f) {
      f.default_text = text, f.has_typed_default = false;
      f.default_function = nullptr, f.computed_default = false;
    });
  }
  template <class V>
  requires(!std::is_convertible_v<V, std::string_view> && std::is_convertible_v<V, typename type::scalar>)
      [[nodiscard]] constexpr Field default_value(const V& value) const {
    using Scalar = typename type::scalar;
    static_assert(!std::is_floating_point_v<Scalar>,
                  "give a floating-point default as its word: .default_value(\"0.5\")");
    static_assert(!std::is_same_v<Scalar, bool>, "a flag has no default: it is off unless given");
    static_assert(!std::is_floating_point_v<V> || std::is_floating_point_v<Scalar>,
                  "a floating-point default for a member that is no floating-point number");
    return with([&](Field& f) {
      f.default_text.reset();
      f.default_function = nullptr, f.computed_default = false;
      f.has_typed_default = true;
      f.typed_default_size = 0;
      const auto put = [&](std::string_view word) {
        for (const char c : word) f.typed_default.at(f.typed_default_size++) = c;  // past it: no constant
      };
      if constexpr (std::is_integral_v<V> && std::is_integral_v<Scalar>) {
        // A number the member cannot hold is no default: not a constant, so it does not compile.
        if (!std::in_range<Scalar>(value)) throw "a default that the member's type cannot hold";
      }
      const Scalar scalar = static_cast<Scalar>(value);
      if constexpr (NamedEnum<Scalar>) {
        put(enum_word(scalar));
      } else if constexpr (std::is_integral_v<Scalar>) {
        std::array<char, 24> digits{};
        std::size_t n = 0;
        // The magnitude, unsigned: the most negative number has no positive one.
        auto rest = scalar < 0 ? 0 - static_cast<std::make_unsigned_t<Scalar>>(scalar)
                               : static_cast<std::make_unsigned_t<Scalar>>(scalar);
        do {
          digits[n++] = static_cast<char>('0' + rest % 10);
          rest /= 10;
        } while (rest != 0);
        if (scalar < 0) put("-");
        while (n > 0) put(std::string_view(&digits[--n], 1));
      } else {
        static_assert(
            requires { value_traits<Scalar>::constant_word(scalar).view(); },
            "give a default of this type as its word (.default_value(\"...\")): its value_traits have "
            "no constant_word");
        put(value_traits<Scalar>::constant_word(scalar).view());
      }
    });
  }
  // A default computed when a parse needs it, by a function of the program's
  // own that returns the member's value: .default_from<&cpus>("the number of
  // CPUs"). Help shows the value it has here with what it is; the documents
  // and the schema say only what it is (a reader may not see this machine).
  // The function's value converts to the member's without narrowing (an
  // int function on an unsigned member does not compile).
  template <auto Function>
  requires detail::UnnarrowedFrom<typename type::scalar, Function>
  [[nodiscard]] constexpr Field default_from(std::string_view about) const {
    return with([&](Field& f) {
      f.default_text.reset();
      f.has_typed_default = false;
      f.default_function = &detail::default_word_of<typename type::scalar, Function>;
      f.computed_default = true;
      f.default_about = about;
    });
  }
  // Completion of its value from a function of the program's own, asked at
  // run time (the queues that exist): its candidates that begin as the word
  // does, within completion_time_limit (complete.hpp).
  [[nodiscard]] constexpr Field complete_with(ValueCompleter function) const {
    return with([&](Field& f) { f.completer = function; });
  }
  // An enumerator's name, in static storage.
  template <NamedEnum E>
  static constexpr std::string_view enum_word(E value) {
    for (const auto& [one, name] : ScalarType<E>::table) {
      if (one == value) return name;
    }
    return {};
  }
  // The default's word, if one is declared; a view into this field.
  [[nodiscard]] constexpr std::optional<std::string_view> default_word() const {
    if (has_typed_default) return std::string_view(typed_default.data(), typed_default_size);
    return default_text;
  }
  // An option that may be given bare: --color alone is --color=always. Its
  // value is then given attached only (--color=never, -cnever); the next
  // word is never its value (--color never is --color, then "never").
  [[nodiscard]] constexpr Field bare_value(std::string_view word) const {
    return with([&](Field& f) { f.is_option = true, f.bare = word; });
  }
  template <NamedEnum E>
  requires std::is_same_v<E, typename type::scalar>
  [[nodiscard]] constexpr Field bare_value(E value) const { return bare_value(enum_word(value)); }
  // An option whose value may begin with '-': the word after it is its value
  // whatever it is (--reason -x, --reason --help).
  [[nodiscard]] constexpr Field allow_hyphen_values() const {
    return with([](Field& f) { f.is_option = true, f.hyphen = true; });
  }
  // Another long name that gives the option a value (.negation("no-color",
  // When::never): --no-color is --color=never), or turns a flag off
  // (.negation("no-cache"): given, the flag is off whatever its variable
  // says). Given with the option itself, the two are refused as given twice.
  [[nodiscard]] constexpr Field negation(std::string_view name, std::string_view word = {}) const {
    return with([&](Field& f) { f.is_option = true, f.negation_name = name, f.negation_word = word; });
  }
  template <NamedEnum E>
  requires std::is_same_v<E, typename type::scalar>
  [[nodiscard]] constexpr Field negation(std::string_view name, E value) const {
    return negation(name, enum_word(value));
  }
  // A trailing list that takes every word after its first, hyphen words and
  // "--" included, as a command that runs another program does.
  [[nodiscard]] constexpr Field takes_rest() const {
    return with([](Field& f) { f.rest = true; });
  }
  // A trailing list given only after "--", hyphen words too, as the words of
  // a job to run: `tq submit q -- make -j4` (usage `[-- <ARGS>...]`).
  [[nodiscard]] constexpr Field after_separator() const {
    return with([](Field& f) { f.separated = true; });
  }
  // An option accepted on this command and after any command under it
  // (`bk --repo /r init` and `bk init --repo /r`), kept in this record.
  [[nodiscard]] constexpr Field global() const {
    return with([](Field& f) { f.is_option = true, f.is_global = true; });
  }
  // Parsed as any other, but shown in no help, completion or document.
  [[nodiscard]] constexpr Field hidden() const {
    return with([](Field& f) { f.is_hidden = true; });
  }
  // An integer option that takes no value and counts how often it is given
  // (-vvv is 3), up to its type's largest value.
  [[nodiscard]] constexpr Field counted() const {
    return with([](Field& f) { f.is_option = true, f.is_counted = true; });
  }
  // A list that must have at least one value.
  [[nodiscard]] constexpr Field required() const {
    return with([](Field& f) { f.one_or_more = true; });
  }
  // Read from environment variable `name` when the command line does not
  // give it, converted and checked as a word of the line is (a refusal names
  // the variable). Set but empty, the variable counts as unset. A flag is on
  // unless it is "0" or "false"; a count is a whole number; a list's values
  // are separated by ',' (by ':' for paths, ';' on Windows, as PATH's are).
  [[nodiscard]] constexpr Field env(std::string_view name) const {
    return with([&](Field& f) { f.env_name = name; });
  }
  // A member of the group `group_id` declared on the command (cmdline::group).
  [[nodiscard]] constexpr Field in_group(std::string_view group) const {
    return with([&](Field& f) { f.group_id = group; });
  }
  // Numbers: the values taken, both included. On an integer, within what
  // the member's type holds: a range wider than the type, or empty, fails
  // to compile.
  [[nodiscard]] constexpr Field range(std::int64_t lowest, std::int64_t highest) const {
    return with([&](Field& f) {
      f.min = lowest;
      if (highest < 0) {
        f.max = 0, f.max_below_zero = highest;
      } else {
        f.max = static_cast<std::uint64_t>(highest), f.max_below_zero = 0;
      }
      f.low = static_cast<double>(lowest), f.high = static_cast<double>(highest);
    });
  }
  // Numbers: the smallest value taken.
  [[nodiscard]] constexpr Field at_least(std::int64_t lowest) const {
    return with([&](Field& f) { f.min = lowest, f.low = static_cast<double>(lowest); });
  }
  // Numbers: the largest value taken.
  [[nodiscard]] constexpr Field at_most(std::uint64_t highest) const {
    return with([&](Field& f) { f.max = highest, f.max_below_zero = 0, f.high = static_cast<double>(highest); });
  }
  // Floating point: the values between the two, both included.
  [[nodiscard]] constexpr Field between(double lowest, double highest) const {
    return with([&](Field& f) { f.low = lowest, f.high = highest; });
  }
  // Floating point: values above `bound`, which itself is refused.
  [[nodiscard]] constexpr Field greater_than(double bound) const {
    return with([&](Field& f) { f.low = bound, f.low_open = true; });
  }
  // Text: only these values, matched exactly.
  [[nodiscard]] constexpr Field one_of(std::span<const std::string_view> values) const {
    return with([&](Field& f) { f.choice_names = values; });
  }
  // Text: the number of code points taken, both included.
  [[nodiscard]] constexpr Field length(std::size_t shortest, std::size_t longest) const {
    return with([&](Field& f) { f.min_length = shortest, f.max_length = longest; });
  }
  // Each value passes `check` too: a function of the value's text that
  // returns why it is refused, or nothing. `name` states which check it is,
  // and its version (.validate(tag_check, "tag-v1")): the gate classes a
  // changed name as breaking, so a check made stricter gets a new one, and
  // one that takes more keeps its name.
  [[nodiscard]] constexpr Field validate(ValueCheck check, std::string_view name = {}) const {
    return with([&](Field& f) { f.check_value = check, f.check_label = name; });
  }

  // Giving both this argument and `other_id` is a failure, in either order.
  [[nodiscard]] constexpr auto conflicts_with(std::string_view other_id) const {
    auto f = resized<Conflicts + 1, Needs, AliasCount>();
    f.conflict_ids[Conflicts] = other_id;
    return f;
  }
  // Giving this argument without `other_id` is a failure.
  [[nodiscard]] constexpr auto needs(std::string_view other_id) const {
    auto f = resized<Conflicts, Needs + 1, AliasCount>();
    f.needed_ids[Needs] = other_id;
    return f;
  }
  // Another long name of the option, accepted and shown nowhere.
  [[nodiscard]] constexpr auto alias(std::string_view name) const {
    auto f = resized<Conflicts, Needs, AliasCount + 1>();
    f.is_option = true;
    f.option_aliases[AliasCount] = {name, false};
    return f;
  }
  // Another long name of the option, listed in its help.
  [[nodiscard]] constexpr auto visible_alias(std::string_view name) const {
    auto f = resized<Conflicts, Needs, AliasCount + 1>();
    f.is_option = true;
    f.option_aliases[AliasCount] = {name, true};
    return f;
  }

  [[nodiscard]] constexpr bool is_required() const {
    if (type::list) return one_or_more;
    return type::kind != ValueKind::Flag && !is_counted && !type::optional && !default_word() && !computed_default;
  }

  // The same field with room for more names.
  template <std::size_t C, std::size_t N, std::size_t A>
  [[nodiscard]] constexpr Field<Id, Record, T, C, N, A> resized() const {
    Field<Id, Record, T, C, N, A> f{};
    static_cast<FieldSettings&>(f) = *this;
    f.member = member;
    std::copy_n(conflict_ids.begin(), std::min(C, Conflicts), f.conflict_ids.begin());
    std::copy_n(needed_ids.begin(), std::min(N, Needs), f.needed_ids.begin());
    std::copy_n(option_aliases.begin(), std::min(A, AliasCount), f.option_aliases.begin());
    return f;
  }

 private:
  template <class Change>
  [[nodiscard]] constexpr Field with(Change change) const {
    Field f = *this;
    change(f);
    return f;
  }
};

template <FixedName Id, class Record, class T>
constexpr Field<Id, Record, T> field(T Record::*member, std::string_view spelled = {}) {
  static_assert(!detail::character<typename FieldType<T>::scalar>,
                "a field's member is a character type (char, wchar_t, char8_t, char16_t, char32_t): use "
                "std::string for text, or std::int8_t or std::uint8_t for a number");
  static_assert(carried<T>,
                "a field's member has a type the engine cannot carry: bool, std::string, std::filesystem::path, "
                "an integer, double, float, an enumeration with enum_names, a std::chrono::duration, a type with "
                "cmdline::value_traits, or a std::optional or std::vector of one of these but bool; KEY=VALUE "
                "pairs as a std::vector of std::pair<std::string, V> or a std::map<std::string, V>, V text, an "
                "enumeration or a type with value_traits");
  Field<Id, Record, T> f{};
  f.member = member;
  f.spelled = spelled;
  if constexpr (requires { FieldType<T>::low; }) f.low = FieldType<T>::low, f.high = FieldType<T>::high;
  if constexpr (requires { FieldType<T>::names; }) f.choice_names = FieldType<T>::names;
  return f;
}

// A group over the fields that name it (in_group): at least one of them
// must be given, or at most one may be, or exactly one.
struct GroupRule {
  std::string_view id{};
  bool required = false;
  bool multiple = true;

  [[nodiscard]] constexpr GroupRule at_least_one() const { return {id, true, multiple}; }
  [[nodiscard]] constexpr GroupRule at_most_one() const { return {id, required, false}; }
  [[nodiscard]] constexpr GroupRule exactly_one() const { return {id, true, false}; }
};
constexpr GroupRule group(std::string_view id) { return {id}; }

// A command's aliases of any number, as a constant list: .aliases = cmdline::names<"rm", "remove">.
namespace detail {
template <FixedName... Names>
inline constexpr std::array<std::string_view, sizeof...(Names)> name_list{Names.view()...};
}  // namespace detail
template <FixedName... Names>
inline constexpr std::span<const std::string_view> names{detail::name_list<Names...>};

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

// A command's aliases: up to max_aliases names given as {"a", "b"}, or any
// number as cmdline::names<"a", "b", ...>.
class Aliases {
 public:
  constexpr Aliases() = default;
  // Implicit, so that a command's aliases are written as a braced list.
  // NOLINTBEGIN(google-explicit-constructor)
  template <class... Names>
  requires(std::is_convertible_v<Names, std::string_view>&&...) constexpr Aliases(Names... given)
      : count_(std::min(sizeof...(Names), max_aliases)) {
    static_assert(sizeof...(Names) <= max_aliases,
                  "a command has more aliases than a braced list holds (max_aliases): use cmdline::names<...>");
    std::size_t i = 0;
    ((i < max_aliases ? void(names_[i++] = std::string_view(given)) : void()), ...);
  }
  constexpr Aliases(std::span<const std::string_view> list) : list_(list) {}
  // NOLINTEND(google-explicit-constructor)
  [[nodiscard]] constexpr std::span<const std::string_view> view() const {
    return list_.empty() ? std::span<const std::string_view>(names_.data(), count_) : list_;
  }

 private:
  std::array<std::string_view, max_aliases> names_{};
  std::size_t count_ = 0;
  std::span<const std::string_view> list_{};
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
  // Command lines that show the command at work, one a line, shown after its options.
  std::string_view examples{};
  // What the command reads from standard input, described (CommandDesc::body).
  std::string_view body{};
  // What its action does (CommandDesc): read only, destructive, idempotent, open world.
  Hint read_only = Hint::unset;
  Hint destructive = Hint::unset;
  Hint idempotent = Hint::unset;
  Hint open_world = Hint::unset;
  // The JSON Schema of its action's result.
  std::string_view output_schema{};
};

template <class Fields, class Nested = NoNested, class Groups = std::tuple<>>
struct Grammar {
  CommandInfo command;
  Fields fields;
  Nested nested;
  Groups groups{};
};

namespace detail {
template <class T>
inline constexpr bool is_nested_field = false;
template <FixedName Id, class Record, class Variant>
inline constexpr bool is_nested_field<NestedField<Id, Record, Variant>> = true;

// The declarations of one sort (argument fields, group rules) among a grammar's, in their order.
template <class Keep, class... All>
constexpr auto only(const All&... all) {
  return std::tuple_cat([](const auto& one) {
    if constexpr (Keep::template test<std::remove_cvref_t<decltype(one)>>) {
      return std::tuple(one);
    } else {
      return std::tuple<>();
    }
  }(all)...);
}
struct ArgumentFields {
  template <class T>
  static constexpr bool test = !is_nested_field<T> && !std::is_same_v<T, GroupRule>;
};
struct GroupRules {
  template <class T>
  static constexpr bool test = std::is_same_v<T, GroupRule>;
};
}  // namespace detail

// A record's grammar: its command, then a field per member, in the members'
// order, and the rules of the groups its fields are in (cmdline::group). The
// last may hold the record of a subcommand (KIV_CMDLINE_SUBCOMMANDS), after the
// options of the command's own: a program's root record holds its root
// options so, and the record of the command given under it.
template <class... Decls>
constexpr auto grammar(const CommandInfo& command, Decls... decls) {
  auto fields = detail::only<detail::ArgumentFields>(decls...);
  auto groups = detail::only<detail::GroupRules>(decls...);
  if constexpr ((detail::is_nested_field<Decls> || ...)) {
    using Last = std::tuple_element_t<sizeof...(Decls) - 1, std::tuple<Decls...>>;
    static_assert(detail::is_nested_field<Last>, "the record of the subcommands is the last of a grammar's fields");
    return Grammar<decltype(fields), Last, decltype(groups)>{
        command, fields, std::get<sizeof...(Decls) - 1>(std::tuple<Decls...>{decls...}), groups};
  } else {
    return Grammar<decltype(fields), NoNested, decltype(groups)>{command, fields, {}, groups};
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

// The declarations of a record's fields (kiv/cmdline.hpp includes them):
//   KIV_CMDLINE_FIELD(Create, level).option().range(0, 9).default_value(3)
// declares the field of member `level` of `Create`: its id, long name, value
// name and JSON member derive from the member's name;
//   KIV_CMDLINE_SUBCOMMANDS(Snapshot, command)
// names the member that holds the record of the subcommand given. (A member
// whose name cannot be an argument's: kiv::cmdline::field<"inline">(&Submit::inline_).)
#ifndef KIV_CMDLINE_FIELD
#define KIV_CMDLINE_FIELD(Record, member) ::kiv::cmdline::field<#member>(&Record::member, #member)
#endif
#ifndef KIV_CMDLINE_SUBCOMMANDS
#define KIV_CMDLINE_SUBCOMMANDS(Record, member) ::kiv::cmdline::nested<#member>(&Record::member)
#endif
