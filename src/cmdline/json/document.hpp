// A JSON text read into a tree (nlohmann/json), with what typed reading needs
// besides: the exact text of the numbers that are not whole numbers from 0 to
// 2^64 - 1, and failures that name the JSON pointer at fault.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdline/engine/message.hpp"
#include "kiv/cmdline/parse_error.hpp"

namespace kiv::cmdline::json {

// Objects keep their members in the order written.
using Json = nlohmann::ordered_json;

// The one way JSON is written: UTF-8 that holds no character a terminal acts
// on or a reader of lines might take for a line's end. Every character that
// is not printable (C0 and C1 controls, DEL, U+2028, U+2029, the invisible
// format characters) is written as a \u escape, so that the text decodes to
// exactly what it encodes; a byte that is not UTF-8 becomes U+FFFD. Indented
// by `indent` spaces a level, or on one line when it is negative.
std::string write(const Json& value, int indent = -1);

// Containers deeper than this are refused.
inline constexpr std::size_t max_nesting = 64;

// A reference token of a JSON pointer (RFC 6901): "~" as "~0", "/" as "~1".
std::string pointer_token(std::string_view name);

// Failures are built with the engine's own message builder.
using cmdline::Message;

// The value of a hex digit (either case), or -1.
int hex_value(char c);

// The bytes that hex digits spell, two to a byte (either case), or none when
// the text is not that.
std::optional<std::string> bytes_from_hex(std::string_view digits);

// A JSON number read exactly from its text: whole numbers from 0 to 2^64 - 1
// (1.5e1 and -0 among them) have their value.
enum class NumberKind : std::uint8_t { Whole, Negative, Fractional, TooLarge };
struct Number {
  NumberKind kind = NumberKind::Whole;
  std::uint64_t value = 0;
};
Number read_number(std::string_view text);

struct Document {
  Json root;
  // The text of each number that is not a whole number from 0 to 2^64 - 1 and
  // stands as a member of an object so many objects deep (read_document's
  // value_depth; by default where a call's argument values stand:
  // "/arguments/timeout"), or as an item of an array that stands there
  // ("/arguments/nice/0"), by its pointer; in the tree
  // it is a floating-point number. Whole numbers in that range are unsigned
  // integers in the tree, however they were written.
  std::vector<std::pair<std::string, std::string>> numbers;

  [[nodiscard]] std::string_view number_text(std::string_view pointer) const;
};

// The document that `text` holds, or the failure: bytes that are not UTF-8 or
// an unpaired surrogate escape (InvalidEncoding), a member named twice in one
// object (ConflictingArguments), a number too large for a double (BadValue),
// malformed JSON or nesting deeper than max_nesting (OtherFailure). Messages
// name the pointer of the place being read. After a failure the document holds
// what was read before it. Throws only std::bad_alloc.
struct Reading {
  Document document;
  std::optional<ParseError> failure;
};
// The text with each byte that is not UTF-8 and each escape of an unpaired
// surrogate written as U+FFFD: the same JSON in every other way, so that the
// rest of a message can be read when one of its values cannot.
std::string mend_encoding(std::string_view text);

// The text of numbers is kept where they stand as members of an object
// `value_depth` objects deep (2: "/arguments/timeout"), and as items of an
// array that stands there.
Reading read_document(std::string_view text, std::size_t value_depth = 2);

}  // namespace kiv::cmdline::json
