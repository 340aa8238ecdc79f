/*
 * Turns parse errors into text, for debugging and for the user. The debug form names the kind and
 * quotes the message, and the stream operator writes the same. Requests for help or the version
 * come as parse errors too, and is_request parts them from real failures: display_string gives
 * their message back bare.
 */
#include "kiv/cli/engine/parse_error.hpp"

#include <array>

#include "kiv/cli/text/escape.hpp"

namespace kiv::cmdline {

std::string_view to_string(ParseErrorKind kind) {
  // Looked up by the enumerator's number, so the order here must follow the enum's; at() throws
  // for a number past the last name.
  static constexpr std::array<std::string_view, 12> names = {
      "HelpRequested",
      "HelpOnMissing",
      "VersionRequested",
      "NoSubcommand",
      "UnknownSubcommand",
      "MissingArgument",
      "UnexpectedArgument",
      "MissingValue",
      "BadValue",
      "ConflictingArguments",
      "InvalidEncoding",
      "OtherFailure",
  };
  return names.at(static_cast<std::size_t>(kind));
}

bool is_request(ParseErrorKind kind) {
  return kind == ParseErrorKind::HelpRequested || kind == ParseErrorKind::HelpOnMissing ||
         kind == ParseErrorKind::VersionRequested;
}

std::string debug_string(const ParseError& error) {
  std::string out = "ParseError { kind: ";
  out += to_string(error.kind);
  out += ", message: ";
  text::append_quoted(out, error.message);
  out += " }";
  return out;
}

std::ostream& operator<<(std::ostream& os, const ParseError& error) { return os << debug_string(error); }

std::string display_string(const ParseError& error) {
  if (is_request(error.kind)) return error.message;
  std::string out = "error: " + error.message;
  if (!error.tip.empty()) out += "\n\n  tip: " + error.tip;
  if (!error.usage.empty()) out += "\n\n" + error.usage;
  out += "\n\nFor more information, try '";
  out += error.help_hint.empty() ? std::string_view("--help") : std::string_view(error.help_hint);
  out += "'.";
  return out;
}

}  // namespace kiv::cmdline
