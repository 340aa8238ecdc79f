// Values of a field: the enumerations and the types of a program's own that
// a member may hold besides the engine's (text, paths, numbers, flags).
//
// A type of the program's own is a field type when value_traits<T> is
// specialised for it, as std::hash is, with:
//   static constexpr std::string_view name = "duration";   // the type, in the description and the gate
//   static constexpr std::string_view value_name = "DURATION";  // <DURATION> unless .value_name() says
//   static constexpr std::string_view expected = "...";    // what a refusal says is expected
//   static constexpr std::string_view pattern = "^...$";   // JSON Schema: exactly the words parse takes
//   static constexpr std::optional<T> parse(std::string_view word);  // nothing: refused
//   static std::string word(const T& value);               // the canonical word: parse(word(v)) == v
//   static constexpr std::array<std::string_view, N> examples = {...};  // one or more words it takes
// and, if it likes:
//   static constexpr std::string_view format = "...";      // a JSON Schema format the words hold to
//   static std::vector<std::string> complete(std::string_view typed);  // words begun as `typed`
//   static constexpr auto constant_word(const T& value);   // the word when the program compiles
//                                                          // (a .view() of it): a typed default
// Its value is then a word on every door: the command line, the environment,
// JSON calls and output (a string), help, completion and the documents. A
// default is checked when the program compiles, so parse is constexpr.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kiv/cmdline/descriptor.hpp"

namespace kiv::cmdline {

// An enumeration is a field type when a function enum_names(E), found by
// argument-dependent lookup, gives each value its name on the command line:
//   enum class Compression { zstd, lz4, none };
//   constexpr auto enum_names(Compression) {
//     return cmdline::enum_table<Compression>({{Compression::zstd, "zstd"}, ...});
//   }
template <class E, std::size_t N>
constexpr std::array<std::pair<E, std::string_view>, N> enum_table(const std::pair<E, std::string_view> (&names)[N]) {
  std::array<std::pair<E, std::string_view>, N> out{};
  std::copy_n(names, N, out.begin());
  return out;
}

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
  enum_names(E{});
};

// No definition: a type without a specialisation is no value type.
template <class T>
struct value_traits;

template <class T>
concept CustomValue = requires(std::string_view word, const T& value) {
  { value_traits<T>::name } -> std::convertible_to<std::string_view>;
  { value_traits<T>::value_name } -> std::convertible_to<std::string_view>;
  { value_traits<T>::expected } -> std::convertible_to<std::string_view>;
  { value_traits<T>::pattern } -> std::convertible_to<std::string_view>;
  { value_traits<T>::parse(word) } -> std::same_as<std::optional<T>>;
  { value_traits<T>::word(value) } -> std::convertible_to<std::string>;
  {std::span<const std::string_view>(value_traits<T>::examples)};
};

namespace detail {

template <CustomValue T>
constexpr bool takes_word(std::string_view word) {
  return value_traits<T>::parse(word).has_value();
}

// Whether T's traits give the optional members. (Concepts of their own: a
// requires-expression with a parameter inside value_type_of's lambda
// crashes Clang 16.)
template <class T>
concept HasFormat = requires {
  { value_traits<T>::format } -> std::convertible_to<std::string_view>;
};
template <class T>
concept Completes = requires(std::string_view typed) {
  { value_traits<T>::complete(typed) } -> std::same_as<std::vector<std::string>>;
};

template <CustomValue T>
std::vector<std::string> complete_word(std::string_view typed) {
  return value_traits<T>::complete(typed);
}

// Text built when the program compiles, held in static storage.
template <std::size_t N>
struct FixedText {
  std::array<char, N> chars{};
  std::size_t size = 0;

  constexpr FixedText& operator+=(std::string_view text) {
    for (const char c : text) chars[size++] = c;  // past N: not a constant expression
    return *this;
  }
  constexpr FixedText& operator+=(char c) {
    chars[size++] = c;
    return *this;
  }
  [[nodiscard]] constexpr std::string_view view() const { return {chars.data(), size}; }
};

}  // namespace detail

// What the doors that know nothing of T know of its words.
template <CustomValue T>
inline constexpr ValueType value_type_of = [] {
  ValueType out{
      .name = value_traits<T>::name,
      .expected = value_traits<T>::expected,
      .pattern = value_traits<T>::pattern,
      .takes = &detail::takes_word<T>,
      .examples = std::span<const std::string_view>(value_traits<T>::examples),
  };
  if constexpr (detail::HasFormat<T>) out.format = value_traits<T>::format;
  if constexpr (detail::Completes<T>) out.complete = &detail::complete_word<T>;
  return out;
}();

}  // namespace kiv::cmdline
