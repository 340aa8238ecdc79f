#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "kiv/cmdline/detail/text/wtf8.hpp"
#include "kiv/cmdline/matcher.hpp"

namespace kiv::cmdline {
namespace {

class ProcessEnvironment final : public Environment {
 public:
  [[nodiscard]] std::optional<std::string_view> get(std::string_view name) const override {
#if defined(_WIN32)
    // The variable as WTF-8, kept for the life of the process as getenv
    // keeps its own.
    const std::u16string wide = detail::text::utf16_from_wtf8(name);
    const wchar_t* value = _wgetenv(reinterpret_cast<const wchar_t*>(wide.c_str()));
    if (value == nullptr) return std::nullopt;
    std::u16string units(reinterpret_cast<const char16_t*>(value));
    const std::lock_guard lock(mutex_);
    // Each value once: a value given out stays where it is, also after the variable changes.
    return values_.emplace(std::string(name), detail::text::wtf8_from_utf16(units)).first->second;
#else
    const char* value = std::getenv(std::string(name).c_str());  // NOLINT(concurrency-mt-unsafe): read only
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
#endif
  }

#if defined(_WIN32)
 private:
  mutable std::mutex mutex_;
  mutable std::set<std::pair<std::string, std::string>> values_;
#endif
};

class NoEnvironment final : public Environment {
 public:
  [[nodiscard]] std::optional<std::string_view> get(std::string_view /*name*/) const override { return std::nullopt; }
};

}  // namespace

const Environment& process_environment() {
  static const ProcessEnvironment environment;
  return environment;
}

const Environment& no_environment() {
  static const NoEnvironment environment;
  return environment;
}

}  // namespace kiv::cmdline
