// The match result: per command on the path, the converted value of each of
// its arguments and the subcommand selected under it. Values point into the
// argument vector and the descriptors, so a match result lives no longer than
// either.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

  void clear() {
    count_ = 0;
    selected_ = {};
  }

  // Adds an argument without a value; the matcher adds one per descriptor, in order.
  KIV_CMDLINE_EXPORT MatchedArg& add(std::string_view id, ValueKind kind, bool list = false);
  void select(std::string_view name, CommandMatch& sub) { selected_ = {name, &sub}; }

  [[nodiscard]] std::span<MatchedArg> args() { return {args_.set, count_}; }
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
      MatchedArg& arg = args_.set[index];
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
  // Only the first count_ are set, by add(). In a union, whose constructor
  // sets no member, so that a match result is not filled with zeros when it
  // is made: that cost a parse more than matching some of its words.
  union Slots {
    Slots() {}
    MatchedArg set[max_args];
  };
  Slots args_;
  std::size_t count_ = 0;
  Selected selected_{};
};

// One CommandMatch per level of nesting, root first; not copyable, since
// each level points at the next.
class MatchResult {
 public:
  MatchResult() = default;
  MatchResult(const MatchResult&) = delete;
  MatchResult& operator=(const MatchResult&) = delete;

  // Forgets an earlier match: no level keeps a view of an earlier argument
  // vector, whichever levels the next match enters (those an earlier one
  // entered, which entered() counts). The matcher calls both.
  void reset() {
    for (std::size_t depth = 0; depth < reached_; ++depth) {
      levels_[depth].clear();
      list_words_[depth].clear();
      repeated_[depth].clear();
      repeated_words_[depth].clear();
    }
    reached_ = 0;
  }
  void entered(std::size_t depth) { reached_ = depth < reached_ ? reached_ : depth + 1; }

  CommandMatch& root() { return levels_[0]; }
  CommandMatch& level(std::size_t depth) { return levels_.at(depth); }
  // The words of the list of the command at `depth` where they do not stand
  // together on the command line (options among them, or "--").
  std::vector<std::string_view>& list_words(std::size_t depth) { return list_words_.at(depth); }
  // The values of the options given once per value at `depth`, with the
  // index of the argument each belongs to, in the order given, that the
  // matcher does not keep itself: those past its first few of the line.
  std::vector<std::pair<std::size_t, std::string_view>>& repeated(std::size_t depth) { return repeated_.at(depth); }
  // The values of the options given once per value at `depth`, grouped by
  // argument, where they have to be gathered: each such argument's words
  // point here. An argument given one value, a word of the line as it
  // stands, points at that word instead.
  std::vector<std::string_view>& repeated_words(std::size_t depth) { return repeated_words_.at(depth); }

 private:
  std::array<CommandMatch, max_depth> levels_;
  std::array<std::vector<std::string_view>, max_depth> list_words_;
  std::array<std::vector<std::pair<std::size_t, std::string_view>>, max_depth> repeated_;
  std::array<std::vector<std::string_view>, max_depth> repeated_words_;
  std::size_t reached_ = 0;  // the levels a match entered since reset()
};

}  // namespace kiv::cmdline
