/*
 * Builds JSON-RPC 2.0 answers and finds the id they carry in the request's raw text, without
 * parsing the whole message. The scanner keeps its state between feeds, so a message may arrive in
 * pieces cut anywhere. It gathers the text of the outermost object's "id", which then becomes a
 * string, a 64-bit integer or, failing both, null. Batch text is split separately, into views that
 * point into the caller's buffer and must not outlive it.
 */
#include "cmdline/mcp/rpc.hpp"

#include <cstdint>
#include <utility>

namespace kiv::cmdline::mcp::rpc {

namespace {

Json envelope(const Json& id) {
  Json out = Json::object();
  out["jsonrpc"] = "2.0";
  out["id"] = id;
  return out;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Tells no order, only which characters a number may hold: 1e1 is gathered whole and then refused
// by id_value.
bool in_number(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// An id's text is not kept past this: no client writes one as long.
constexpr std::size_t max_id_text = 4096;

}  // namespace

Json error(const Json& id, int code, std::string message) {
  Json out = envelope(id);
  out["error"] = {{"code", code}, {"message", std::move(message)}};
  return out;
}

Json result(const Json& id, Json result) {
  Json out = envelope(id);
  out["result"] = std::move(result);
  return out;
}

void IdScanner::feed(std::string_view text) {
  for (const char c : text) step(c);
}

void IdScanner::step(char c) {
  if (in_string_) {
    const bool closing = !escaped_ && c == '"';
    // A backslash that is itself escaped escapes nothing: after two in a row the flag is clear
    // again, so a quote that follows closes the string.
    escaped_ = !escaped_ && c == '\\';
    if (in_string_id_) {
      if (token_.size() < max_id_text) {
        token_ += c;
      } else {
        readable_ = false;
      }
    }
    if (closing) {
      in_string_ = in_name_ = in_string_id_ = false;
    } else if (in_name_ && name_.size() < 3) {
      name_ += c;  // enough to tell "id" from any other name
    }
    return;
  }
  if (in_number_id_) {
    if (in_number(c)) {
      if (token_.size() < max_id_text) token_ += c;
      return;
    }
    // The character that ends the number is not dropped: a comma or brace must still reach the
    // switch, or the name and depth tracking would go wrong.
    in_number_id_ = false;
  }
  if (blank(c)) return;
  if (!started_) {
    started_ = true;
    if (c == '{') {
      depth_ = 1;
      name_next_ = true;
    }
    return;
  }
  // Depth stays 0 when the text opens with anything but a brace, so a batch gives no id; text
  // after the closing brace is ignored too.
  if (depth_ == 0) return;
  const bool top = depth_ == 1;
  const bool id_value = top && id_next_;
  if (id_value) {
    id_next_ = false;
    // A repeated id overwrites the token, so id_text gives nothing unless this count is exactly 1.
    ++ids_;
  }
  switch (c) {
    case '{':
    case '[':
      if (id_value) readable_ = false;  // an object or an array: no id
      ++depth_;
      return;
    case '}':
    case ']': --depth_; return;
    case '"':
      in_string_ = true;
      if (top && name_next_) {
        in_name_ = true;
        name_.clear();
      } else if (id_value) {
        in_string_id_ = true;
        token_ = c;
      }
      return;
    case ':':
      if (top) {
        name_next_ = false;
        id_next_ = name_ == "id";
        name_.clear();
      }
      return;
    case ',':
      if (top) name_next_ = true;
      return;
    default:
      if (!id_value) return;
      if (c == '-' || (c >= '0' && c <= '9')) {
        in_number_id_ = true;
        token_ = c;
      } else {
        readable_ = false;  // true, false or null
      }
  }
}

// The view points into token_, so it holds only until the scanner is fed again or destroyed. A
// token that reached the cap may be cut short and counts as none.
std::string_view IdScanner::id_text() const {
  if (ids_ != 1 || !readable_ || in_string_id_ || token_.size() >= max_id_text) return {};
  return token_;
}

Json IdScanner::id() const { return id_value(id_text()); }

Json id_value(std::string_view text) {
  if (text.empty()) return nullptr;
  if (text.front() == '"') {
    json::Reading reading = json::read_document(text);
    if (reading.failure || !reading.document.root.is_string()) return nullptr;
    return std::move(reading.document.root);
  }
  // An integer, written as its decimal digits (1e1, 1.0 and -0 are not):
  // then the answer's id is the request's, byte for byte.
  const bool negative = text.starts_with('-');
  const std::string_view digits = text.substr(negative ? 1 : 0);
  if (digits.empty() || digits.size() > 20 || (digits.front() == '0' && (digits.size() > 1 || negative))) {
    return nullptr;
  }
  std::uint64_t magnitude = 0;
  for (const char c : digits) {
    // Tested before multiplying, so nothing wraps: at the last digit of 18446744073709551616 the
    // magnitude 1844674407370955161 exceeds the limit 1844674407370955160, while a final 5 would
    // pass.
    if (c < '0' || c > '9' || magnitude > (UINT64_MAX - static_cast<std::uint64_t>(c - '0')) / 10) return nullptr;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (!negative) return magnitude;
  constexpr std::uint64_t lowest = std::uint64_t{1} << 63;  // the magnitude of INT64_MIN
  if (magnitude > lowest) return nullptr;
  // 2^63 does not fit a positive int64_t, so it cannot go through the negation below.
  if (magnitude == lowest) return INT64_MIN;
  return -static_cast<std::int64_t>(magnitude);
}

IdScanner scan_id(std::string_view text) {
  IdScanner scanner;
  scanner.feed(text);
  return scanner;
}

// Gives nullopt for text that is no array or has mismatched brackets, and an empty vector for
// "[]". Elements are split but not parsed: "[x]" yields "x".
std::optional<std::vector<std::string_view>> batch_elements(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && blank(text[at])) ++at;
  if (at == text.size() || text[at] != '[') return std::nullopt;
  std::vector<std::string_view> elements;
  std::string open = "[";  // the brackets open, innermost last
  std::size_t begin = ++at;
  bool in_string = false;
  const auto element = [&](std::size_t end) {
    std::string_view part = text.substr(begin, end - begin);
    while (!part.empty() && blank(part.front())) part.remove_prefix(1);
    while (!part.empty() && blank(part.back())) part.remove_suffix(1);
    elements.push_back(part);
    begin = end + 1;
  };
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (in_string) {
      if (c == '\\') {
        ++at;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      open += c;
    } else if (c == '}' || c == ']') {
      // The stack is never empty here, since the loop ends once the outermost bracket is popped.
      if (open.back() != (c == '}' ? '{' : '[')) return std::nullopt;
      open.pop_back();
      if (open.empty()) break;
    } else if (c == ',' && open.size() == 1) {
      element(at);
    }
  }
  if (!open.empty()) return std::nullopt;
  for (std::size_t rest = at + 1; rest < text.size(); ++rest) {
    if (!blank(text[rest])) return std::nullopt;
  }
  element(at);
  // "[]" holds no element, and "[1,]" or "[,1]" an empty one: JSON refuses both.
  if (elements.size() == 1 && elements.front().empty()) elements.clear();
  for (const std::string_view part : elements) {
    if (part.empty()) return std::nullopt;
  }
  return elements;
}

}  // namespace kiv::cmdline::mcp::rpc
