// The match result: per command on the path, the converted value of each of
// its arguments and the subcommand selected under it. Values point into the
// argument vector and the descriptors, so a match result lives no longer than
// either.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/export.hpp"

namespace kiv::cmdline {

struct MatchedArg {
  std::string_view id;
  ValueKind kind;
  bool list;
  bool present;
  bool defaulted;                           // its value is its default, given by no word or variable
  std::string_view text;                    // Text, Path
  std::uint64_t number;                     // U64, U32, Count; I64's bits; 0 or 1 for a Flag
  double real;                              // F64
  std::span<const std::string_view> words;  // a list's words, in order
};

class CommandMatch {
 public:
  struct Selected {
    std::string_view name;  // canonical name, also when an alias was given
    CommandMatch* match;
  };

  // The arguments a match holds in place; a command that declares more has
  // them kept on the heap, as many as it declares.
  static constexpr std::size_t inline_args = 16;

  CommandMatch() = default;
  // Not copyable: its arguments may be held in place, where it points.
  CommandMatch(const CommandMatch&) = delete;
  CommandMatch& operator=(const CommandMatch&) = delete;
  ~CommandMatch() = default;

  void clear() {
    count_ = 0;
    selected_ = {};
  }

  // Adds an argument without a value; the matcher adds one per descriptor, in order.
  KIV_CMDLINE_EXPORT MatchedArg& add(std::string_view id, ValueKind kind, bool list = false);
  void select(std::string_view name, CommandMatch& sub) { selected_ = {name, &sub}; }

  [[nodiscard]] std::span<MatchedArg> args() { return {data_, count_}; }
  [[nodiscard]] std::optional<Selected> subcommand() const {
    return selected_.match ? std::optional(selected_) : std::nullopt;
  }

  // Takes the value of an argument out of the match: afterwards it is no
  // longer there. Empty when the argument has no value. Taking under another
  // kind than the argument was declared with is a defect of the grammar and
  // throws std::logic_error naming the id.
  KIV_CMDLINE_EXPORT std::optional<MatchedArg> take(std::string_view id, ValueKind kind, bool list = false);
  // take(), looking first at the argument at `index`, where a record's
  // fields find theirs (in declaration order), by the id the descriptor
  // gave it: the same characters, and most often at the same address.
  std::optional<MatchedArg> take(std::size_t index, std::string_view id, ValueKind kind, bool list) {
    const MatchedArg* arg = take_arg(index, id, kind, list);
    return arg != nullptr ? std::optional(*arg) : std::nullopt;
  }
  // take(index, ...) without copying the value out: the argument itself,
  // marked taken, or null when it has no value. Inline only where the
  // argument at `index` carries the very id given, as a record's fields find
  // theirs; the rest out of line.
  const MatchedArg* take_arg(std::size_t index, std::string_view id, ValueKind kind, bool list) {
    if (index < count_) {
      MatchedArg& arg = data_[index];
      if (arg.id.data() == id.data() && arg.id.size() == id.size() && arg.kind == kind && arg.list == list) {
        if (!arg.present) return nullptr;
        arg.present = false;
        return &arg;
      }
    }
    return take_arg_by_name(index, id, kind, list);
  }
  // take_arg() where the id is found by its characters: at `index`, or
  // elsewhere as take() finds it (which throws for another kind).
  KIV_CMDLINE_EXPORT const MatchedArg* take_arg_by_name(std::size_t index,
                                                        std::string_view id,
                                                        ValueKind kind,
                                                        bool list);
  KIV_CMDLINE_EXPORT std::optional<Selected> take_subcommand();

 private:
  // Only the first count_ are set, by add(). In place, in a union whose
  // constructor sets no member, so that a match result is not filled with
  // zeros when it is made: that cost a parse more than matching some of its
  // words. Past inline_args, on the heap.
  union Slots {
    Slots() {}
    MatchedArg set[inline_args];
  };
  // Room for twice as many, on the heap (out of line: add() stays small).
  void grow();

  Slots inline_;
  MatchedArg* data_ = inline_.set;  // inline_ or heap_
  std::size_t capacity_ = inline_args;
  std::size_t count_ = 0;
  Selected selected_{};
  std::unique_ptr<MatchedArg[]> heap_;
};

// One CommandMatch per level of nesting, root first; not copyable, since
// each level points at the next. The first inline_levels levels are held in
// place; deeper ones on the heap, as deep as a tree goes.
class MatchResult {
 public:
  static constexpr std::size_t inline_levels = 4;

  MatchResult() = default;
  MatchResult(const MatchResult&) = delete;
  MatchResult& operator=(const MatchResult&) = delete;

  // Forgets an earlier match: no level keeps a view of an earlier argument
  // vector, whichever levels the next match enters (those an earlier one
  // entered, which entered() counts). The matcher calls both.
  void reset() {
    for (std::size_t depth = 0; depth < reached_; ++depth) {
      Level& level = at(depth);
      level.match.clear();
      level.list_words.clear();
      level.repeated.clear();
      level.repeated_words.clear();
    }
    reached_ = 0;
  }
  // Makes the level at `depth` (and those above it) if it is not yet made.
  void entered(std::size_t depth) {
    if (depth >= inline_levels + deeper_.size()) deepen(depth);
    reached_ = depth < reached_ ? reached_ : depth + 1;
  }

  CommandMatch& root() { return levels_[0].match; }
  // A level entered since reset(), or before it; std::out_of_range past those made.
  CommandMatch& level(std::size_t depth) { return at(depth).match; }
  // The words of the list of the command at `depth` where they do not stand
  // together on the command line (options among them, or "--").
  std::vector<std::string_view>& list_words(std::size_t depth) { return at(depth).list_words; }
  // The values of the options given once per value at `depth`, with the
  // index of the argument each belongs to, in the order given, that the
  // matcher does not keep itself: those past its first few of the line.
  std::vector<std::pair<std::size_t, std::string_view>>& repeated(std::size_t depth) { return at(depth).repeated; }
  // The values of the options given once per value at `depth`, grouped by
  // argument, where they have to be gathered: each such argument's words
  // point here. An argument given one value, a word of the line as it
  // stands, points at that word instead.
  std::vector<std::string_view>& repeated_words(std::size_t depth) { return at(depth).repeated_words; }

 private:
  struct Level {
    CommandMatch match;
    std::vector<std::string_view> list_words;
    std::vector<std::pair<std::size_t, std::string_view>> repeated;
    std::vector<std::string_view> repeated_words;
  };
  Level& at(std::size_t depth) { return depth < inline_levels ? levels_[depth] : *deeper_.at(depth - inline_levels); }
  KIV_CMDLINE_EXPORT void deepen(std::size_t depth);

  std::array<Level, inline_levels> levels_;
  std::vector<std::unique_ptr<Level>> deeper_;  // held by pointer: each level points at the next
  std::size_t reached_ = 0;                     // the levels a match entered since reset()
};

}  // namespace kiv::cmdline
