// Calls as JSON, read and written along a command tree by its descriptors: a
// command is {"command": [names], "arguments": {id: value}}. Generic: nothing
// here knows a particular grammar.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/json/document.hpp"
#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/match.hpp"
#include "kiv/cmdline/parse_error.hpp"

namespace kiv::cmdline::json {

// A command-line word: a string, or {"bytes_hex": "..."} (two lower-case hex
// digits a byte) when it is not UTF-8.
Json word_json(std::string_view bytes);

// A value of the wrong type at `pointer`: "invalid value at '/arguments':
// expected an object, found null".
ParseError wrong_type(const std::string& pointer, std::string_view expected, const Json& found);

// Whether the member of `arg` may be null: an optional value (not a flag, a
// counted flag, a list, a required argument or one with a default).
bool nullable(const ArgDesc& arg);

// Walks a call object down its command path along a command tree, and
// answers for the arguments of the command it reaches. Failures are bound to
// the command reached, as the parser binds its own.
class CommandReader {
 public:
  // `root` and `document` outlive the reader.
  CommandReader(const Document& document, const CommandDesc& root, std::string_view program);

  // The call object's own members: "command", an array, and "arguments", an
  // object when given.
  [[nodiscard]] std::optional<ParseError> start();
  // Steps to the subcommand the next name names (its canonical name): then
  // command() is that subcommand.
  [[nodiscard]] std::optional<ParseError> step();
  // Whether the path names more commands than were reached.
  [[nodiscard]] bool names_left() const { return path_ != nullptr && depth_ < path_->size(); }
  // The path must end at the command reached.
  [[nodiscard]] std::optional<ParseError> end_of_path() const;
  // Steps down the path as far as its names go, for a failure found before
  // the whole call was read; gives the failure bound to the command reached.
  [[nodiscard]] ParseError bind_to_path(ParseError error);

  [[nodiscard]] const CommandDesc& command() const { return *command_; }
  // The names of the commands reached below the root.
  [[nodiscard]] std::span<const std::string> names() const { return names_; }
  [[nodiscard]] const Document& document() const { return document_; }

  // The member of "arguments" named `id`, or null when it is not there.
  [[nodiscard]] const Json* member(std::string_view id) const;
  [[nodiscard]] static std::string pointer_of(std::string_view id);

  // A member of the call's arguments that no argument of `args` names is
  // refused, but "body" where the command reached reads one (a string).
  [[nodiscard]] std::optional<ParseError> check_members(std::span<const ArgDesc> args);
  // Checks made once every member is read: no two given members that
  // conflict, and every required member present. `given` and `present` are
  // by index into `args`.
  [[nodiscard]] std::optional<ParseError> check_conflicts(std::span<const ArgDesc> args,
                                                          std::span<const bool> given) const;
  // No member given without one it needs.
  [[nodiscard]] std::optional<ParseError> check_needs(std::span<const ArgDesc> args, std::span<const bool> given) const;
  // Of `groups` over `args`: no two members given of one that allows one
  // (`required` false), or one member given of each that requires it (true).
  [[nodiscard]] std::optional<ParseError> check_groups(std::span<const ArgGroup> groups,
                                                       std::span<const ArgDesc> args,
                                                       std::span<const bool> given,
                                                       bool required) const;
  // A positional `given` after `empty`, one left out with no word to stand in
  // its place: the command line cannot say it.
  [[nodiscard]] ParseError place_failure(const ArgDesc& given, const ArgDesc& empty) const;
  [[nodiscard]] std::optional<ParseError> check_missing(std::span<const ArgDesc> args,
                                                        std::span<const bool> present) const;

  [[nodiscard]] ParseError bind(ParseError error) const;
  // Bound, with a suggestion when `given` nearly names one of `candidates`
  // (a `what`: "member", "subcommand").
  [[nodiscard]] ParseError fail(ParseErrorKind kind,
                                const Message& message,
                                std::string_view given,
                                std::span<const std::string_view> candidates,
                                std::string_view what) const;

  // After a failure with a suggestion: the call object with it applied (a
  // member renamed, or the command path the command line's repair proposes).
  [[nodiscard]] std::optional<Json>& repaired() { return repaired_; }
  // repaired() becomes the call with `value` in place of the one given for
  // the member `id` (or for its item `item`, in a list).
  void propose_value(std::string_view id, std::optional<std::size_t> item, std::string_view value);

 private:
  void propose_path(const std::string& given, ParseError& error);
  // repaired() becomes the call with the name at the path's end replaced by
  // `suggestion`: a name, or a whole path ("kiv live start").
  void propose_names(std::string_view suggestion);

  const Document& document_;
  std::string_view program_;
  const CommandDesc* root_;
  const CommandDesc* command_;
  std::vector<std::string> names_;  // of the commands reached below the root
  std::size_t depth_ = 0;
  const Json* path_ = nullptr;
  const Json* arguments_ = nullptr;
  std::map<std::string_view, const Json*, std::less<>> members_;  // of "arguments", by name
  std::optional<Json> repaired_;
};

// The canonical command line (the program's name first) that a call object
// stands for, read along the tree under `root`: the command's names, every
// option with a value as --name=value (a default too) and every flag that is
// on, then the positionals, after a lone "--" when one of them could pass for
// an option. A failure with a suggestion carries the call with it applied
// when that call is read.
Result<std::vector<std::string>> read_call(std::string_view text, const CommandDesc& root);
// The same for a call read already (its numbers' text kept at "/arguments/...").
Result<std::vector<std::string>> read_call(Reading reading, const CommandDesc& root);

// The call object of a command line that the tree under `root` took (match()
// filled `match`): every argument, but a default that would not go with the
// rest written out (default_goes), which the reader gives all the same.
Json call_of(const CommandDesc& root, MatchResult& match);

}  // namespace kiv::cmdline::json
