#include "cmdline/json/call.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <system_error>
#include <utility>

#include "cmdline/engine/suggest.hpp"
#include "kiv/cmdline/detail/convert.hpp"
#include "kiv/cmdline/detail/path_bytes.hpp"
#include "kiv/cmdline/detail/text/escape.hpp"
#include "kiv/cmdline/detail/text/utf8.hpp"
#include "kiv/cmdline/display.hpp"
#include "kiv/cmdline/matcher.hpp"

namespace kiv::cmdline::json {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// The phrases carry their article because wrong_type puts them straight after "found". All three
// number representations share one phrase, so the message does not show how the parser stored the
// number.
std::string_view type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    case Json::value_t::binary:
    case Json::value_t::discarded: break;
  }
  return "a value";
}

// A word of the command line cannot hold NUL: a string that does is no
// value for a call that is to run.
std::optional<ParseError> refuse_nul(const std::string& pointer, std::string_view text) {
  if (text.find('\0') == std::string_view::npos) return std::nullopt;
  Message message("invalid value at ");
  message.place(pointer) += ": a NUL character cannot be given to a program";
  return message.failure(ParseErrorKind::BadValue);
}

// "invalid value at '/arguments/x': REASON; expected EXPECTED".
ParseError refused_value(const std::string& pointer, std::string_view reason, std::string_view expected) {
  Message message("invalid value at ");
  (((message.place(pointer) += ": ") += reason) += "; expected ") += expected;
  return message.failure(ParseErrorKind::BadValue);
}

// An integer in `bounds`, as the tree holds it (document.hpp): whole numbers
// from 0 to 2^64 - 1 as such, any other by its text. Gives its word.
std::optional<ParseError> read_integer(const Document& document,
                                       const Json& value,
                                       const std::string& pointer,
                                       IntegerBounds bounds,
                                       std::string_view expected,
                                       std::string& word) {
  if (!value.is_number()) return wrong_type(pointer, expected, value);
  std::string reason;
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (bounds.max_below_zero != 0 || number > bounds.max) {
      reason = std::to_string(number) + " is too large";
    } else if (bounds.min > 0 && number < static_cast<std::uint64_t>(bounds.min)) {
      reason = std::to_string(number) + " is too small";
    } else {
      word = std::to_string(number);
      return std::nullopt;
    }
    return refused_value(pointer, reason, expected);
  }
  std::string text(document.number_text(pointer));
  if (text.empty()) text = value.dump();  // kept for every value a call holds; this for safety
  const bool negative = text.starts_with('-');
  if (bounds.min >= 0) {
    // No negative number is taken: the number as read whole says why.
    switch (json::read_number(text).kind) {
      case NumberKind::Negative: reason = " is negative"; break;
      case NumberKind::Fractional: reason = " is not a whole number"; break;
      case NumberKind::Whole:
      case NumberKind::TooLarge: reason = " is too large"; break;
    }
    return refused_value(pointer, text + reason, expected);
  }
  const Number number = json::read_number(negative ? std::string_view(text).substr(1) : std::string_view(text));
  switch (number.kind) {
    case NumberKind::Fractional: reason = " is not a whole number"; break;
    case NumberKind::TooLarge: reason = negative ? " is too small" : " is too large"; break;
    case NumberKind::Negative: reason = " is not a number"; break;
    case NumberKind::Whole:
      if (negative && (number.value > (std::uint64_t{1} << 63) ||
                       static_cast<std::int64_t>(std::uint64_t{0} - number.value) < bounds.min)) {
        reason = " is too small";
      } else if (!negative || !bounds.takes_negative(static_cast<std::int64_t>(std::uint64_t{0} - number.value))) {
        // Not kept as a whole number by the reader, which takes every one it
        // can; or above a largest value that is below zero too.
        reason = " is too large";
      } else {
        word = '-' + std::to_string(number.value);
        return std::nullopt;
      }
      break;
  }
  return refused_value(pointer, text + reason, expected);
}

// A finite number within the argument's bounds; its word the shortest text
// that reads back as it.
std::optional<ParseError> read_real(const Document& document,
                                    const Json& value,
                                    const std::string& pointer,
                                    const ArgDesc& arg,
                                    std::string_view expected,
                                    std::string& word) {
  if (!value.is_number()) return wrong_type(pointer, expected, value);
  const double number =
      value.is_number_unsigned() ? static_cast<double>(value.get<std::uint64_t>()) : value.get<double>();
  const bool low = arg.low_open ? number <= arg.low : number < arg.low;
  const bool high = arg.high_open ? number >= arg.high : number > arg.high;
  if (!low && !high) {
    word = cmdline::number_text(number);
    return std::nullopt;
  }
  std::string text(document.number_text(pointer));
  if (text.empty()) text = cmdline::number_text(number);
  return refused_value(pointer, text + (low ? " is too small" : " is too large"), expected);
}

// The number of code points in UTF-8 text, as the parser counts them.
std::size_t code_points(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The bytes of a path word spelled in hex, or the failure.
std::optional<ParseError> read_hex_path(const std::string& pointer, const Json& object, std::string& bytes) {
  constexpr std::string_view expected = "a non-empty path: a string, or an object {\"bytes_hex\": HEX}";
  const auto hex = object.find("bytes_hex");
  // The object must hold "bytes_hex" and nothing else; a second member makes the whole object the
  // wrong type instead of being ignored.
  if (object.size() != 1 || hex == object.end()) return wrong_type(pointer, expected, object);
  const std::string hex_pointer = pointer + "/bytes_hex";
  if (!hex->is_string()) return wrong_type(hex_pointer, "a string of hex digits, two to a byte", *hex);
  const std::string& digits = hex->get_ref<const std::string&>();
  // Empty hex spells an empty path, so it is reported as a missing value, as read_path does for an
  // empty string, and not as malformed hex.
  if (digits.empty()) {
    return (Message("a value is required at ").place(hex_pointer) += " but none was supplied")
        .failure(ParseErrorKind::MissingValue);
  }
  std::optional<std::string> spelt = bytes_from_hex(digits);
  if (!spelt) {
    return (Message("invalid value at ").place(hex_pointer) +=
            ": expected hex digits, two to a byte (an even number of 0-9, a-f, A-F)")
        .failure(ParseErrorKind::BadValue);
  }
  bytes = std::move(*spelt);
#if defined(_WIN32)
  // A Windows path's word is WTF-8: UTF-8 and encoded unpaired surrogates only.
  for (std::size_t i = 0; i < bytes.size();) {
    // An encoded surrogate is not valid UTF-8, so it has to be recognised before the decoder sees
    // it. Its encoding takes three bytes.
    if (detail::text::is_encoded_surrogate(bytes, i)) {
      i += 3;
      continue;
    }
    const detail::text::Decoded d = detail::text::decode_utf8(bytes, i);
    if (!d.valid) {
      // The offset counts decoded bytes, not hex digits: byte 2 of the path is spelled by the
      // digits at 4 and 5.
      return (Message("invalid WTF-8 was detected at ").place(hex_pointer) +=
              " (byte " + std::to_string(i) + " of the path)")
          .failure(ParseErrorKind::InvalidEncoding);
    }
    i += d.size;
  }
#endif
  return std::nullopt;
}

// A number as the command line writes it.
std::string decimal(std::uint64_t number) {
  // Twenty digits hold the largest 64-bit value, 18446744073709551615, so to_chars cannot run out
  // of room. It writes no terminator, which is why the string is built from the two ends.
  char digits[20];
  return {digits, std::to_chars(digits, digits + sizeof digits, number).ptr};
}

// What a member gave: whether it counts as given (a flag that is on, a value
// that is not null, a list that is not empty, a count above 0), the words it
// stands for (a counted flag's: one for each time it is given).
struct Value {
  // Not the same as having words: a flag that is on is given without any word, while a flag set to
  // false, a null and an empty list leave this false and so count as left out in the conflict
  // check.
  bool given = false;
  std::vector<std::string> words;
};

std::optional<ParseError> read_path(const Json& value, const std::string& pointer, bool null, std::string& word) {
  std::string bytes;
  if (value.is_string()) {
    bytes = value.get<std::string>();
  } else if (value.is_object()) {
    if (auto failure = read_hex_path(pointer, value, bytes)) return failure;
  } else {
    return wrong_type(pointer,
                      null ? "a path: a string, an object {\"bytes_hex\": HEX}, or null"
                           : "a path: a string or an object {\"bytes_hex\": HEX}",
                      value);
  }
  if (bytes.empty()) {
    // As on the command line, where an empty word names no path.
    return (Message("a value is required at ").place(pointer) += " but none was supplied")
        .failure(ParseErrorKind::MissingValue);
  }
  if (auto refused = refuse_nul(value.is_object() ? pointer + "/bytes_hex" : pointer, bytes)) return refused;
  word = std::move(bytes);
  return std::nullopt;
}

// Text as the parser takes it: one of the choices when there are any, of the
// length asked.
std::optional<ParseError> read_text(
    const Json& value, const std::string& pointer, bool null, const ArgDesc& arg, std::string& word) {
  if (!value.is_string()) return wrong_type(pointer, null ? "a string or null" : "a string", value);
  const auto& text = value.get_ref<const std::string&>();
  if (auto refused = refuse_nul(pointer, text)) return refused;
  const std::string expected = cmdline::expected_value(arg);
  std::string shown = "'";
  detail::text::append_readable_clipped(shown, text);
  shown += '\'';
  if (arg.value_type != nullptr && !arg.value_type->takes(text)) {
    return refused_value(pointer, shown + " is not of that form", expected);
  }
  if (!arg.choices.empty() && std::find(arg.choices.begin(), arg.choices.end(), text) == arg.choices.end()) {
    ParseError error = refused_value(pointer, shown + " is not one of them", expected);
    if (const auto near = closest(text, arg.choices)) {
      error.suggestion = *near;
      error.tip = "a similar value exists: '" + error.suggestion + "'";
    }
    return error;
  }
  if (const std::size_t length = json::code_points(text); length < arg.min_length || length > arg.max_length) {
    return refused_value(pointer, shown + (length < arg.min_length ? " is too short" : " is too long"), expected);
  }
  word = text;
  return std::nullopt;
}

// One value of `arg` (at `pointer`), not null: its word, or the failure
// (unbound to a command). A string that holds NUL is taken for none, since
// no command-line word can hold it. The argument's own check runs on the
// word last, as the parser runs it.
std::optional<ParseError> read_one(const Document& document,
                                   const Json& value,
                                   const std::string& pointer,
                                   const ArgDesc& arg,
                                   bool null,
                                   std::string& word) {
  std::optional<ParseError> failure;
  switch (arg.kind) {
    case ValueKind::Flag:
    case ValueKind::Count: return std::nullopt;  // read by read_value
    case ValueKind::U64:
    case ValueKind::U32:
    case ValueKind::I64: {
      std::string expected(cmdline::expected_value(arg));  // as the command line words it
      if (null) expected += " or null";
      failure = read_integer(document, value, pointer, integer_bounds(arg), expected, word);
      break;
    }
    case ValueKind::F64: {
      std::string expected(cmdline::expected_value(arg));
      if (null) expected += " or null";
      failure = read_real(document, value, pointer, arg, expected, word);
      break;
    }
    case ValueKind::Path: failure = read_path(value, pointer, null, word); break;
    case ValueKind::Text: failure = read_text(value, pointer, null, arg, word); break;
  }
  if (failure) return failure;
  if (arg.check != nullptr) {
    if (const std::string refusal = arg.check(word); !refusal.empty()) {
      Message message("invalid value at ");
      (message.place(pointer) += ": ") += refusal;
      return message.failure(ParseErrorKind::BadValue);
    }
  }
  return std::nullopt;
}

// The member `value` of `arg` (at `pointer`), or the failure (unbound to a
// command). A null is taken only for an optional value.
std::optional<ParseError> read_value(
    const Document& document, const Json& value, const std::string& pointer, const ArgDesc& arg, Value& out) {
  const bool null = nullable(arg);
  if (null && value.is_null()) return std::nullopt;
  if (arg.list) {
    // A list of positionals, or an option given once for each of its values.
    if (!value.is_array()) {
      return wrong_type(pointer, arg.kind == ValueKind::Text ? "an array of strings" : "an array", value);
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
      std::string word;
      if (auto failure = read_one(document, value[i], pointer + '/' + std::to_string(i), arg, false, word)) {
        return failure;
      }
      out.words.push_back(std::move(word));
    }
    out.given = !out.words.empty();
    return std::nullopt;
  }
  switch (arg.kind) {
    case ValueKind::Flag:
      if (!value.is_boolean()) return wrong_type(pointer, "a boolean", value);
      out.given = value.get<bool>();
      // false, said where a variable could say true: its negation says it.
      if (!out.given && !arg.negation.empty() && !arg.env.empty()) out.words = {"--" + std::string(arg.negation)};
      return std::nullopt;
    case ValueKind::Count: {
      // The times it is given.
      const std::uint64_t most = most_counted(arg);
      const std::string expected = "a whole number from 0 to " + std::to_string(most);
      std::string word;
      if (auto failure = read_integer(document, value, pointer, {0, most}, expected, word)) return failure;
      const std::uint64_t times = detail::to_u64(word).value;
      out.words.assign(times, "--" + std::string(arg.long_name));
      out.given = times > 0;
      return std::nullopt;
    }
    case ValueKind::Text:
    case ValueKind::Path:
    case ValueKind::U64:
    case ValueKind::U32:
    case ValueKind::I64:
    case ValueKind::F64: break;
  }
  std::string word;
  if (auto failure = read_one(document, value, pointer, arg, null, word)) return failure;
  out.words.push_back(std::move(word));
  out.given = true;
  return std::nullopt;
}

// The words of a default, as the parser reads it: a number as it is written
// back ("020" is 20).
std::string default_word(const ArgDesc& arg) {
  const std::string_view value = arg.default_word();
  switch (arg.kind) {
    case ValueKind::U64: return decimal(detail::to_u64(value).value);
    case ValueKind::U32: return decimal(static_cast<std::uint64_t>(detail::to_u32(value).value));
    case ValueKind::I64: return std::to_string(static_cast<std::int64_t>(detail::to_i64(value).value));
    case ValueKind::F64:
      if (const std::optional<double> number = detail::to_f64(value)) return cmdline::number_text(*number);
      break;
    case ValueKind::Flag:
    case ValueKind::Text:
    case ValueKind::Path:
    case ValueKind::Count: break;
  }
  return std::string(value);
}

}  // namespace

// The error comes back unbound, since no command is known here; callers pass it through
// CommandReader::bind. A string in place of the path gives "invalid value at /command: expected an
// array of command names, found a string".
ParseError wrong_type(const std::string& pointer, std::string_view expected, const Json& found) {
  Message message("invalid value at ");
  ((((message.place(pointer) += ": expected ") += expected) += ", found ") += type_name(found));
  return message.failure(ParseErrorKind::BadValue);
}

bool nullable(const ArgDesc& arg) {
  return arg.kind != ValueKind::Flag && arg.kind != ValueKind::Count && !arg.list && !arg.required && !arg.has_default;
}

// Valid UTF-8 becomes a plain string; other bytes become the object form that read_hex_path takes
// back. The single byte 0xFF becomes {"bytes_hex": "ff"}.
Json word_json(std::string_view bytes) {
  if (detail::text::is_valid_utf8(bytes)) return std::string(bytes);
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (const char c : bytes) {
    // Plain char may be signed, and a negative value would index outside the digit table. As
    // unsigned, 0xAB gives indexes 10 and 11, hence "ab".
    const auto byte = static_cast<unsigned char>(c);
    (hex += hex_digits[byte >> 4]) += hex_digits[byte & 0xF];
  }
  Json out = Json::object();
  out["bytes_hex"] = std::move(hex);
  return out;
}

namespace {

// `object` with its member `from` named `to`, the members' order kept.
Json renamed(const Json& object, const std::string& from, std::string_view to) {
  Json out = Json::object();
  Json::object_t& members = out.get_ref<Json::object_t&>();
  for (const auto& [name, value] : object.get_ref<const Json::object_t&>()) {
    // Appending to the underlying member sequence puts the renamed member where the old one stood.
    // The values are copied, so the document being read stays as it was.
    members.emplace_back(name == from ? std::string(to) : name, value);
  }
  return out;
}

}  // namespace

// The walk begins at the root, which a call does not name: "command" lists only names below it,
// and so does names_.
CommandReader::CommandReader(const Document& document, const CommandDesc& root, std::string_view program)
    : document_(document), program_(program), root_(&root), command_(&root) {}

// Uses the command and names reached so far, so the same error bound before or after a step()
// belongs to a different command.
ParseError CommandReader::bind(ParseError error) const {
  bind_to_command(error, *command_, program_, names_);
  return error;
}

// Binds the failure and, when a candidate is close to `given`, adds the suggestion and tip. With
// "comand" against "command" the distance is 1 and 7 / 3 = 2 edits are allowed, so "command" is
// suggested. Callers test for an empty suggestion to decide whether a repair can be built.
ParseError CommandReader::fail(ParseErrorKind kind,
                               const Message& message,
                               std::string_view given,
                               std::span<const std::string_view> candidates,
                               std::string_view what) const {
  ParseError error = bind(message.failure(kind));
  if (const auto near = closest(given, candidates)) {
    error.suggestion = *near;
    error.tip = "a similar " + std::string(what) + " exists: '" + error.suggestion + "'";
  }
  return error;
}

std::optional<ParseError> CommandReader::start() {
  const Json& root = document_.root;
  if (!root.is_object()) return bind(wrong_type("", "an object", root));
  static constexpr std::string_view members[] = {"command", "arguments"};
  // Unknown members are looked for before "command" is required. A misspelt "comand" is therefore
  // reported as an unexpected member with a repair, not as a missing "command".
  for (const auto& member : root.items()) {
    const std::string& name = member.key();
    if (std::find(std::begin(members), std::end(members), name) != std::end(members)) continue;
    ParseError error = fail(ParseErrorKind::UnexpectedArgument,
                            Message("unexpected member ").place('/' + pointer_token(name)),
                            name,
                            members,
                            "member");
    if (!error.suggestion.empty()) repaired_ = renamed(root, name, error.suggestion);
    return error;
  }
  const auto path = root.find("command");
  if (path == root.end()) {
    return bind(Message("the following required member was not provided: ")
                    .place("/command")
                    .failure(ParseErrorKind::MissingArgument));
  }
  if (!path->is_array()) return bind(wrong_type("/command", "an array of command names", *path));
  // path_, arguments_ and the entries of members_ point into the document and copy nothing, so the
  // document must outlive their use. Without "arguments", arguments_ stays null and the call
  // simply has no members to check.
  path_ = &*path;
  if (const auto arguments = root.find("arguments"); arguments != root.end()) {
    if (!arguments->is_object()) return bind(wrong_type("/arguments", "an object", *arguments));
    arguments_ = &*arguments;
    for (const auto& [name, value] : arguments_->get_ref<const Json::object_t&>()) members_.emplace(name, &value);
  }
  return std::nullopt;
}

// Takes one name of the path. Success moves command_, depth_ and names_ together, so names_ holds
// the canonical name of each level passed; failure leaves all three alone, and the error is bound
// to the last command that was found. path_ must be set first, by start() or bind_to_path.
std::optional<ParseError> CommandReader::step() {
  const std::string pointer = "/command/" + std::to_string(depth_);
  // The pointer names the place where the next name should stand: after ["live"] it is
  // "/command/1".
  if (depth_ >= path_->size()) {
    return bind((Message("a subcommand is required at ").place(pointer) += " but none was provided")
                    .failure(ParseErrorKind::NoSubcommand));
  }
  const Json& name = (*path_)[depth_];
  if (!name.is_string()) return bind(wrong_type(pointer, "a string", name));
  const std::string& given = name.get_ref<const std::string&>();
  // Canonical names only: a call names commands as the description does.
  const auto sub = std::find_if(command_->subcommands.begin(), command_->subcommands.end(), [&](const CommandDesc& c) {
    return c.name == given;
  });
  if (sub == command_->subcommands.end()) {
    ParseError error = bind((Message("unrecognized subcommand ").quote(given) += " at ")
                                .place(pointer)
                                .failure(ParseErrorKind::UnknownSubcommand));
    if (const CommandDesc* named = find_subcommand(*command_, given)) {
      // An alias, which the command line takes: a call names the command.
      error.suggestion = named->name;
      error.tip = "a call names a command by its name: '" + error.suggestion + "'";
      propose_names(error.suggestion);
    } else {
      propose_path(given, error);
    }
    return error;
  }
  command_ = &*sub;
  ++depth_;
  names_.emplace_back(sub->name);
  return std::nullopt;
}

void CommandReader::propose_path(const std::string& given, ParseError& error) {
  // The command line's own repair, for the same names as words: a name meant
  // elsewhere in the tree, or misspelt where it stands.
  std::vector<std::string_view> words{program_};
  // The words are the program, the names already accepted and the name that failed, without any
  // arguments. For a program "kiv" and a call of ["start"] they are "kiv" and "start".
  words.insert(words.end(), names_.begin(), names_.end());
  words.emplace_back(given);
  MatchResult scratch;
  const std::optional<ParseError> line = match(*root_, words, scratch);
  // The matcher's answer is of use only if it rejects the last word as an unknown subcommand and
  // has a suggestion. Any other failure says nothing about this name, and the error then keeps its
  // plain message without a tip.
  if (!line || line->kind != ParseErrorKind::UnknownSubcommand || line->word != words.size() - 1 ||
      line->suggestion.empty()) {
    return;
  }
  error.tip = line->tip;
  error.suggestion = line->suggestion;
  propose_names(error.suggestion);
}

void CommandReader::propose_value(std::string_view id, std::optional<std::size_t> item, std::string_view value) {
  Json call = document_.root;
  Json& member = call["arguments"][std::string(id)];
  (item ? member[*item] : member) = std::string(value);
  repaired_ = std::move(call);
}

void CommandReader::propose_names(std::string_view suggestion) {
  // The path with the suggestion in place of the name: a whole path ("kiv
  // live start") stands for every name up to this one.
  Json names = Json::array();
  // The program name and a space mark a whole path. "kiv live start" for program "kiv" leaves
  // "live start", split into two names that replace everything up to the failed one; a bare
  // "start" after an accepted "live" gives the same two names by the other branch.
  if (suggestion.starts_with(std::string(program_) + ' ')) {
    std::string_view rest = suggestion.substr(program_.size() + 1);
    for (std::size_t space = rest.find(' '); space != std::string_view::npos; space = rest.find(' ')) {
      names.push_back(std::string(rest.substr(0, space)));
      rest.remove_prefix(space + 1);
    }
    // The last name has no space after it, so the loop leaves it over.
    names.push_back(std::string(rest));
  } else {
    for (const std::string& name : names_) names.push_back(name);
    names.push_back(std::string(suggestion));
  }
  // The names after the failed one are carried over unchecked; read_call reads the whole repaired
  // call again before offering it.
  for (std::size_t i = depth_ + 1; i < path_->size(); ++i) names.push_back((*path_)[i]);
  Json call = document_.root;
  call["command"] = std::move(names);
  repaired_ = std::move(call);
}

// Serves a document whose reading already failed, so start() has not run and path_ is set here. It
// steps down as far as the names fit and drops the error of the step that stops it, leaving the
// original failure bound to the deepest command found.
ParseError CommandReader::bind_to_path(ParseError error) {
  const Json& root = document_.root;
  const auto path = root.find("command");
  if (path != root.end() && path->is_array()) {
    path_ = &*path;
    // The bound on depth_ keeps step() from running past the last name, where it would fail for
    // want of a subcommand.
    while (depth_ < path_->size() && !step()) {
    }
  }
  return bind(std::move(error));
}

// Names can be left over when the walk reached a command that has no subcommands. The next one is
// then unknown, and there are no names at that level to suggest.
std::optional<ParseError> CommandReader::end_of_path() const {
  if (depth_ >= path_->size()) return std::nullopt;
  const Json& name = (*path_)[depth_];
  const std::string pointer = "/command/" + std::to_string(depth_);
  if (!name.is_string()) return bind(wrong_type(pointer, "a string", name));
  return bind((Message("unrecognized subcommand ").quote(name.get_ref<const std::string&>()) += " at ")
                  .place(pointer)
                  .failure(ParseErrorKind::UnknownSubcommand));
}

// Null means the member was left out; a member whose value is JSON null still gives a pointer.
const Json* CommandReader::member(std::string_view id) const {
  const auto found = members_.find(id);
  return found == members_.end() ? nullptr : found->second;
}

std::string CommandReader::pointer_of(std::string_view id) { return "/arguments/" + pointer_token(id); }

std::optional<ParseError> CommandReader::check_members(std::span<const ArgDesc> args) {
  if (arguments_ == nullptr) return std::nullopt;
  for (const auto& member : arguments_->items()) {
    const std::string& name = member.key();
    const bool known = std::any_of(args.begin(), args.end(), [&](const ArgDesc& arg) { return arg.id == name; });
    if (known) continue;
    if (name == "body" && !command().body.empty()) {
      // What the command reads from standard input, taken apart from its words.
      if (!member.value().is_string()) return bind(wrong_type(pointer_of(name), "a string", member.value()));
      continue;
    }
    std::vector<std::string_view> candidates;
    for (const ArgDesc& arg : args) candidates.push_back(arg.id);
    ParseError error = fail(ParseErrorKind::UnexpectedArgument,
                            Message("unexpected member ").place(pointer_of(name)),
                            name,
                            candidates,
                            "member");
    if (!error.suggestion.empty()) {
      Json call = document_.root;
      call["arguments"] = renamed(*arguments_, name, error.suggestion);
      repaired_ = std::move(call);
    }
    return error;
  }
  return std::nullopt;
}

// A conflict needs to be declared by only one of the two arguments: the outer loop visits both, so
// the declaring side is found whichever comes first, and the message names it first.
std::optional<ParseError> CommandReader::check_conflicts(std::span<const ArgDesc> args,
                                                         std::span<const bool> given) const {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!given[i]) continue;
    for (const std::string_view other : args[i].conflicts) {
      for (std::size_t j = 0; j < args.size(); ++j) {
        if (args[j].id == other && given[j]) {
          Message message("the member ");
          (message.place(pointer_of(args[i].id)) += " cannot be used with ").place(pointer_of(args[j].id));
          return bind(message.failure(ParseErrorKind::ConflictingArguments));
        }
      }
    }
  }
  return std::nullopt;
}

std::optional<ParseError> CommandReader::check_needs(std::span<const ArgDesc> args, std::span<const bool> given) const {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!given[i]) continue;
    for (const std::string_view other : args[i].needs) {
      for (std::size_t j = 0; j < args.size(); ++j) {
        if (args[j].id == other && !given[j]) {
          Message message("the member ");
          (message.place(pointer_of(args[i].id)) += " cannot be given without ").place(pointer_of(args[j].id));
          return bind(message.failure(ParseErrorKind::MissingArgument));
        }
      }
    }
  }
  return std::nullopt;
}

std::optional<ParseError> CommandReader::check_groups(std::span<const ArgGroup> groups,
                                                      std::span<const ArgDesc> args,
                                                      std::span<const bool> given,
                                                      bool required) const {
  for (const ArgGroup& group : groups) {
    std::vector<std::size_t> members;  // the members given, in declaration order
    std::vector<std::string> all;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (std::find(group.members.begin(), group.members.end(), args[i].id) == group.members.end()) continue;
      all.push_back(pointer_of(args[i].id));
      if (given[i]) members.push_back(i);
    }
    if (!required && !group.multiple && members.size() > 1) {
      Message message("the member ");
      (message.place(pointer_of(args[members[1]].id)) += " cannot be used with ")
          .place(pointer_of(args[members[0]].id));
      return bind(message.failure(ParseErrorKind::ConflictingArguments));
    }
    if (required && group.required && members.empty() && !all.empty()) {
      Message message("the following required member was not provided: one of ");
      for (std::size_t i = 0; i < all.size(); ++i) (i == 0 ? message : message += ", ").place(all[i]);
      return bind(message.failure(ParseErrorKind::MissingArgument));
    }
  }
  return std::nullopt;
}

// Positionals are told apart by place alone. If the first is empty and the second is given, the
// second's word would stand first and be read as the first's value, so the call is refused.
ParseError CommandReader::place_failure(const ArgDesc& given, const ArgDesc& empty) const {
  Message message("the member ");
  (message.place(pointer_of(given.id)) += " cannot be given without ").place(pointer_of(empty.id)) +=
      ", which stands before it on the command line";
  return bind(message.failure(ParseErrorKind::MissingArgument));
}

// Works on presence, not on `given`: a required flag set to false is there although it is not
// given. All missing members go into one message, so the caller can add them in one go.
std::optional<ParseError> CommandReader::check_missing(std::span<const ArgDesc> args,
                                                       std::span<const bool> present) const {
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!present[i] && args[i].required) missing.push_back(pointer_of(args[i].id));
  }
  if (missing.empty()) return std::nullopt;
  Message message(missing.size() == 1 ? "the following required member was not provided: "
                                      : "the following required members were not provided: ");
  for (std::size_t i = 0; i < missing.size(); ++i) (i == 0 ? message : message += ", ").place(missing[i]);
  return bind(message.failure(ParseErrorKind::MissingArgument));
}

namespace {

// A value of a list as a call holds it, from the word the parser took.
Json list_item(ValueKind kind, std::string_view word) {
  switch (kind) {
    case ValueKind::U64:
    case ValueKind::Count: return detail::to_u64(word).value;
    case ValueKind::U32: return detail::to_u32(word).value;
    case ValueKind::I64: return static_cast<std::int64_t>(detail::to_i64(word).value);
    case ValueKind::F64: return detail::to_f64(word).value_or(0.0);
    case ValueKind::Path: return word_json(word);
    case ValueKind::Flag:
    case ValueKind::Text: break;
  }
  return std::string(word);
}

// Whether the process's environment gives ARG a value, as the parser reads it.
bool from_environment(const ArgDesc& arg) {
  if (arg.env.empty()) return false;
  const std::optional<std::string_view> value = process_environment().get(arg.env);
  return value && detail::variable_gives(arg.kind, *value);
}

// Reads the "arguments" of the commands on the call's path (`args`, each of
// the command at `level_of` its index, the root 0) into the words that stand
// for them: each command's options after its name (`options`, a list per
// level), the positionals (of the last command) after all of them. Members in
// declaration order, then conflicts (two members of a group that allows one
// among them), members given without one they need, then missing members and
// groups of which none is given. `groups` are those of every command on the path.
// `separated_at`: where the words of a list given only after "--" begin.
std::optional<ParseError> read_arguments(CommandReader& reader,
                                         std::span<const ArgDesc> args,
                                         std::span<const ArgGroup> groups,
                                         std::span<const std::size_t> level_of,
                                         std::vector<std::vector<std::string>>& options,
                                         std::vector<std::string>& positionals,
                                         std::size_t& separated_at) {
  if (auto failure = reader.check_members(args)) return failure;
  std::vector<Value> values(args.size());
  // Flags per argument as arrays (a std::vector<bool> gives no span).
  const auto flags = [&] { return std::make_unique<bool[]>(args.size() + 1); };
  const std::unique_ptr<bool[]> given = flags();
  const std::unique_ptr<bool[]> is_present = flags();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const Json* member = reader.member(args[i].id);
    if (member == nullptr) continue;
    const std::string pointer = CommandReader::pointer_of(args[i].id);
    if (auto failure = read_value(reader.document(), *member, pointer, args[i], values[i])) {
      if (!failure->suggestion.empty()) {
        // The member's value, or an item of it (its pointer "/arguments/ID/N").
        const std::string where = failure->pointer.value_or(pointer);
        std::optional<std::size_t> item;
        if (std::size_t n = 0;
            where.size() > pointer.size() + 1 &&
            std::from_chars(where.data() + pointer.size() + 1, where.data() + where.size(), n).ec == std::errc{}) {
          item = n;
        }
        reader.propose_value(args[i].id, item, failure->suggestion);
      }
      return reader.bind(std::move(*failure));
    }
    given[i] = values[i].given;
    // An empty list gives no word: a list that is required is missing then.
    is_present[i] = !(args[i].list && args[i].required) || given[i];
  }
  const std::span<const bool> given_args(given.get(), args.size());
  if (auto conflict = reader.check_conflicts(args, given_args)) return conflict;
  if (auto conflict = reader.check_groups(groups, args, given_args, false)) return conflict;
  if (auto unmet = reader.check_needs(args, given_args)) return unmet;
  // Positionals stand by their place. One left out is written as its default
  // only where no earlier place is empty (a later word would take it) and
  // the default goes with what is given; one given after an empty place
  // cannot be written at all.
  std::vector<bool> defaulted(args.size());
  const std::unique_ptr<bool[]> written = flags();  // given, or its default written: no two that conflict
  for (std::size_t i = 0; i < args.size(); ++i) written[i] = given[i];
  const ArgDesc* gap = nullptr;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool stands =
        args[i].has_default && default_goes(args, groups, i, std::span<const bool>(written.get(), args.size()));
    if (!args[i].positional()) {
      defaulted[i] = !given[i] && stands;
    } else if (given[i]) {
      if (gap != nullptr) return reader.place_failure(args[i], *gap);
    } else if (gap == nullptr && stands) {
      defaulted[i] = true;
    } else if (gap == nullptr) {
      gap = &args[i];
    }
    // A default left to a variable is not written (below): it is not there
    // for the defaults after it that need it.
    written[i] = written[i] || (defaulted[i] && args[i].env.empty());
  }
  // What the call leaves out, a variable may give, as the parser reads it:
  // the argument is missing only when neither does.
  const std::unique_ptr<bool[]> given_or_env = flags();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool negated = args[i].kind == ValueKind::Flag && !values[i].words.empty();
    given_or_env[i] = given[i] || (!negated && from_environment(args[i]));
    is_present[i] = is_present[i] || (!given[i] && given_or_env[i]);
  }
  if (auto missing = reader.check_missing(args, std::span<const bool>(is_present.get(), args.size()))) return missing;
  if (auto missing = reader.check_groups(groups, args, std::span<const bool>(given_or_env.get(), args.size()), true)) {
    return missing;
  }

  for (std::size_t i = 0; i < args.size(); ++i) {
    const ArgDesc& arg = args[i];
    std::vector<std::string>& words = options[level_of[i]];
    if (arg.kind == ValueKind::Flag && !arg.list) {
      if (given[i]) words.push_back("--" + std::string(arg.long_name));
      if (!given[i]) words.insert(words.end(), values[i].words.begin(), values[i].words.end());  // its negation
      continue;
    }
    std::vector<std::string> value = std::move(values[i].words);
    if (!given[i]) {
      value.clear();
      // The default written out where it can be; elsewhere the parser takes it
      // all the same. Not where an environment variable may give the value
      // first, which the parser reads.
      if (defaulted[i] && arg.env.empty()) value.push_back(default_word(arg));
    }
    if (arg.kind == ValueKind::Count) {
      words.insert(words.end(), value.begin(), value.end());  // the option once for each time
    } else if (arg.positional()) {
      if (arg.after_separator && !value.empty()) separated_at = positionals.size();
      positionals.insert(positionals.end(), value.begin(), value.end());
    } else {
      for (const std::string& word : value) words.push_back("--" + std::string(arg.long_name) + '=' + word);
    }
  }
  return std::nullopt;
}

Result<std::vector<std::string>> read_call_once(Reading reading,
                                                const CommandDesc& root,
                                                std::optional<Json>& repaired) {
  CommandReader reader(reading.document, root, root.name);
  if (reading.failure) return reader.bind_to_path(std::move(*reading.failure));
  std::optional<ParseError> failure = reader.start();
  // A call names a command below the root; then down the names given, and on
  // to a subcommand where one is required.
  if (!failure && root.has_subcommands()) failure = reader.step();  // a program of one command: "command": []
  while (!failure && reader.command().has_subcommands() &&
         (reader.names_left() || reader.command().subcommand_required)) {
    failure = reader.step();
  }
  if (!failure) failure = reader.end_of_path();
  std::vector<std::string> words{std::string(root.name)};
  if (!failure) {
    // The commands on the path, the root first, and the arguments of each.
    std::vector<const CommandDesc*> path{&root};
    for (const std::string& name : reader.names()) path.push_back(find_subcommand(*path.back(), name));
    std::vector<ArgDesc> args;
    std::vector<std::size_t> level_of;
    std::vector<ArgGroup> groups;
    for (std::size_t level = 0; level < path.size(); ++level) {
      args.insert(args.end(), path[level]->args.begin(), path[level]->args.end());
      level_of.resize(args.size(), level);
      groups.insert(groups.end(), path[level]->groups.begin(), path[level]->groups.end());
    }
    std::vector<std::vector<std::string>> options(path.size());
    std::vector<std::string> positionals;
    std::size_t separated_at = std::string::npos;
    failure = read_arguments(reader, args, groups, level_of, options, positionals, separated_at);
    if (!failure) {
      for (std::size_t level = 0; level < path.size(); ++level) {
        if (level > 0) words.push_back(reader.names()[level - 1]);
        words.insert(words.end(), options[level].begin(), options[level].end());
      }
      detail::append_positionals(words, positionals, separated_at);
    }
  }
  if (!failure) return words;
  repaired = std::move(reader.repaired());
  return std::move(*failure);
}

}  // namespace

Result<std::vector<std::string>> read_call(Reading reading, const CommandDesc& root) {
  std::optional<Json> repaired;
  Result<std::vector<std::string>> result = read_call_once(std::move(reading), root, repaired);
  if (!result && repaired) {
    std::string call = write(*repaired);
    std::optional<Json> again;
    if (read_call_once(read_document(call), root, again)) result.error().corrected_call = std::move(call);
  }
  return result;
}

Result<std::vector<std::string>> read_call(std::string_view text, const CommandDesc& root) {
  return read_call(read_document(text), root);
}

Json call_of(const CommandDesc& root, MatchResult& match) {
  Json names = Json::array();
  CommandMatch* level = &match.root();
  while (const auto selected = level->subcommand()) {
    names.push_back(std::string(selected->name));
    level = selected->match;
  }
  Json arguments = Json::object();
  // The arguments of every command on the path, the root's first, less the
  // defaults that would not go with what is written.
  std::vector<MatchedArg> values;
  const CommandDesc* command = &root;
  for (CommandMatch* at = &match.root();;) {
    const auto args = at->args();
    const std::unique_ptr<bool[]> written = std::make_unique<bool[]>(args.size() + 1);
    for (std::size_t i = 0; i < args.size(); ++i) {
      const MatchedArg& value = args[i];
      written[i] = value.present && !value.defaulted && (value.kind != ValueKind::Flag || value.number != 0) &&
                   (value.kind != ValueKind::Count || value.number != 0) && (!value.list || !value.words.empty());
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i].defaulted && command != nullptr && i < command->args.size()) {
        written[i] = default_goes(command->args, command->groups, i, std::span<const bool>(written.get(), args.size()));
        if (!written[i]) continue;
      }
      values.push_back(args[i]);
    }
    const auto selected = at->subcommand();
    if (!selected) break;
    // Below a command that is not the match's (another tree), every value as it is.
    const CommandDesc* sub = nullptr;
    if (command != nullptr)
      for (const CommandDesc& one : command->subcommands) sub = one.name == selected->name ? &one : sub;
    command = sub;
    at = selected->match;
  }
  for (const MatchedArg& value : values) {
    Json& out = arguments[std::string(value.id)];
    if (value.list) {
      out = Json::array();
      for (const std::string_view word : value.words) out.push_back(json::list_item(value.kind, word));
    } else if (value.kind == ValueKind::Flag) {
      out = value.present && value.number != 0;
    } else if (value.kind == ValueKind::Count) {
      out = value.present ? value.number : 0;
    } else if (!value.present) {
      out = nullptr;  // an optional value (the matcher gives the rest a value or fails)
    } else if (value.kind == ValueKind::U64 || value.kind == ValueKind::U32) {
      out = value.number;
    } else if (value.kind == ValueKind::I64) {
      out = static_cast<std::int64_t>(value.number);
    } else if (value.kind == ValueKind::F64) {
      out = value.real;
    } else if (value.kind == ValueKind::Path) {
      out = word_json(value.text);
    } else {
      out = std::string(value.text);
    }
  }
  Json out = Json::object();
  out["command"] = std::move(names);
  out["arguments"] = std::move(arguments);
  return out;
}

}  // namespace kiv::cmdline::json
