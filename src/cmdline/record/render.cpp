/*
 * Appends the text form of one field value to a string the caller owns, keeping what is already
 * there. Overload resolution on the value's type picks the form, and the list overloads call the
 * element overloads.
 */
#include "kiv/cmdline/render.hpp"

#include <charconv>

#include "kiv/cmdline/detail/path_bytes.hpp"
#include "kiv/cmdline/detail/text/escape.hpp"

namespace kiv::cmdline {

void append_value(std::string& out, std::string_view text) { detail::text::append_quoted(out, text); }

void append_value(std::string& out, bool flag) { out += flag ? "true" : "false"; }

void append_value(std::string& out, std::uint64_t number) {
  // Twenty digits fit the largest value, 18446744073709551615, so to_chars cannot run out of room.
  // It writes no terminator, hence the append up to `end`.
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
}

// Widening selects the 64-bit overload; passing `number` unchanged would call this function again
// without end.
void append_value(std::string& out, std::uint32_t number) { append_value(out, std::uint64_t{number}); }

void append_value(std::string& out, double number) {
  char digits[32];
  // Without a precision, to_chars gives the shortest text that reads back as the same double: 0.1
  // stays 0.1.
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
}

void append_value(std::string& out, const std::filesystem::path& path) {
  detail::text::append_quoted(out, detail::path_to_bytes(path), detail::path_surrogates);
}

void append_value(std::string& out, const std::vector<std::string>& list) {
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ", ";
    append_value(out, list[i]);
  }
  out += ']';
}

void append_value(std::string& out, const std::vector<std::filesystem::path>& list) {
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ", ";
    append_value(out, list[i]);
  }
  out += ']';
}

}  // namespace kiv::cmdline
