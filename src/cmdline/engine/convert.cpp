#include "kiv/cmdline/detail/convert.hpp"

#include <cmath>
#include <locale>
#include <sstream>
#include <string>

namespace kiv::cmdline::detail {

std::optional<double> to_f64(std::string_view word) {
  if (!is_decimal_number(word)) return std::nullopt;
  // The stream takes no '+'.
  std::string text(word.starts_with('+') ? word.substr(1) : word);
  // A stream in the classic locale rather than std::from_chars, whose
  // floating-point half would bring a static initializer of its own into
  // every program, parsing numbers or not.
  double value = 0;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  in >> value;
  if (in.fail() || in.peek() != std::char_traits<char>::eof()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace kiv::cmdline::detail
