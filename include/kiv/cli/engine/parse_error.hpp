// The failure value of a parse, and a minimal result type around it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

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

std::string_view to_string(ParseErrorKind kind);

struct ParseError {
  ParseErrorKind kind = ParseErrorKind::OtherFailure;
  std::string message{};
  // The command the failure is bound to, by its names below the root
  // ("live start"; empty for the root), with what its display form needs: the
  // usage line, the way to ask for its help ("--help", "kiv live --help") and,
  // for a word that nearly names something, the suggestion.
  std::string command{};
  std::string usage{};
  std::string help_hint{};
  std::string tip{};  // "a similar subcommand exists: 'setup'"

  friend bool operator==(const ParseError&, const ParseError&) = default;
};

// Help and version requests carry a text to show rather than a fault.
bool is_request(ParseErrorKind kind);

// ParseError { kind: BadValue, message: "..." }
std::string debug_string(const ParseError& error);
std::ostream& operator<<(std::ostream& os, const ParseError& error);

// What a person sees: the text itself for a help or version request;
// otherwise "error: " and the message, the tip if any, the usage, and a hint
// naming --help, separated by blank lines.
std::string display_string(const ParseError& error);

template <class T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}           // NOLINT(google-explicit-constructor)
  Result(ParseError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  [[nodiscard]] T& value() & { return std::get<0>(state_); }
  [[nodiscard]] const T& value() const& { return std::get<0>(state_); }
  [[nodiscard]] T&& value() && { return std::get<0>(std::move(state_)); }
  [[nodiscard]] ParseError& error() & { return std::get<1>(state_); }
  [[nodiscard]] const ParseError& error() const& { return std::get<1>(state_); }
  [[nodiscard]] ParseError&& error() && { return std::get<1>(std::move(state_)); }

  friend bool operator==(const Result&, const Result&) = default;

 private:
  std::variant<T, ParseError> state_;
};

}  // namespace kiv::cmdline
