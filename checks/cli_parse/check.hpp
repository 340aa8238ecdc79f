// What a parse check is made of: the failure it raises, and the comparisons
// that raise it with their exact messages.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "kiv/cli/parse.hpp"
#include "kiv/cli/render_command.hpp"
#include "source_location.hpp"

namespace kiv::checks {

// Raised by a check at the statement that finds a fault; ends the check.
class CheckFailure : public std::exception {
 public:
  CheckFailure(std::string message, source_location where) : message_(std::move(message)), where_(where) {}
  [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }
  [[nodiscard]] const std::string& message() const { return message_; }
  [[nodiscard]] const source_location& where() const { return where_; }

 private:
  std::string message_;
  source_location where_;
};

[[noreturn]] void fail(std::string message, source_location where = source_location::current());

// The Cli of a successful parse; a ParseError fails the check.
cli::Cli unwrap(cli::ParseResult result, source_location where = source_location::current());

// The command of a Cli; an absent one fails the check.
const cli::Commands& unwrap(const std::optional<cli::Commands>& command,
                            source_location where = source_location::current());

// The command as variant V; any other fails with `prefix` and its rendering.
template <class V>
const V& expect(const cli::Commands& command,
                std::string_view prefix,
                source_location where = source_location::current()) {
  if (const V* found = std::get_if<V>(&command)) return *found;
  fail(std::string(prefix) + cli::render_command(command), where);
}

// The command as Live holding V, for which `test` also holds; anything else
// fails with `prefix` and the rendering of the whole command.
template <class V, class Test>
const V& expect_live_if(const cli::Commands& command,
                        std::string_view prefix,
                        Test test,
                        source_location where = source_location::current()) {
  if (const auto* live = std::get_if<cli::Commands::Live>(&command)) {
    if (const V* found = std::get_if<V>(&live->command); found && test(*found)) return *found;
  }
  fail(std::string(prefix) + cli::render_command(command), where);
}

template <class V>
const V& expect_live(const cli::Commands& command,
                     std::string_view prefix,
                     source_location where = source_location::current()) {
  return expect_live_if<V>(
      command, prefix, [](const V&) { return true; }, where);
}

// Equality of a field's value (left) with the expected value (right).
template <class T>
void assert_eq(const T& left,
               const std::type_identity_t<T>& right,
               source_location where = source_location::current()) {
  if (left == right) return;
  fail("assertion `left == right` failed\n  left: " + cli::render_value(left) + "\n right: " + cli::render_value(right),
       where);
}

// A flag that must be on, or off; the message names the field.
void assert_on(bool flag, std::string_view name, source_location where = source_location::current());
void assert_off(bool flag, std::string_view name, source_location where = source_location::current());

// The fixed messages of the match checks.
inline constexpr std::string_view list_match_message =
    "assertion failed: matches!(cli.command.unwrap(), Commands::List\n"
    "    { all: false, offline: false, here: false })";
inline constexpr std::string_view gsd_setup_match_message =
    "assertion failed: matches!(cli.command.unwrap(), Commands::GsdSetup)";
inline constexpr std::string_view session_resume_match_message =
    "assertion failed: matches!(cli.command.unwrap(), Commands::SessionResume)";

// A yes/no test with a fixed message that shows no value.
void assert_matches(bool holds, std::string_view message, source_location where = source_location::current());

}  // namespace kiv::checks
