#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "cmdline/json/document.hpp"
#include "kiv/cmdline/detail/text/utf8.hpp"

namespace kiv::cmdline::json {

std::string pointer_token(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> bytes_from_hex(std::string_view digits) {
  if (digits.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int high = hex_value(digits[i]);
    const int low = hex_value(digits[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

Number read_number(std::string_view text) {
  // -? int (. frac)? ([eE] [+-]? exp)?, as the JSON grammar has it.
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  std::string digits;  // the significant digits, integer and fraction parts together
  std::int64_t exponent = 0;
  std::size_t at = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) digits += text[at];
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      digits += text[at];
      --exponent;
    }
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    const bool down = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    std::int64_t written = 0;
    constexpr std::int64_t cap = 1'000'000'000;  // far beyond any digit count that fits in memory here
    for (; at < text.size(); ++at) written = std::min<std::int64_t>(written * 10 + (text[at] - '0'), cap);
    exponent += down ? -written : written;
  }
  // digits * 10^exponent, with no zeros at either end of the digits.
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return {NumberKind::Whole, 0};  // zero, -0 and 0.0e5 among them
  digits.erase(0, first);
  const std::size_t last = digits.find_last_not_of('0');
  exponent += static_cast<std::int64_t>(digits.size() - last - 1);
  digits.erase(last + 1);
  if (exponent < 0) return {NumberKind::Fractional, 0};
  if (negative) return {NumberKind::Negative, 0};
  if (exponent > 20 || digits.size() + static_cast<std::size_t>(exponent) > 20) return {NumberKind::TooLarge, 0};
  digits.append(static_cast<std::size_t>(exponent), '0');
  std::uint64_t value = 0;
  for (const char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return {NumberKind::TooLarge, 0};
    value = value * 10 + digit;
  }
  return {NumberKind::Whole, value};
}

std::string_view Document::number_text(std::string_view pointer) const {
  for (const auto& [where, text] : numbers) {
    if (where == pointer) return text;
  }
  return {};
}

namespace {

// The offset of the first byte that is not part of valid UTF-8, or npos.
std::size_t first_invalid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const detail::text::Decoded d = detail::text::decode_utf8(bytes, i);
    if (!d.valid) return i;
    i += d.size;
  }
  return std::string_view::npos;
}

// A backslash escape in a string's text: how many bytes it spans (a
// surrogate pair's two escapes together), and whether it is the escape of a
// surrogate that no other half completes, which no text can hold.
struct Escape {
  std::size_t size = 2;
  bool unpaired = false;
};

// The UTF-16 code unit of the \uXXXX escape at `at`, or -1.
int code_unit_at(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int unit = 0;
  for (std::size_t k = at + 2; k < at + 6; ++k) {
    const int digit = hex_value(text[k]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// The escape at `at`, where text holds a backslash inside a string. An escape
// cut short by the end of the text is taken for what it is so far.
Escape escape_at(std::string_view text, std::size_t at) {
  const int unit = code_unit_at(text, at);
  if (unit < 0) return {std::min<std::size_t>(2, text.size() - at), false};
  if (unit >= 0xDC00 && unit <= 0xDFFF) return {6, true};
  if (unit < 0xD800 || unit > 0xDBFF) return {6, false};
  const int next = code_unit_at(text, at + 6);
  if (next >= 0xDC00 && next <= 0xDFFF) return {12, false};
  return {6, true};
}

// Whether the text of a string token, as far as it was read, holds a \u
// escape of a surrogate that is not part of a pair (or whose pair was cut
// short by the failure): the reason the JSON reader refused it.
bool has_unpaired_surrogate_escape(std::string_view token) {
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] != '\\') continue;
    const Escape escape = escape_at(token, i);
    if (escape.unpaired) return true;
    i += escape.size - 1;
  }
  return false;
}

// Where the text of the string that holds byte `at` begins (past its
// opening quote), or npos when that byte stands outside any string.
std::size_t string_start(std::string_view text, std::size_t at) {
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < at && i < text.size(); ++i) {
    if (start == std::string_view::npos) {
      if (text[i] == '"') start = i + 1;
    } else if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      start = std::string_view::npos;
    }
  }
  return start;
}

// Builds the tree from nlohmann/json's SAX events, keeping track of the
// pointer of the place being read so that every failure can name it.
class Builder {
 public:
  Builder(std::string_view text, std::size_t value_depth) : text_(text), value_depth_(value_depth) {}

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(std::int64_t value) {
    // Only negative numbers come as signed integers (and -0, which is zero).
    if (value == 0) return put(std::uint64_t{0});
    return put_inexact(static_cast<double>(value), std::to_string(value));
  }
  bool number_unsigned(std::uint64_t value) { return put(value); }
  bool number_float(double value, const std::string& text) {
    const Number number = read_number(text);
    if (number.kind == NumberKind::Whole) return put(number.value);
    return put_inexact(value, text);
  }
  bool string(std::string& value) { return put(std::move(value)); }
  bool binary(Json::binary_t& value) { return put(std::move(value)); }
  bool start_object(std::size_t /*size*/) { return open(Json::object()); }
  bool start_array(std::size_t /*size*/) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& name) {
    Frame& frame = frames_.back();
    if (!frame.names.insert(name).second) {
      failure_ =
          (Message("the member ").place(pointer() + '/' + pointer_token(name)) += " cannot be given more than once")
              .failure(ParseErrorKind::ConflictingArguments);
      return false;
    }
    frame.key = std::move(name);
    frame.has_key = true;
    return true;
  }

  bool parse_error(std::size_t position, const std::string& last_token, const nlohmann::detail::exception& error) {
    Message message("");
    const std::size_t invalid = first_invalid_utf8(text_);
    if (invalid != std::string_view::npos && invalid < position) {
      // Counted within the string that holds it: a value, which the pointer
      // names, or a member's name, whose object it names.
      (message += "invalid UTF-8 was detected at ").place(pointer());
      if (const std::size_t start = string_start(text_, invalid); start != std::string_view::npos) {
        message += " (byte " + std::to_string(invalid - start) + " of the string)";
      } else {
        message += " (byte " + std::to_string(invalid) + ")";
      }
      failure_ = message.failure(ParseErrorKind::InvalidEncoding);
    } else if (last_token.starts_with('"') && has_unpaired_surrogate_escape(last_token)) {
      (message += "an unpaired UTF-16 surrogate was detected at ").place(pointer());
      failure_ = message.failure(ParseErrorKind::InvalidEncoding);
    } else if (error.id == 406) {
      // A number beyond what a double holds (1e400): valid JSON, out of range.
      ((message += "invalid value at ").place(pointer()) += ": ").echo(last_token, last_token.size()) +=
          " is out of range";
      failure_ = message.failure(ParseErrorKind::BadValue);
    } else {
      // nlohmann/json's own account, less its "[json.exception.parse_error.101] " tag;
      // of the token it last read, only the end, where the fault is.
      std::string_view detail = error.what();
      if (const std::size_t tag = detail.find("] "); detail.starts_with('[') && tag != std::string_view::npos) {
        detail.remove_prefix(tag + 2);
      }
      constexpr std::string_view last_read = "; last read: '";
      const std::size_t read_at = detail.find(last_read);
      const std::size_t token_at = read_at + last_read.size();
      (message += "invalid JSON at ").place(pointer()) += ": ";
      if (read_at == std::string_view::npos || detail.substr(token_at, last_token.size()) != last_token) {
        message.readable(detail);
      } else {
        message.readable(detail.substr(0, token_at)).echo(last_token, last_token.size());
        message.readable(detail.substr(token_at + last_token.size()));
      }
      failure_ = message.failure(ParseErrorKind::OtherFailure);
    }
    return false;
  }

  Reading result() && { return {std::move(document_), std::move(failure_)}; }

 private:
  struct Frame {
    Json* container;
    std::string key{};  // in an object: the member being read
    bool has_key = false;
    // In an object: the members read so far. A tree, not a hash table: no
    // choice of names makes looking them up slower than a logarithm.
    std::set<std::string, std::less<>> names{};
    std::size_t index = 0;  // in an array: the element being read
  };

  // The pointer of the place being read: the member or element under way.
  [[nodiscard]] std::string pointer() const {
    std::string out;
    for (const Frame& frame : frames_) {
      if (frame.container->is_array()) {
        (out += '/') += std::to_string(frame.index);
      } else if (frame.has_key) {
        (out += '/') += pointer_token(frame.key);
      }
    }
    return out;
  }

  // Places a value where the reading is, and gives its place in the tree.
  Json* place_value(Json&& value) {
    if (frames_.empty()) {
      document_.root = std::move(value);
      return &document_.root;
    }
    Frame& frame = frames_.back();
    if (frame.container->is_array()) {
      frame.container->push_back(std::move(value));
      return &frame.container->back();
    }
    // Appended as it comes: key() has already refused a name given twice, so
    // the map's own insertion, which looks for the name first, is not needed.
    Json::object_t& members = frame.container->get_ref<Json::object_t&>();
    members.emplace_back(frame.key, std::move(value));
    return &members.back().second;
  }

  // Moves the reading past a finished value.
  void advance() {
    if (frames_.empty()) return;
    Frame& frame = frames_.back();
    if (frame.container->is_array()) {
      ++frame.index;
    } else {
      frame.has_key = false;
    }
  }

  bool put(Json&& value) {
    place_value(std::move(value));
    advance();
    return true;
  }

  // Only where a call's argument values stand, a member of an object
  // value_depth_ objects deep ("/arguments/timeout") or an item of an array
  // that stands there ("/arguments/nice/0"), is a number's text kept: the
  // pointers kept then add up to no more than the text read, however many
  // numbers stand under one long name elsewhere.
  bool put_inexact(double value, std::string text) {
    const auto objects = [&](std::size_t count) {
      return std::all_of(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(count), [](const auto& f) {
        return f.container->is_object();
      });
    };
    const bool member = frames_.size() == value_depth_ && objects(value_depth_);
    const bool item =
        frames_.size() == value_depth_ + 1 && objects(value_depth_) && frames_.back().container->is_array();
    if (member || item) document_.numbers.emplace_back(pointer(), std::move(text));
    return put(value);
  }

  bool open(Json&& container) {
    if (frames_.size() >= max_nesting) {
      Message message("invalid JSON at ");
      message.place(pointer()) += ": nested deeper than " + std::to_string(max_nesting) + " levels";
      failure_ = message.failure(ParseErrorKind::OtherFailure);
      return false;
    }
    Json* placed = place_value(std::move(container));
    frames_.push_back({placed});
    return true;
  }

  bool close() {
    frames_.pop_back();
    advance();
    return true;
  }

  std::string_view text_;
  std::size_t value_depth_;
  Document document_;
  std::vector<Frame> frames_;
  std::optional<ParseError> failure_;
};

}  // namespace

std::string mend_encoding(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      const detail::text::Decoded d = detail::text::decode_utf8(text, i);
      out += d.valid ? text.substr(i, d.size) : "\xEF\xBF\xBD";
      i += d.size;
    } else if (in_string && c == '\\') {
      const Escape escape = escape_at(text, i);
      out += escape.unpaired ? "\\ufffd" : text.substr(i, escape.size);
      i += escape.size;
    } else {
      in_string = c == '"' ? !in_string : in_string;
      out += c;
      ++i;
    }
  }
  return out;
}

Reading read_document(std::string_view text, std::size_t value_depth) {
  Builder builder(text, value_depth);
  const bool read = Json::sax_parse(text.begin(), text.end(), &builder);
  Reading reading = std::move(builder).result();
  // The reader takes a NUL byte for the end of the input. Anywhere inside the
  // value it is a failure; after it, it would hide what follows.
  if (const std::size_t nul = text.find('\0'); read && nul != std::string_view::npos) {
    reading.failure =
        (Message("invalid JSON at ").place("") += ": a NUL byte after the value (byte " + std::to_string(nul) + ")")
            .failure(ParseErrorKind::OtherFailure);
  }
  return reading;
}

}  // namespace kiv::cmdline::json
