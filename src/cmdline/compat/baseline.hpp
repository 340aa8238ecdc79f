// A release's baseline for the compatibility check: the description of its
// tree, hidden commands and aliases included, and the corpus of command lines
// with what each gave, as typed records. Both the baseline and today's tree
// are read through the same records, and a baseline is checked as it is read:
// a member missing or of the wrong type, a format this reader does not know,
// an empty corpus are failures with a message, never a pass.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/json/document.hpp"
#include "kiv/cmdline/descriptor.hpp"

namespace kiv::cmdline::compat {

using json::Json;

// The format of a baseline's description; the corpus's lines go with it.
inline constexpr std::string_view format_name = "kiv-compat-baseline";
inline constexpr int format_version = 2;

// The parts one after another.
template <class... Parts>
std::string cat(const Parts&... parts) {
  std::string out;
  ((out += parts), ...);
  return out;
}

// A baseline that cannot be read, and why.
struct BadBaseline : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Arg {
  std::string name;   // the member of a call, the argument's id
  std::string usage;  // "--reply-to <REPLY_TO>", "<TARGET>"
  bool positional = false;
  std::string long_name;   // "--reply-to"; empty for a positional
  std::string short_name;  // "-r"; empty when there is none
  std::string value_name;
  std::string type;  // flag, text, path, u64, u32, i64, f64, count
  // Text of a type of the program's own: its name and the pattern of its
  // words; absent (empty) for any other.
  std::string value_type;
  std::string pattern;
  std::optional<std::string> bare_value;  // absent: the option takes a value with it
  std::string negation;                   // "--no-color"; empty: none
  std::string default_from;               // what a computed default is; empty: none
  std::optional<std::string> validator;   // a check's name; "" for one not named; absent: none
  bool required = false;
  Json default_value;  // null when there is none
  std::vector<std::string> conflicts;
  bool list = false;
  bool takes_rest = true;        // a list's: absent from descriptions older than lists that stop at options
  bool global = false;           // absent unless true
  bool hyphen_values = false;    // an option's value may begin with '-'; absent unless true
  bool after_separator = false;  // a list given only after "--"; absent unless true
  std::string help;
  // Each of these absent where nothing is declared.
  Json minimum;  // a number's bounds, null for its kind's own
  Json maximum;
  bool minimum_open = false;
  bool maximum_open = false;
  std::vector<std::string> choices;  // empty: any value
  std::size_t min_length = 0;
  std::optional<std::size_t> max_length;
  std::string env;  // empty: none
  bool hidden = false;
  std::vector<std::string> needs;
  std::vector<std::string> aliases;  // an option's other long names: "--ignore"

  [[nodiscard]] std::string shown() const { return positional ? usage : long_name; }
};

// A group declared over a command's arguments.
struct Group {
  std::string name;
  std::vector<std::string> members;
  bool required = false;
  bool multiple = true;
};

struct Command {
  std::vector<std::string> path;
  bool hidden = false;
  std::vector<std::string> aliases;
  bool callable = false;  // a command, not a group called through its subcommands
  std::string help;
  std::vector<Arg> args;
  std::vector<Group> groups;  // absent from descriptions of commands that declare none

  [[nodiscard]] const Arg* arg(std::string_view name) const;
  // The place of a positional among the positionals, from 1; 0 for an option.
  [[nodiscard]] std::size_t place(const Arg& arg) const;
};

struct Description {
  std::string program;
  std::string version;
  std::string help;
  Command root;  // the root's own options (path empty), absent from older descriptions
  std::vector<Command> commands;

  [[nodiscard]] const Command* command(const std::vector<std::string>& path) const;
};

// One line of the corpus: its words, and the call they gave, or for a line
// that asks for help or the version, the kind of that answer.
struct Line {
  std::string what;
  std::vector<std::string> words;
  Json call;         // {"command": [...], "arguments": {...}}, or null
  std::string kind;  // "HelpRequested", "VersionRequested"; empty for a call
};

// A version read as versions compare: "2.0.0", "v2.0.0", "1.10.15-rc.1".
struct Version {
  std::array<std::uint64_t, 3> numbers{};
};
std::optional<Version> read_version(std::string_view text);

// The description of the tree under `root` as a baseline holds it: the
// program's description with every command, hidden ones marked, and its
// aliases.
Json describe(const CommandDesc& root);

// Read from their text; BadBaseline says what is wrong and where.
Description read_description(std::string_view text);
std::vector<Line> read_corpus(std::string_view text);
// The description of today's tree through the same records.
Description read_description(const CommandDesc& root);

}  // namespace kiv::cmdline::compat
