#include "kiv/cmdline/detail/convert.hpp"

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>
#include <string>

namespace kiv::cmdline::detail {

std::optional<double> to_f64(std::string_view word) {
  if (!is_decimal_number(word)) return std::nullopt;
  // from_chars takes no '+' and no leading '.' after a sign of its own.
  std::string text(word.starts_with('+') ? word.substr(1) : word);
  double value = 0;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
#else
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  in >> value;
  if (in.fail() || in.peek() != std::char_traits<char>::eof()) return std::nullopt;
#endif
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace kiv::cmdline::detail
