// A path field and the byte form of its command-line word. On POSIX systems
// the word is the native path unchanged; on Windows the program's edge turned
// the UTF-16 word into WTF-8, and the path turns it back, unpaired surrogates
// and all.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "kiv/cmdline/detail/text/escape.hpp"
#include "kiv/cmdline/detail/text/wtf8.hpp"

namespace kiv::cmdline::detail {

#if defined(_WIN32)

inline std::filesystem::path path_from_bytes(std::string_view bytes) {
  const std::u16string units = text::utf16_from_wtf8(bytes);
  return std::filesystem::path(std::wstring(units.begin(), units.end()));
}

inline std::string path_to_bytes(const std::filesystem::path& path) {
  const std::wstring& units = path.native();
  return text::wtf8_from_utf16(std::u16string(units.begin(), units.end()));
}

// An unpaired surrogate in a path shows as the code unit it is (\u{d800}).
inline constexpr text::Surrogates path_surrogates = text::Surrogates::AsCodeUnits;

#else

inline std::filesystem::path path_from_bytes(std::string_view bytes) { return std::string(bytes); }
inline std::string path_to_bytes(const std::filesystem::path& path) { return path.native(); }
inline constexpr text::Surrogates path_surrogates = text::Surrogates::AsBytes;

#endif

}  // namespace kiv::cmdline::detail
