/*
 * Renders a ParseError as text in two forms. The debug form holds just the kind's name and the
 * quoted message. The display form styles an error for the user and adds a tip, usage and help
 * hint, while a request's message is returned as it stands.
 */
#include "kiv/cmdline/parse_error.hpp"

#include <array>

#include "kiv/cmdline/detail/text/escape.hpp"
#include "kiv/cmdline/help.hpp"

namespace kiv::cmdline {

std::string_view to_string(ParseErrorKind kind) {
  // Indexed by the enumerator's value, so the order must follow ParseErrorKind; at() throws for a
  // value past the last name.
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
  detail::text::append_quoted(out, error.message);
  out += " }";
  return out;
}

std::string display_string(const ParseError& error, const Styles& styles) {
  if (is_request(error.kind)) return error.message;
  std::string out;
  append_styled(out, styles.error, "error:", styles);
  out += ' ';
  const std::string_view message = error.message;
  const MessageSpan mark = error.mark;
  // The offset is tested first so that the subtraction cannot wrap. With 20 bytes, offset 15 and
  // size 6, 6 exceeds 5 and the message goes out unstyled.
  if (mark.size != 0 && mark.offset <= message.size() && mark.size <= message.size() - mark.offset) {
    out += message.substr(0, mark.offset);
    append_styled(out, styles.invalid, message.substr(mark.offset, mark.size), styles);
    out += message.substr(mark.offset + mark.size);
  } else {
    out += message;
  }
  // Each optional part brings its own leading blank line, so an empty one leaves no gap.
  if (!error.tip.empty()) {
    out += "\n\n  ";
    append_styled(out, styles.valid, "tip:", styles);
    (out += ' ') += error.tip;
  }
  if (!error.usage.empty()) {
    out += "\n\n";
    append_usage(out, error.usage, styles);
  }
  out += "\n\nFor more information, try '";
  append_styled(out,
                styles.literal,
                error.help_hint.empty() ? std::string_view("--help") : std::string_view(error.help_hint),
                styles);
  out += "'.";
  return out;
}

}  // namespace kiv::cmdline
