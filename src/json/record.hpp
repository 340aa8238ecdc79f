// Typed records as JSON and back, driven by their field declarations (one
// declaration per member gives the descriptor, the extraction, the rendering,
// the command line and this): a command is {"command": [names], "arguments":
// {id: value}}. Generic: nothing here knows a particular grammar.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "json/document.hpp"
#include "kiv/cmdline/convert.hpp"
#include "kiv/cmdline/describe.hpp"
#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/field.hpp"
#include "kiv/cmdline/parse_error.hpp"

namespace kiv::cmdline::json {

// ---- Writing ----------------------------------------------------------------

// A command-line word: a string, or {"bytes_hex": "..."} (two lower-case hex
// digits a byte) when it is not UTF-8.
Json word_json(std::string_view bytes);

// A field's value: a string, a boolean, an unsigned integer, null for an
// absent optional, an array of strings; a path as a string, or as
// {"bytes_hex": "..."} when its word is not UTF-8.
Json value_json(const std::string& text);
Json value_json(bool flag);
Json value_json(std::uint64_t number);
Json value_json(std::uint32_t number);
Json value_json(const std::filesystem::path& path);
Json value_json(const std::vector<std::string>& list);
template <class T>
Json value_json(const std::optional<T>& value) {
  return value ? value_json(*value) : Json(nullptr);
}

// Every field of a record, in declaration order, named by its id.
template <class R>
Json arguments_json(const R& record) {
  Json out = Json::object();
  std::apply(
      [&](const auto&... f) {
        ((out[std::string(std::remove_cvref_t<decltype(f)>::id)] = value_json(record.*(f.member))), ...);
      },
      R::grammar.fields);
  return out;
}

template <class V>
requires requires { typename V::variant_type; }
void append_command_json(const V& variant, Json& names, Json& arguments);

// The names down to the record that has no subcommand, and its arguments.
template <class R>
requires requires { R::grammar; }
void append_command_json(const R& record, Json& names, Json& arguments) {
  names.push_back(std::string(R::grammar.command.name));
  if constexpr (has_nested<R>) {
    append_command_json(record.*(R::grammar.nested.member), names, arguments);
  } else {
    arguments = arguments_json(record);
  }
}

template <class V>
requires requires { typename V::variant_type; }
void append_command_json(const V& variant, Json& names, Json& arguments) {
  std::visit([&](const auto& record) { append_command_json(record, names, arguments); },
             static_cast<const typename V::variant_type&>(variant));
}

// {"command": [...], "arguments": {...}}
template <class V>
Json command_json(const V& command) {
  Json names = Json::array();
  Json arguments = Json::object();
  append_command_json(command, names, arguments);
  Json out = Json::object();
  out["command"] = std::move(names);
  out["arguments"] = std::move(arguments);
  return out;
}

// ---- Reading ----------------------------------------------------------------

// A field's value from its member (`value`, at `pointer`), or the failure
// (unbound to a command). A null is taken only by an optional; a string that
// holds NUL is taken by none, since no command-line word can hold it.
std::optional<ParseError> read_value(const Document& document,
                                     const Json& value,
                                     const std::string& pointer,
                                     std::string& out);
std::optional<ParseError> read_value(const Document& document,
                                     const Json& value,
                                     const std::string& pointer,
                                     bool& out);
std::optional<ParseError> read_value(const Document& document,
                                     const Json& value,
                                     const std::string& pointer,
                                     std::uint64_t& out);
std::optional<ParseError> read_value(const Document& document,
                                     const Json& value,
                                     const std::string& pointer,
                                     std::uint32_t& out);
std::optional<ParseError> read_value(const Document& document,
                                     const Json& value,
                                     const std::string& pointer,
                                     std::optional<std::string>& out);
std::optional<ParseError> read_value(const Document& document,
                                     const Json& value,
                                     const std::string& pointer,
                                     std::optional<std::uint64_t>& out);
std::optional<ParseError> read_value(const Document& document,
                                     const Json& value,
                                     const std::string& pointer,
                                     std::optional<std::filesystem::path>& out);
std::optional<ParseError> read_value(const Document& document,
                                     const Json& value,
                                     const std::string& pointer,
                                     std::vector<std::string>& out);

// Walks a call object down its command path along a command tree, and
// answers for the arguments of the command it reaches. Failures are bound to
// the command reached, as the parser binds its own.
class CommandReader {
 public:
  // `root` and `document` outlive the reader.
  CommandReader(const Document& document, const CommandDesc& root, std::string_view program);

  // The call object's own members: "command", an array, and "arguments", an
  // object when given.
  [[nodiscard]] std::optional<ParseError> start();
  // Steps to the subcommand the next name names (its canonical name): then
  // command() is that subcommand.
  [[nodiscard]] std::optional<ParseError> step();
  // The path must end at the command reached.
  [[nodiscard]] std::optional<ParseError> end_of_path() const;
  // Steps down the path as far as its names go, for a failure found before
  // the whole call was read; gives the failure bound to the command reached.
  [[nodiscard]] ParseError bind_to_path(ParseError error);

  [[nodiscard]] const CommandDesc& command() const { return *command_; }
  [[nodiscard]] const Document& document() const { return document_; }

  // The member of "arguments" named `id`, or null when it is not there.
  [[nodiscard]] const Json* member(std::string_view id) const;
  [[nodiscard]] static std::string pointer_of(std::string_view id);

  // Every member of "arguments" names one of `args`.
  [[nodiscard]] std::optional<ParseError> check_members(std::span<const ArgDesc> args);
  // Checks made once every member is read: no two given members that
  // conflict, and every required member present. `given` and `present` are
  // by index into `args`.
  [[nodiscard]] std::optional<ParseError> check_conflicts(std::span<const ArgDesc> args,
                                                          std::span<const bool> given) const;
  [[nodiscard]] std::optional<ParseError> check_missing(std::span<const ArgDesc> args,
                                                        std::span<const bool> present) const;

  [[nodiscard]] ParseError bind(ParseError error) const;
  // Bound, with a suggestion when `given` nearly names one of `candidates`
  // (a `what`: "member", "subcommand").
  [[nodiscard]] ParseError fail(ParseErrorKind kind,
                                const Message& message,
                                std::string_view given,
                                std::span<const std::string_view> candidates,
                                std::string_view what) const;

  // After a failure with a suggestion: the call object with it applied (a
  // member renamed, or the command path the command line's repair proposes).
  [[nodiscard]] std::optional<Json>& repaired() { return repaired_; }

 private:
  void propose_path(const std::string& given, ParseError& error);
  // repaired() becomes the call with the name at the path's end replaced by
  // `suggestion`: a name, or a whole path ("kiv live start").
  void propose_names(std::string_view suggestion);

  const Document& document_;
  std::string_view program_;
  const CommandDesc* root_;
  const CommandDesc* command_;
  std::vector<std::string> names_;  // of the commands reached below the root
  std::size_t depth_ = 0;
  const Json* path_ = nullptr;
  const Json* arguments_ = nullptr;
  std::map<std::string_view, const Json*, std::less<>> members_;  // of "arguments", by name
  std::optional<Json> repaired_;
};

namespace detail {

template <class T>
bool given(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value;
  } else if constexpr (requires { value.has_value(); }) {
    return value.has_value();
  } else if constexpr (requires {
                         value.empty();
                         typename T::value_type;
                       } &&
                       !std::is_same_v<T, std::string>) {
    return !value.empty();
  } else {
    return true;
  }
}

// A default, converted as the parser converts it; none for a type that takes
// no default (a flag, a list).
template <class T>
struct Optional : std::false_type {};
template <class T>
struct Optional<std::optional<T>> : std::true_type {};

template <class T>
std::optional<T> default_of(std::string_view text) {
  if constexpr (std::is_same_v<T, std::uint64_t>) {
    return to_u64(text).value;
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return static_cast<std::uint32_t>(to_u32(text).value);
  } else if constexpr (Optional<T>::value) {
    return default_of<typename T::value_type>(text);
  } else if constexpr (std::is_constructible_v<T, std::string_view>) {
    return T(text);
  } else {
    return std::nullopt;
  }
}

}  // namespace detail

// Fills `record` from the "arguments" of the command reached: members in
// declaration order, then conflicts, then missing members, then defaults.
template <class R>
std::optional<ParseError> read_arguments(CommandReader& reader, R& record) {
  constexpr auto& args = args_of<R>;
  if (auto failure = reader.check_members(args)) return failure;
  std::array<bool, field_count<R>> present{};
  std::array<bool, field_count<R>> given{};
  std::optional<ParseError> failure;
  std::size_t i = 0;
  const auto read = [&](const auto& f) {
    using F = std::remove_cvref_t<decltype(f)>;
    const std::size_t at = i++;
    const Json* member = reader.member(F::id);
    if (member == nullptr) return true;
    present[at] = true;
    auto& out = record.*(f.member);
    failure = read_value(reader.document(), *member, CommandReader::pointer_of(F::id), out);
    given[at] = detail::given(out);
    return !failure;
  };
  std::apply([&](const auto&... f) { (void)(read(f) && ...); }, R::grammar.fields);
  if (failure) return reader.bind(std::move(*failure));
  if (auto conflict = reader.check_conflicts(args, given)) return conflict;
  if (auto missing = reader.check_missing(args, present)) return missing;
  i = 0;
  const auto fill_default = [&](const auto& f) {
    auto& out = record.*(f.member);
    if (given[i++] || !f.default_text) return;
    if (auto value = detail::default_of<std::remove_cvref_t<decltype(out)>>(*f.default_text)) out = std::move(*value);
  };
  std::apply([&](const auto&... f) { (fill_default(f), ...); }, R::grammar.fields);
  return std::nullopt;
}

template <class V>
requires requires { typename V::variant_type; }
std::optional<ParseError> read_command_into(CommandReader& reader, V& out);

template <class R>
requires requires { R::grammar; }
std::optional<ParseError> read_command_into(CommandReader& reader, R& record) {
  if constexpr (has_nested<R>) {
    return read_command_into(reader, record.*(R::grammar.nested.member));
  } else {
    if (auto failure = reader.end_of_path()) return failure;
    return read_arguments(reader, record);
  }
}

// Steps down the path and makes `out` the alternative of V that it names.
template <class V>
requires requires { typename V::variant_type; }
std::optional<ParseError> read_command_into(CommandReader& reader, V& out) {
  if (auto failure = reader.step()) return failure;
  const std::string_view name = reader.command().name;
  std::optional<ParseError> failure;
  const auto attempt = [&]<class R>(std::type_identity<R>) {
    if (R::grammar.command.name != name) return false;
    failure = read_command_into(reader, out.template emplace<R>());
    return true;
  };
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (void)(attempt(std::type_identity<std::variant_alternative_t<I, typename V::variant_type>>{}) || ...);
  }
  (std::make_index_sequence<std::variant_size_v<typename V::variant_type>>{});
  return failure;
}

namespace detail {

template <class V>
Result<V> read_command_once(std::string_view text,
                            const CommandDesc& root,
                            std::string_view program,
                            std::optional<Json>& repaired) {
  Reading reading = read_document(text);
  CommandReader reader(reading.document, root, program);
  if (reading.failure) return reader.bind_to_path(std::move(*reading.failure));
  V out;
  std::optional<ParseError> failure = reader.start();
  if (!failure) failure = read_command_into(reader, out);
  if (!failure) return out;
  repaired = std::move(reader.repaired());
  return std::move(*failure);
}

}  // namespace detail

// The command that a call object stands for, read along the tree under
// `root` (whose subcommands are V's alternatives). A failure with a
// suggestion carries the call with it applied when that call is read.
template <class V>
Result<V> read_command(std::string_view text, const CommandDesc& root, std::string_view program) {
  std::optional<Json> repaired;
  Result<V> result = detail::read_command_once<V>(text, root, program, repaired);
  if (!result && repaired) {
    std::string call = write(*repaired);
    std::optional<Json> again;
    if (detail::read_command_once<V>(call, root, program, again)) result.error().corrected_call = std::move(call);
  }
  return result;
}

}  // namespace kiv::cmdline::json
