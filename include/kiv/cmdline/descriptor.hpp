// Descriptors of a declarative command-line grammar: commands with their
// arguments and subcommands, as constant data. The matcher reads them; they
// know nothing of any particular program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kiv::cmdline {

// How a word is converted when it is matched.
enum class ValueKind : std::uint8_t {
  Flag,  // takes no word; true when given, false otherwise
  Text,  // valid UTF-8
  Path,  // any non-empty word, unchanged
  U64,   // decimal digits with an optional '+', up to 2^64 - 1
  U32,   // decimal digits with an optional sign, read as a signed 64-bit number in 0..=2^32 - 1
};

struct ArgDesc {
  std::string_view id{};
  std::string_view value_name{};
  std::string_view long_name{};  // empty for a positional
  char short_name = '\0';        // '\0' when there is none
  std::uint8_t index = 0;        // 1-based place among the positionals; 0 for an option
  ValueKind kind = ValueKind::Text;
  bool required = false;
  // A trailing list: one or more words, the last positional. Its words may
  // stand among options; "--" ends the options and is no word of it.
  bool list = false;
  // A trailing list that takes the rest: once its first word is matched, every
  // later word belongs to it, hyphen words and "--" included.
  bool takes_rest = false;
  // An option accepted on this command and after any command under it, and
  // kept with this command's arguments; given at most once on a line.
  bool global = false;
  bool has_default = false;
  std::string_view default_value{};
  std::string_view help{};
  std::span<const std::string_view> conflicts{};  // ids that may not be given with this one

  [[nodiscard]] constexpr bool positional() const { return long_name.empty(); }
};

// A named set of argument ids; it constrains nothing and reserves its id.
struct ArgGroup {
  std::string_view id{};
  std::span<const std::string_view> members{};
};

struct CommandDesc {
  std::string_view name{};
  std::string_view help{};
  std::span<const std::string_view> aliases{};  // hidden aliases
  bool hidden = false;
  std::string_view version{};  // non-empty on a command that answers -V/--version
  bool subcommand_required = false;
  bool arg_required_else_help = false;  // nothing given at all: answer with the help
  std::optional<ArgGroup> group{};
  std::span<const ArgDesc> args{};
  std::span<const CommandDesc> subcommands{};

  [[nodiscard]] constexpr bool has_subcommands() const { return !subcommands.empty(); }
};

// Capacity of a match result: arguments per command and nesting of commands.
inline constexpr std::size_t max_args = 16;
inline constexpr std::size_t max_depth = 4;

}  // namespace kiv::cmdline
