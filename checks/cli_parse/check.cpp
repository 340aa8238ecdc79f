/*
 * Implements the checks' plain helpers: each returns when its condition holds and otherwise calls
 * fail, which throws a CheckFailure. They pass on the location received from their caller, so a
 * report names the check's statement.
 */
#include "check.hpp"

namespace kiv::checks {

void fail(std::string message, source_location where) { throw CheckFailure(std::move(message), where); }

cli::Cli unwrap(cli::ParseResult result, source_location where) {
  if (!result.has_value()) {
    fail("called `Result::unwrap()` on an `Err` value: " + cmdline::debug_string(result.error()), where);
  }
  return *std::move(result);
}

const cli::Commands& unwrap(const std::optional<cli::Commands>& command, source_location where) {
  if (!command) fail("called `Option::unwrap()` on a `None` value", where);
  // Refers into the caller's optional, which must outlive the reference.
  return *command;
}

void assert_on(bool flag, std::string_view name, source_location where) {
  if (!flag) fail("assertion failed: " + std::string(name), where);
}

void assert_off(bool flag, std::string_view name, source_location where) {
  if (flag) fail("assertion failed: !" + std::string(name), where);
}

void assert_matches(bool holds, std::string_view message, source_location where) {
  if (!holds) fail(std::string(message), where);
}

}  // namespace kiv::checks
