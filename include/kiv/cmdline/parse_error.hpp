// The failure value of a parse, and a minimal result type around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "kiv/cmdline/export.hpp"
#include "kiv/cmdline/help.hpp"

namespace kiv::cmdline {

enum class ParseErrorKind : std::uint8_t {
  HelpRequested,
  HelpOnMissing,
  VersionRequested,
  NoSubcommand,
  UnknownSubcommand,
  MissingArgument,
  UnexpectedArgument,
  MissingValue,
  BadValue,
  ConflictingArguments,
  InvalidEncoding,
  OtherFailure,
};

KIV_CMDLINE_EXPORT std::string_view to_string(ParseErrorKind kind);

// A run of bytes of a message: [offset, offset + size).
struct MessageSpan {
  std::size_t offset = 0;
  std::size_t size = 0;  // 0: nothing

  friend bool operator==(const MessageSpan&, const MessageSpan&) = default;
};

struct ParseError {
  ParseErrorKind kind = ParseErrorKind::OtherFailure;
  std::string message{};
  // The command the failure is bound to, by its names below the root
  // ({"live", "start"}; empty for the root), with what its display form
  // needs: the usage line, the way to ask for its help ("--help",
  // "kiv live --help") and, for a word that nearly names something, the tip.
  std::vector<std::string> command{};
  std::string usage{};
  std::string help_hint{};
  std::string tip{};  // "a similar subcommand exists: 'setup'"
  // What the tip proposes, as it quotes it: the word in place of the one
  // given ("setup", "--timeout"), or the whole path of a subcommand that
  // stands elsewhere in the tree ("kiv live start"; the first, when the tip
  // names several).
  std::string suggestion{};
  // The argument vector with the suggestion applied (program name first),
  // when that vector parses; otherwise empty.
  std::vector<std::string> corrected{};
  // The word at fault, where one word is: its index in the argument vector
  // (the program name is 0).
  std::optional<std::size_t> word{};
  // The part of `message` that names what is at fault (the word, or the
  // argument or command concerned), as shown: colour marks exactly this.
  MessageSpan mark{};
  // For a failure of a command given as JSON rather than as words: the JSON
  // pointer (RFC 6901) of the place at fault ("/arguments/timeout"; "" for
  // the whole document); none for a failure of an argument vector.
  std::optional<std::string> pointer{};
  // For such a failure: the call object with the suggestion applied, as one
  // line of JSON, when that call is accepted; otherwise empty.
  std::string corrected_call{};

  friend bool operator==(const ParseError&, const ParseError&) = default;
};

// Help and version requests carry a text to show rather than a fault.
KIV_CMDLINE_EXPORT bool is_request(ParseErrorKind kind);

// ParseError { kind: BadValue, message: "..." }
KIV_CMDLINE_EXPORT std::string debug_string(const ParseError& error);
KIV_CMDLINE_EXPORT std::ostream& operator<<(std::ostream& os, const ParseError& error);

// What a person sees: the text itself for a help or version request;
// otherwise "error: " and the message, the tip if any, the usage, and a hint
// naming --help, separated by blank lines.
// With `styles` (help.hpp), "error:", the part of the message at fault
// (`mark`), "tip:", "Usage:" and the hint's option are marked.
KIV_CMDLINE_EXPORT std::string display_string(const ParseError& error, const Styles& styles = {});

// Thrown by Result::value() on a failure; carries the failure, as
// std::bad_expected_access does.
class KIV_CMDLINE_EXPORT BadResultAccess : public std::exception {
 public:
  explicit BadResultAccess(ParseError error) : error_(std::move(error)) {}
  [[nodiscard]] const char* what() const noexcept override { return "value() called on a failed result"; }
  [[nodiscard]] const ParseError& error() const& noexcept { return error_; }
  [[nodiscard]] ParseError&& error() && noexcept { return std::move(error_); }

 private:
  ParseError error_;
};

// A value or the ParseError that stands in its place, with the surface of
// std::expected<T, ParseError>: has_value(), operator bool, *, ->, value()
// (throwing BadResultAccess on a failure) and error() (on a failure only).
template <class T>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<std::remove_cv_t<T>, ParseError>, "a Result holds a value or a ParseError, not both");
  static_assert(!std::is_reference_v<T>, "a Result holds its value");

 public:
  using value_type = T;
  using error_type = ParseError;

  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}           // NOLINT(google-explicit-constructor)
  Result(ParseError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool has_value() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  // Unchecked access, as with std::expected: only on a success.
  [[nodiscard]] T& operator*() & noexcept { return *std::get_if<0>(&state_); }
  [[nodiscard]] const T& operator*() const& noexcept { return *std::get_if<0>(&state_); }
  [[nodiscard]] T operator*() && { return std::move(*std::get_if<0>(&state_)); }
  [[nodiscard]] T* operator->() noexcept { return std::get_if<0>(&state_); }
  [[nodiscard]] const T* operator->() const noexcept { return std::get_if<0>(&state_); }

  // Checked access: a failure throws BadResultAccess carrying it.
  [[nodiscard]] T& value() & {
    check();
    return *std::get_if<0>(&state_);
  }
  [[nodiscard]] const T& value() const& {
    check();
    return *std::get_if<0>(&state_);
  }
  // By value, so that `auto&& v = f().value();` holds no reference into a temporary.
  [[nodiscard]] T value() && {
    check();
    return std::move(*std::get_if<0>(&state_));
  }

  // Only on a failure.
  [[nodiscard]] ParseError& error() & noexcept { return *std::get_if<1>(&state_); }
  [[nodiscard]] const ParseError& error() const& noexcept { return *std::get_if<1>(&state_); }
  [[nodiscard]] ParseError error() && { return std::move(*std::get_if<1>(&state_)); }

  friend bool operator==(const Result&, const Result&) = default;

 private:
  void check() const {
    if (!has_value()) throw BadResultAccess(*std::get_if<1>(&state_));
  }

  std::variant<T, ParseError> state_;
};

}  // namespace kiv::cmdline
