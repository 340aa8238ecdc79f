// Registration of checks with the unit-test runner (GoogleTest).
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "check.hpp"
#include "source_location.hpp"

namespace kiv::checks {

enum class CheckKind { Unit, Integration };

struct SourceLocation {
  const char* file = "";
  unsigned line = 0;
  unsigned column = 0;
};

struct CheckRecord {
  std::string_view name;
  bool ignored = false;
  bool should_fail = false;  // passes only by raising a check failure
  SourceLocation location;   // of the record, which starts with the check's name
  CheckKind kind = CheckKind::Integration;
  bool compile_only = false;
  bool no_run = false;  // built, never run
  void (*body)() = nullptr;
};

// A record located where it stands in the source.
constexpr CheckRecord check(std::string_view name, void (*body)(), source_location at = source_location::current()) {
  return CheckRecord{
      .name = name,
      .location = {at.file_name(), at.line(), at.column()},
      .body = body,
  };
}

// The entry of a check: runs its body and gives the failure it raised, if any.
std::optional<CheckFailure> run(const CheckRecord& record);

// Hands every record to GoogleTest, as tests of `suite`.
void register_checks(std::span<const CheckRecord> records, const char* suite = "cli_parse");

}  // namespace kiv::checks
