// Where a statement stands in the source: std::source_location where the
// standard library has it, else the same interface over the compiler builtins
// that GCC, Clang and MSVC provide (Clang 14 has no std::source_location, with
// libstdc++ or libc++).
#pragma once

#include <cstdint>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace kiv::checks {

#if defined(__cpp_lib_source_location)

using source_location = std::source_location;

#else

#if defined(__has_builtin)
#if __has_builtin(__builtin_COLUMN)
#define KIV_CHECKS_BUILTIN_COLUMN __builtin_COLUMN()
#endif
#endif
#ifndef KIV_CHECKS_BUILTIN_COLUMN
#define KIV_CHECKS_BUILTIN_COLUMN 0
#endif

class source_location {
 public:
  // The default arguments are evaluated where current() is called.
  static constexpr source_location current(const char* file = __builtin_FILE(),
                                           const char* function = __builtin_FUNCTION(),
                                           std::uint_least32_t line = __builtin_LINE(),
                                           std::uint_least32_t column = KIV_CHECKS_BUILTIN_COLUMN) noexcept {
    source_location here;
    here.file_ = file;
    here.function_ = function;
    here.line_ = line;
    here.column_ = column;
    return here;
  }

  constexpr source_location() noexcept = default;

  [[nodiscard]] constexpr const char* file_name() const noexcept { return file_; }
  [[nodiscard]] constexpr const char* function_name() const noexcept { return function_; }
  [[nodiscard]] constexpr std::uint_least32_t line() const noexcept { return line_; }
  [[nodiscard]] constexpr std::uint_least32_t column() const noexcept { return column_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  std::uint_least32_t line_ = 0;
  std::uint_least32_t column_ = 0;
};

#undef KIV_CHECKS_BUILTIN_COLUMN

#endif

}  // namespace kiv::checks
