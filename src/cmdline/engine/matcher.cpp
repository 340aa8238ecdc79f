#include "kiv/cmdline/matcher.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "cmdline/engine/repair.hpp"
#include "cmdline/engine/suggest.hpp"
#include "kiv/cmdline/detail/convert.hpp"
#include "kiv/cmdline/detail/text/escape.hpp"
#include "kiv/cmdline/detail/text/utf8.hpp"
#include "kiv/cmdline/help.hpp"
#include "message.hpp"

namespace kiv::cmdline {
namespace {

using Kind = ParseErrorKind;

// Whether two names are the same. Written out, so that the test stays
// inline wherever the compiler leaves string_view's compare out of line.
inline bool same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// A set of a command's arguments, a bit per index, for commands of up to
// 64 arguments: the matcher of every tree whose commands are no wider.
// for (const std::size_t i : set) gives the indexes in order.
class NarrowSet {
 public:
  static constexpr std::size_t most = 64;

  void add(std::size_t i) { bits_ |= std::uint64_t{1} << i; }
  void add_if(std::size_t i, bool yes) { bits_ |= static_cast<std::uint64_t>(yes) << i; }
  [[nodiscard]] NarrowSet with(std::size_t i) const {
    NarrowSet out = *this;
    out.add(i);
    return out;
  }
  [[nodiscard]] bool has(std::size_t i) const { return ((bits_ >> i) & 1U) != 0; }
  [[nodiscard]] bool any() const { return bits_ != 0; }
  [[nodiscard]] NarrowSet operator&(NarrowSet other) const { return NarrowSet(bits_ & other.bits_); }
  [[nodiscard]] NarrowSet minus(NarrowSet other) const { return NarrowSet(bits_ & ~other.bits_); }

  struct iterator {
    std::uint64_t bits;
    [[nodiscard]] std::size_t operator*() const { return static_cast<std::size_t>(std::countr_zero(bits)); }
    iterator& operator++() {
      bits &= bits - 1;
      return *this;
    }
    [[nodiscard]] bool operator!=(const iterator& other) const { return bits != other.bits; }
  };
  [[nodiscard]] iterator begin() const { return {bits_}; }
  [[nodiscard]] iterator end() const { return {0}; }

  NarrowSet() = default;

 private:
  explicit NarrowSet(std::uint64_t bits) : bits_(bits) {}
  std::uint64_t bits_ = 0;
};

// The same for a command of any width, its words on the heap: the matcher
// of a tree with a command wider than NarrowSet holds.
class WideSet {
 public:
  static constexpr std::size_t most = static_cast<std::size_t>(-1);

  void add(std::size_t i) {
    if (i / 64 >= words_.size()) words_.resize(i / 64 + 1);
    words_[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  void add_if(std::size_t i, bool yes) {
    if (yes) add(i);
  }
  [[nodiscard]] WideSet with(std::size_t i) const {
    WideSet out = *this;
    out.add(i);
    return out;
  }
  [[nodiscard]] bool has(std::size_t i) const {
    return i / 64 < words_.size() && ((words_[i / 64] >> (i % 64)) & 1U) != 0;
  }
  [[nodiscard]] bool any() const {
    return std::any_of(words_.begin(), words_.end(), [](std::uint64_t w) { return w != 0; });
  }
  [[nodiscard]] WideSet operator&(const WideSet& other) const {
    WideSet out;
    out.words_.resize(std::min(words_.size(), other.words_.size()));
    for (std::size_t w = 0; w < out.words_.size(); ++w) out.words_[w] = words_[w] & other.words_[w];
    return out;
  }
  [[nodiscard]] WideSet minus(const WideSet& other) const {
    WideSet out = *this;
    for (std::size_t w = 0; w < std::min(words_.size(), other.words_.size()); ++w) out.words_[w] &= ~other.words_[w];
    return out;
  }

  class iterator {
   public:
    iterator(const std::vector<std::uint64_t>& words, std::size_t at) : words_(&words), at_(at) { settle(); }
    [[nodiscard]] std::size_t operator*() const { return at_ * 64 + static_cast<std::size_t>(std::countr_zero(bits_)); }
    iterator& operator++() {
      bits_ &= bits_ - 1;
      if (bits_ == 0) {
        ++at_;
        settle();
      }
      return *this;
    }
    [[nodiscard]] bool operator!=(const iterator& other) const { return at_ != other.at_ || bits_ != other.bits_; }

   private:
    // On the first bit set from word at_ on, or at the end.
    void settle() {
      for (bits_ = 0; at_ < words_->size(); ++at_) {
        bits_ = (*words_)[at_];
        if (bits_ != 0) return;
      }
    }
    const std::vector<std::uint64_t>* words_;
    std::size_t at_;
    std::uint64_t bits_ = 0;
  };
  [[nodiscard]] iterator begin() const { return {words_, 0}; }
  [[nodiscard]] iterator end() const { return {words_, words_.size()}; }

 private:
  std::vector<std::uint64_t> words_;
};

// Room for a number of elements (trivially copyable), in place up to N, so
// that a parse of most trees allocates nothing, and on the heap past N.
// Elements are left unset until written; growing keeps those held.
template <class T, std::size_t N>
class Room {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  Room() = default;
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;
  ~Room() = default;

  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* data() { return data_; }
  // Room for at least n elements.
  void fit(std::size_t n) {
    if (n > size_) grow(n);
  }

 private:
  void grow(std::size_t n) {
    const std::size_t size = std::max(n, 2 * size_);
    std::unique_ptr<T[]> heap(new T[size]);
    // Bytes, set or not. (T is the element, a pointer for some rooms.)
    std::memcpy(heap.get(), data_, size_ * sizeof(T));  // NOLINT(bugprone-sizeof-expression)
    heap_ = std::move(heap);
    data_ = heap_.get();
    size_ = size;
  }

  std::array<T, N> inline_;
  T* data_ = inline_.data();
  std::size_t size_ = N;
  std::unique_ptr<T[]> heap_;
};

// The value attached to a short option's letter, alone (-W=0.3, -W0.3) or
// last of a cluster (-cW=0.3): the rest of the word, less one '=' that opens it.
constexpr std::string_view short_value(std::string_view rest) { return rest.starts_with('=') ? rest.substr(1) : rest; }

// What a command's arguments ask of the checks made once every word is in,
// gathered when the command is entered, so that those checks look only at
// the arguments they concern.
template <class Set>
struct Demands {
  Set env;       // names an environment variable
  Set env_list;  // a list that names one
  Set related;   // conflicts with or needs another
  Set required;
  Set filled;  // a flag or a count (then off), or one with a default
};

// The matcher, one word at a time: `step` matches the next word against the
// command reached so far, `finish` makes the checks due once every word is in.
// A parse runs it over the whole line; completion runs it over the words
// before the cursor and reads where it stands. `Set` holds a set of a
// command's arguments: a NarrowSet first, and once a command proves wider
// than one holds (wide()), the same words again with a WideSet.
template <class Set>
class Matcher {
 public:
  Matcher(const CommandDesc& root,
          std::span<const std::string_view> argv,
          MatchResult& out,
          const Environment& env = no_environment())
      : words_(argv), program_(program_name(root, argv)), out_(out), env_(env) {
    stack_[0] = &root;
    out_.reset();
    enter(0);
  }

  [[nodiscard]] bool at_end() const { return next_ >= words_.size(); }
  // Whether a command entered has more arguments than Set holds: the
  // matcher then stops, its result to be made anew by a wider one.
  [[nodiscard]] bool wide() const { return wide_; }
  std::optional<ParseError> step();
  std::optional<ParseError> finish();

  std::optional<ParseError> run() {
    if (wide_) return ParseError{};
    while (!at_end()) {
      if (auto error = step()) return error;
    }
    return finish();
  }

  // Where the words matched so far lead; null when the arguments given
  // conflict, which only `finish` would report.
  [[nodiscard]] std::optional<Reached> reached() const;

 private:
  // The index of the word at fault, or no_word. A plain number rather than
  // an optional: an optional built and then passed on would be read whole
  // over the flag just written, which stalls until the write completes.
  using At = std::size_t;
  static constexpr At no_word = static_cast<At>(-1);

  void enter(std::size_t depth);
  std::optional<ParseError> match_option(std::string_view word, std::size_t at);
  // The option `arg` of the command at `owner`, given by the word at `at`
  // with its value attached, if one is.
  std::optional<ParseError> given_option(const ArgDesc& arg,
                                         std::size_t owner,
                                         std::optional<std::string_view> attached,
                                         std::size_t at,
                                         bool negated = false);
  // The value of an option or a positional that is one of a list.
  std::optional<ParseError> add_repeated(std::size_t owner, const ArgDesc& arg, std::string_view word, At at);
  // A later word of the list that does not follow the one before it: from
  // it on, the list's words are kept in the match result.
  void spill_list(std::string_view word);
  // The option `word` names at the command reached, or else a global option
  // of a command above it; `owner` the depth of the command that declares it.
  [[nodiscard]] OptionWord read_option(std::string_view word, std::size_t& owner) const;
  std::optional<ParseError> match_help_word(std::string_view word, std::size_t at);
  std::optional<ParseError> select_subcommand(std::string_view word, std::size_t at);
  // `variable`: the environment variable the word came from, which a refusal names.
  std::optional<ParseError> convert(std::size_t depth,
                                    const ArgDesc& arg,
                                    std::string_view word,
                                    MatchedArg& value,
                                    At at,
                                    std::string_view variable = {}) const;
  // "invalid value 'WORD' for '--name <NAME>': REASON" ("invalid value 'WORD'
  // from VARIABLE for ..." for a value from the environment), with a tip for
  // a near possible value.
  [[nodiscard]] ParseError bad_value(std::size_t depth,
                                     const ArgDesc& arg,
                                     std::string_view word,
                                     std::string_view reason,
                                     At at,
                                     std::string_view variable = {}) const;
  std::optional<ParseError> finish_level(std::size_t depth);
  // A value from the environment for each argument not given that names a variable.
  std::optional<ParseError> from_environment(std::size_t depth);
  // The room from_environment needs for the values of the lists at `depth`
  // whose variables are set: a word per value.
  [[nodiscard]] std::size_t env_list_room(std::size_t depth) const {
    std::size_t room = 0;
    for (const std::size_t i : levels_[depth].demands.env_list) {
      const ArgDesc& arg = stack_[depth]->args[i];
      const std::optional<std::string_view> value = env_.get(arg.env);
      if (value && detail::variable_gives(arg.kind, *value)) room += detail::variable_values(arg.kind, *value).size();
    }
    return room;
  }
  // The first argument given at `depth` without one it needs, and that one,
  // where `present` are the arguments with a value.
  [[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> unmet_need(std::size_t depth,
                                                                              const Set& present) const;
  // The first two arguments given at `depth` that may not go together.
  [[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> conflict(std::size_t depth,
                                                                            const Set& present) const;

  // A signed number's option takes a negative number as its own word ("--nice -5").
  static bool takes_negative(const ArgDesc& arg, std::string_view word) {
    return (arg.kind == ValueKind::I64 || arg.kind == ValueKind::F64) && detail::is_negative_number(word);
  }
  // A negative number where the next positional (or the list begun) is a signed one.
  [[nodiscard]] bool negative_positional(std::string_view word) const {
    if (list_ != nullptr) return takes_negative(*list_, word);
    if (stack_[depth_]->has_subcommands() || filled_ == positional_count_) return false;
    return takes_negative(stack_[depth_]->args[positionals_[filled_]], word);
  }

  // The arguments of the command at `depth` that have a value.
  [[nodiscard]] Set present_set(std::size_t depth) const {
    Set set;
    const auto args = out_.level(depth).args();
    for (std::size_t i = 0; i < args.size(); ++i) set.add_if(i, args[i].present);
    return set;
  }
  // Those of them that relations count: a flag turned off by its negation
  // asks for nothing and conflicts with nothing.
  [[nodiscard]] Set given_set(std::size_t depth) const {
    Set set;
    const auto args = out_.level(depth).args();
    for (std::size_t i = 0; i < args.size(); ++i) {
      set.add_if(i, args[i].present && (args[i].kind != ValueKind::Flag || args[i].number != 0));
    }
    return set;
  }

  // The word that gave the argument at `i` of the command at `depth`; 0 for none.
  std::size_t& given_at(std::size_t depth, std::size_t i) { return given_at_[levels_[depth].start + i]; }
  [[nodiscard]] std::size_t given_at(std::size_t depth, std::size_t i) const {
    return given_at_[levels_[depth].start + i];
  }

  [[nodiscard]] std::size_t index_of(const ArgDesc& arg) const {
    return static_cast<std::size_t>(&arg - stack_[depth_]->args.data());
  }

  // The names of the selected commands below the root, down to `depth`.
  [[nodiscard]] std::vector<std::string> names(std::size_t depth) const {
    std::vector<std::string> out;
    out.reserve(depth);
    for (std::size_t i = 1; i <= depth; ++i) out.emplace_back(stack_[i]->name);
    return out;
  }

  [[nodiscard]] std::string program() const {
    std::string out;
    detail::text::append_readable(out, program_);
    return out;
  }

  [[nodiscard]] ParseError fail(Kind kind, Message message, std::size_t depth, At at) const {
    ParseError error{.kind = kind, .word = at == no_word ? std::nullopt : std::optional(at)};
    std::move(message).into(error);
    cmdline::bind_to_command(error, *stack_[depth], program(), names(depth));
    return error;
  }

  [[nodiscard]] ParseError help(std::size_t depth, Kind kind = Kind::HelpRequested) const {
    const std::vector<std::string> path = names(depth);
    ParseError error{
        .kind = kind,
        .message = render_help(*stack_[depth], command_path(program(), path), 0, {}, globals_above(*stack_[0], path))};
    cmdline::bind_to_command(error, *stack_[depth], program(), path);
    return error;
  }

  // The help of `help` itself, under the command at `depth`.
  [[nodiscard]] ParseError help_of_help(std::size_t depth) const {
    std::vector<std::string> help_names = names(depth);
    help_names.emplace_back(help_subcommand.name);
    ParseError error{.kind = Kind::HelpRequested,
                     .message = render_help(help_subcommand, command_path(program(), help_names))};
    cmdline::bind_to_command(error, help_subcommand, program(), std::move(help_names));
    return error;
  }

  // A word in subcommand position that names no subcommand of the command at `depth`.
  [[nodiscard]] ParseError unknown_subcommand(std::size_t depth, std::string_view word, std::size_t at) const {
    std::vector<std::string_view> candidates{help_subcommand.name};
    for (const CommandDesc& sub : stack_[depth]->subcommands) {
      if (!sub.hidden) candidates.push_back(sub.name);
    }
    ParseError error = fail(Kind::UnknownSubcommand, Message("unrecognized subcommand ").quote(word), depth, at);
    if (const auto near = closest(word, candidates)) {
      error.suggestion = *near;
      error.tip = "a similar subcommand exists: '" + error.suggestion + "'";
    }
    meant_for_bare(error, word, at);
    return error;
  }

  // "unexpected argument 'WORD' found"
  [[nodiscard]] ParseError unexpected(std::size_t depth, std::string_view word, std::size_t at) const {
    ParseError error =
        fail(Kind::UnexpectedArgument, std::move(Message("unexpected argument ").quote(word) += " found"), depth, at);
    meant_for_bare(error, word, at);
    return error;
  }

  // A word in the place of a list given only after "--".
  [[nodiscard]] ParseError before_separator(const ArgDesc& list, std::string_view word, std::size_t at) const {
    ParseError error = unexpected(depth_, word, at);
    if (error.tip.empty()) {
      error.tip = "to give '";
      detail::text::append_readable_clipped(error.tip, word);
      error.tip += "' as one of the <" + std::string(list.value_name) + ">, write '--' before it";
    }
    return error;
  }

  // A word after an option given alone (--color never), which takes its value
  // only attached: the tip shows the one word that gives it.
  void meant_for_bare(ParseError& error, std::string_view word, std::size_t at) const {
    if (bare_given_ == nullptr || bare_at_ + 1 != at || is_option_word(word)) return;
    MatchedArg scratch{};
    if (convert(depth_, *bare_given_, word, scratch, at)) return;
    suggest_attached(error, *bare_given_, word);
  }

  // The one word that gives `word` as the value of `arg`: the suggestion
  // "--name=WORD" and the tip "to give 'WORD' as the value of '--name',
  // write '--name=WORD'".
  static void suggest_attached(ParseError& error, const ArgDesc& arg, std::string_view word) {
    error.suggestion = "--" + std::string(arg.long_name) + '=' + std::string(word);
    std::string tip = "to give '";
    detail::text::append_readable_clipped(tip, word);
    tip += "' as the value of '--" + std::string(arg.long_name) + "', write '";
    detail::text::append_readable_clipped(tip, error.suggestion);
    error.tip = tip + '\'';
  }

  // "a value is required for '--name <NAME>' but none was supplied"
  [[nodiscard]] ParseError missing_value(std::size_t depth, const ArgDesc& arg, At at) const {
    return fail(Kind::MissingValue,
                std::move(Message("a value is required for ").quote(arg_display(arg)) += " but none was supplied"),
                depth,
                at);
  }

  // An option's value that begins with '-' and so was read as an option
  // ("--period -1"): the tip shows the one word that gives it ("--period=-1")
  // and what the option takes. A word that names an option of the command,
  // or "--", is left as the option it is.
  [[nodiscard]] ParseError value_read_as_option(std::size_t depth,
                                                const ArgDesc& arg,
                                                std::string_view word,
                                                At at) const {
    ParseError error = missing_value(depth, arg, at);
    std::size_t owner = depth;
    const OptionWord option = read_option(word, owner);
    if (word == "--" || option.arg != nullptr || option.help || option.version) return error;
    const std::string expected = expected_value(arg);
    // A word the option would refuse as its value ("--timeout -1") gets no
    // tip that leads to that refusal: what the option takes, instead.
    MatchedArg scratch{};
    const bool refused = !expected.empty() && convert(depth, arg, word, scratch, at).has_value();
    if (refused) {
      std::string tip = "'";
      detail::text::append_readable_clipped(tip, word);
      ((tip += "' is no value for '--") += arg.long_name) += "': it takes ";
      error.tip = tip + std::string(expected);
      return error;
    }
    suggest_attached(error, arg, word);
    if (!expected.empty()) (error.tip += "; it takes ") += expected;
    return error;
  }

  std::span<const std::string_view> words_;
  std::size_t next_ = 1;  // the word to match next; the first names the program
  std::string_view program_;
  Room<const CommandDesc*, MatchResult::inline_levels + 1> stack_;  // the commands selected so far
  std::size_t depth_ = 0;                                           // the command the next word belongs to
  // Per level and argument, the index of the word that gave it (given_at()):
  // each level's from its `start` on.
  Room<std::size_t, MatchResult::inline_levels * CommandMatch::inline_args> given_at_;
  // What the matcher keeps of each level entered.
  struct Level {
    Demands<Set> demands;
    std::size_t start;  // its arguments' first in given_at_
    bool worded;        // an option given while at it
  };
  // Those of a WideSet hold vectors: not in a Room.
  std::conditional_t<std::is_trivially_copyable_v<Set>, Room<Level, MatchResult::inline_levels>, std::vector<Level>>
      levels_;
  MatchResult& out_;
  const Environment& env_;
  bool wide_ = false;
  // The state of the command at depth_.
  Room<std::uint32_t, CommandMatch::inline_args> positionals_;  // indexes into its args, by position
  std::size_t positional_count_ = 0;
  std::size_t filled_ = 0;            // positionals matched so far
  bool only_positionals_ = false;     // after a lone "--"
  const ArgDesc* pending_ = nullptr;  // an option whose value is the next word
  std::size_t pending_at_ = 0;        // the index of that option's word
  std::size_t pending_depth_ = 0;     // the depth of the command that declares it
  const ArgDesc* list_ = nullptr;     // the trailing list begun, if one is
  std::size_t list_from_ = 0;         // the index of its first word
  std::size_t list_end_ = 0;          // one past its last while its words stand together, else no_word
  bool help_ = false;                 // after `help`: the next words name the command whose help is asked for
  // The first values of options given once per value, in the order given
  // (later ones go to the match result's repeated()); trivial, so that the
  // array is not filled before use.
  struct GivenValue {
    std::uint32_t depth;
    std::uint32_t index;
    const char* data;  // the value
    std::size_t size;
    const std::string_view* whole;  // the word of the line that is the value, if one is
    [[nodiscard]] std::string_view word() const { return {data, size}; }
  };
  std::array<GivenValue, 16> given_values_;
  std::size_t given_count_ = 0;
  const ArgDesc* bare_given_ = nullptr;  // the last option given alone, which the next word may have been meant for
  std::size_t bare_at_ = 0;
};

template <class Set>
void Matcher<Set>::enter(std::size_t depth) {
  depth_ = depth;
  const CommandDesc& command = *stack_[depth];
  if (command.args.size() > Set::most) {
    wide_ = true;
    return;
  }
  out_.entered(depth);
  CommandMatch& match = out_.level(depth);
  match.clear();
  out_.repeated(depth).clear();
  if constexpr (std::is_trivially_copyable_v<Set>) {
    levels_.fit(depth + 1);
  } else if (levels_.size() <= depth) {
    levels_.resize(depth + 1);
  }
  Level& level = levels_[depth];
  level.worded = false;
  level.start = depth == 0 ? 0 : levels_[depth - 1].start + stack_[depth - 1]->args.size();
  given_at_.fit(level.start + command.args.size());
  positionals_.fit(command.args.size());
  positional_count_ = 0;
  Demands<Set> demands;
  for (std::size_t i = 0; i < command.args.size(); ++i) {
    const ArgDesc& arg = command.args[i];
    match.add(arg.id, arg.kind, arg.list);
    given_at(depth, i) = 0;
    if (arg.positional()) positionals_[positional_count_++] = static_cast<std::uint32_t>(i);
    if (!arg.env.empty()) demands.env.add(i);
    if (!arg.env.empty() && arg.list) demands.env_list.add(i);
    if (!arg.conflicts.empty() || !arg.needs.empty()) demands.related.add(i);
    if (arg.required) demands.required.add(i);
    if (arg.kind == ValueKind::Flag || arg.kind == ValueKind::Count || arg.has_default) demands.filled.add(i);
  }
  level.demands = std::move(demands);
  filled_ = 0;
  only_positionals_ = false;
}

template <class Set>
std::optional<ParseError> Matcher<Set>::step() {
  const std::size_t at = next_++;
  const std::string_view word = words_[at];
  if (help_) return match_help_word(word, at);
  if (pending_ != nullptr) {
    // The value is the next word, unless that word names an option itself.
    const ArgDesc& arg = *std::exchange(pending_, nullptr);
    if (is_option_word(word) && !takes_negative(arg, word) && !arg.hyphen_values) {
      return value_read_as_option(depth_, arg, word, pending_at_);
    }
    if (arg.list) return add_repeated(pending_depth_, arg, word, at);
    const auto index = static_cast<std::size_t>(&arg - stack_[pending_depth_]->args.data());
    return convert(depth_, arg, word, out_.level(pending_depth_).args()[index], at);
  }
  if (list_ != nullptr && list_->takes_rest) {
    MatchedArg ignored{};
    return convert(depth_, *list_, word, ignored, at);
  }
  if (!only_positionals_ && is_option_word(word) && !negative_positional(word)) {
    if (word == "--") {
      only_positionals_ = true;
      return std::nullopt;
    }
    return match_option(word, at);
  }
  if (stack_[depth_]->has_subcommands() && !only_positionals_) return select_subcommand(word, at);
  if (list_ != nullptr) {
    // A list's later word, after options perhaps.
    MatchedArg ignored{};
    if (at == list_end_) {
      ++list_end_;
    } else {
      spill_list(word);
    }
    return convert(depth_, *list_, word, ignored, at);
  }
  if (filled_ == positional_count_) return unexpected(depth_, word, at);
  const std::size_t index = positionals_[filled_++];
  const ArgDesc& arg = stack_[depth_]->args[index];
  if (arg.after_separator && !only_positionals_) return before_separator(arg, word, at);
  given_at(depth_, index) = at;
  if (arg.list) {
    // Later words belong to the list (every one, when it takes the rest);
    // `finish` gives it its words.
    list_ = &arg;
    list_from_ = at;
    list_end_ = at + 1;
    MatchedArg ignored{};
    return convert(depth_, arg, word, ignored, at);
  }
  return convert(depth_, arg, word, out_.level(depth_).args()[index], at);
}

template <class Set>
std::optional<ParseError> Matcher<Set>::match_option(std::string_view word, std::size_t at) {
  const std::size_t depth = depth_;
  const CommandDesc& command = *stack_[depth];
  std::size_t owner = depth;
  const OptionWord option = read_option(word, owner);
  // "unexpected value 'VALUE' for 'NAME' found; no more were expected"
  const auto unexpected_value = [&](std::string_view attached, std::string_view name) {
    return fail(Kind::OtherFailure,
                std::move(Message("unexpected value ").quote(attached).quote_after(" for ", name) +=
                          " found; no more were expected"),
                depth,
                at);
  };
  if (option.attached && (option.help || option.version)) {
    // --help and --version are flags like any other: no value.
    return unexpected_value(*option.attached, "--" + std::string(option.name));
  }
  if (option.help) return help(depth);
  if (option.version) {
    ParseError error{.kind = Kind::VersionRequested, .message = program() + ' ' + std::string(command.version)};
    cmdline::bind_to_command(error, command, program(), names(depth));
    return error;
  }
  if (option.arg == nullptr) {
    ParseError error = unexpected(depth, word, at);
    if (option.long_form) {
      std::vector<std::string_view> candidates{"help"};
      if (!command.version.empty()) candidates.emplace_back("version");
      for (const ArgDesc& arg : command.args) {
        if (!arg.positional()) candidates.push_back(arg.long_name);
        if (!arg.negation.empty()) candidates.push_back(arg.negation);
      }
      if (const auto near = closest(option.name, candidates)) {
        error.suggestion = "--" + std::string(*near);
        error.tip = "a similar argument exists: '" + error.suggestion + "'";
      }
    }
    return error;
  }

  // Short flags given together (-nv): each letter one, the last perhaps an
  // option that takes the rest of the word as its value (-nvtweekly).
  if (!option.long_form && option.attached && !word.substr(2).starts_with('=') &&
      (option.arg->kind == ValueKind::Flag || option.arg->kind == ValueKind::Count)) {
    for (std::size_t i = 1; i < word.size(); ++i) {
      const std::string letter{'-', word[i]};
      std::size_t letter_owner = depth;
      const OptionWord one = read_option(letter, letter_owner);
      if (one.arg == nullptr) return unexpected(depth, letter, at);
      const bool last = one.arg->kind != ValueKind::Flag && one.arg->kind != ValueKind::Count;
      if (!last && i + 1 < word.size() && word[i + 1] == '=') {
        return unexpected_value(word.substr(i + 2), arg_display(*one.arg));  // -qv=2: a flag takes no value
      }
      const std::optional<std::string_view> attached =
          last && i + 1 < word.size() ? std::optional(short_value(word.substr(i + 1))) : std::nullopt;
      if (auto error = given_option(*one.arg, letter_owner, attached, at)) return error;
      if (last) break;
    }
    return std::nullopt;
  }
  if (option.negated && option.attached) {
    return unexpected_value(*option.attached, "--" + std::string(option.arg->negation));  // it takes no value
  }
  if ((option.arg->kind == ValueKind::Flag || option.arg->kind == ValueKind::Count) && option.attached) {
    return unexpected_value(*option.attached, arg_display(*option.arg));
  }
  return given_option(*option.arg, owner, option.attached, at, option.negated);
}

template <class Set>
std::optional<ParseError> Matcher<Set>::given_option(
    const ArgDesc& arg, std::size_t owner, std::optional<std::string_view> attached, std::size_t at, bool negated) {
  const std::size_t depth = depth_;
  const auto index = static_cast<std::size_t>(&arg - stack_[owner]->args.data());
  MatchedArg& value = out_.level(owner).args()[index];
  const std::size_t earlier = std::exchange(given_at(owner, index), at);
  levels_[depth].worded = true;
  if (arg.kind == ValueKind::Count) {
    const std::uint64_t most = integer_bounds(arg).max;
    value.number = value.present && value.number < most ? value.number + 1 : value.present ? most : 1;
    value.present = true;
    return std::nullopt;
  }
  if (value.present) {
    // An option and its negation: each named as it was written.
    const std::string negation = arg.negation.empty() ? std::string() : "--" + std::string(arg.negation);
    if (!arg.negation.empty() && negated != (words_[earlier] == negation)) {
      return fail(
          Kind::ConflictingArguments,
          std::move((Message("the argument ").quote(negated ? negation : arg_display(arg)) += " cannot be used with ")
                        .quote(negated ? arg_display(arg) : negation)),
          depth,
          at);
    }
    return fail(Kind::ConflictingArguments,
                std::move(Message("the argument ").quote(negated ? negation : arg_display(arg)) +=
                          " cannot be used multiple times"),
                depth,
                at);
  }
  if (arg.kind == ValueKind::Flag) {
    value.present = true;
    value.number = negated ? 0 : 1;
    return std::nullopt;
  }
  // A negation's value, or the value of an option given bare, stands in for a word.
  if (negated) attached = arg.negation_value;
  if (!attached && arg.has_bare) {
    attached = arg.bare_value;
    bare_given_ = &arg;
    bare_at_ = at;
  }
  if (attached) return arg.list ? add_repeated(owner, arg, *attached, at) : convert(depth, arg, *attached, value, at);
  pending_ = &arg;
  pending_at_ = at;
  pending_depth_ = owner;
  return std::nullopt;
}

template <class Set>
std::optional<ParseError> Matcher<Set>::add_repeated(std::size_t owner,
                                                     const ArgDesc& arg,
                                                     std::string_view word,
                                                     At at) {
  MatchedArg scratch{};
  if (auto error = convert(depth_, arg, word, scratch, at)) return error;
  const auto index = static_cast<std::size_t>(&arg - stack_[owner]->args.data());
  if (given_count_ < given_values_.size()) {
    const std::string_view& given = words_[at];
    given_values_[given_count_++] = {
        .depth = static_cast<std::uint32_t>(owner),
        .index = static_cast<std::uint32_t>(index),
        .data = word.data(),
        .size = word.size(),
        .whole = given.data() == word.data() && given.size() == word.size() ? &given : nullptr,
    };
  } else {
    out_.repeated(owner).emplace_back(index, word);
  }
  return std::nullopt;
}

template <class Set>
void Matcher<Set>::spill_list(std::string_view word) {
  std::vector<std::string_view>& words = out_.list_words(depth_);
  if (list_end_ != no_word) {
    // Room for every later word, which may all be the list's.
    words.clear();
    words.reserve(list_end_ - list_from_ + words_.size() - next_ + 1);
    words.insert(words.end(),
                 words_.begin() + static_cast<std::ptrdiff_t>(list_from_),
                 words_.begin() + static_cast<std::ptrdiff_t>(list_end_));
    list_end_ = no_word;
  }
  words.push_back(word);
}

template <class Set>
OptionWord Matcher<Set>::read_option(std::string_view word, std::size_t& owner) const {
  OptionWord option = read_option_word(*stack_[depth_], word);
  owner = depth_;
  if (option.arg != nullptr || option.help || option.version) return option;
  for (std::size_t depth = depth_; depth-- > 0;) {
    const OptionWord above = read_option_word(*stack_[depth], word);
    if (above.arg != nullptr && above.arg->global) {
      option.arg = above.arg;
      option.negated = above.negated;
      owner = depth;
      break;
    }
  }
  return option;
}

template <class Set>
std::optional<ParseError> Matcher<Set>::select_subcommand(std::string_view word, std::size_t at) {
  if (word == help_subcommand.name) {
    help_ = true;
    return std::nullopt;
  }
  const CommandDesc* sub = find_subcommand(*stack_[depth_], word);
  if (sub == nullptr) return unknown_subcommand(depth_, word, at);
  const std::size_t parent = depth_;
  stack_.fit(parent + 2);
  stack_[parent + 1] = sub;
  enter(parent + 1);
  if (wide_) return ParseError{};  // to be matched anew: see wide()
  out_.level(parent).select(sub->name, out_.level(parent + 1));
  return std::nullopt;
}

// `help [COMMAND]...`: each word names a command under the one named so far.
template <class Set>
std::optional<ParseError> Matcher<Set>::match_help_word(std::string_view word, std::size_t at) {
  const CommandDesc& command = *stack_[depth_];
  if (!command.has_subcommands()) {
    // A command without subcommands has no `help` of its own either: any
    // further word, -h and help included, names nothing under it.
    return fail(Kind::UnknownSubcommand, Message("unrecognized subcommand ").quote(word), depth_, at);
  }
  if (word == "-h" || word == "--help") return help_of_help(depth_);
  if (is_option_word(word)) return unexpected(depth_, word, at);
  if (word == help_subcommand.name) return help_of_help(depth_);
  const CommandDesc* sub = find_subcommand(command, word);
  if (sub == nullptr) return unknown_subcommand(depth_, word, at);
  stack_.fit(depth_ + 2);
  stack_[++depth_] = sub;
  return std::nullopt;
}

template <class Set>
ParseError Matcher<Set>::bad_value(std::size_t depth,
                                   const ArgDesc& arg,
                                   std::string_view word,
                                   std::string_view reason,
                                   At at,
                                   std::string_view variable) const {
  Message message("invalid value ");
  message.quote(word);
  if (!variable.empty()) (message += " from ") += variable;
  ParseError error =
      fail(Kind::BadValue, std::move(message.quote_after(" for ", arg_display(arg)) += ": ") += reason, depth, at);
  if (!arg.choices.empty()) {
    if (const auto near = closest(word, std::vector<std::string_view>(arg.choices.begin(), arg.choices.end()))) {
      error.suggestion = *near;
      error.tip = "a similar value exists: '" + error.suggestion + "'";
    }
  }
  return error;
}

template <class Set>
std::optional<ParseError> Matcher<Set>::convert(std::size_t depth,
                                                const ArgDesc& arg,
                                                std::string_view word,
                                                MatchedArg& value,
                                                At at,
                                                std::string_view variable) const {
  // What is expected, as the JSON path words it, rather than why the
  // conversion stopped.
  const auto refuse = [&] { return bad_value(depth, arg, word, "expected " + expected_value(arg), at, variable); };
  switch (arg.kind) {
    case ValueKind::Flag:
    case ValueKind::Count: break;
    case ValueKind::Text:
      if (!detail::text::is_valid_utf8(word)) {
        // An unpaired surrogate comes from a UTF-16 command line (Windows):
        // UTF-8 is not to blame there.
        const bool surrogate = [&] {
          for (std::size_t i = 0; i < word.size(); ++i) {
            if (detail::text::is_encoded_surrogate(word, i)) return true;
          }
          return false;
        }();
        Message message(surrogate ? "an unpaired UTF-16 surrogate was detected in the value of "
                                  : "invalid UTF-8 was detected in the value of ");
        message.quote(arg_display(arg));
        if (!variable.empty()) (message += " from ") += variable;
        return fail(Kind::InvalidEncoding, std::move(message), depth, at);
      }
      if (!arg.choices.empty() && std::find(arg.choices.begin(), arg.choices.end(), word) == arg.choices.end()) {
        return refuse();
      }
      if (arg.value_type != nullptr && !arg.value_type->takes(word)) return refuse();
      if (arg.min_length > 0 || arg.max_length != std::numeric_limits<std::size_t>::max()) {
        std::size_t length = 0;
        for (const char c : word) length += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
        if (length < arg.min_length || length > arg.max_length) return refuse();
      }
      value.text = word;
      break;
    case ValueKind::Path:
      if (word.empty()) {
        return variable.empty() ? missing_value(depth, arg, at)
                                : bad_value(depth, arg, word, "an empty word names no path", at, variable);
      }
      value.text = word;
      break;
    case ValueKind::U64:
    case ValueKind::U32:
    case ValueKind::I64: {
      const detail::Conversion c = arg.kind == ValueKind::U64   ? detail::to_u64(word)
                                   : arg.kind == ValueKind::U32 ? detail::to_u32(word)
                                                                : detail::to_i64(word);
      if (!c.refusal.empty()) return refuse();
      const IntegerBounds bounds = integer_bounds(arg);
      const bool negative = arg.kind == ValueKind::I64 && static_cast<std::int64_t>(c.value) < 0;
      if (negative ? !bounds.takes_negative(static_cast<std::int64_t>(c.value)) : !bounds.takes(c.value)) {
        return refuse();
      }
      value.number = c.value;
      break;
    }
    case ValueKind::F64: {
      const std::optional<double> number = detail::to_f64(word);
      if (!number || (arg.low_open ? *number <= arg.low : *number < arg.low) ||
          (arg.high_open ? *number >= arg.high : *number > arg.high)) {
        return refuse();
      }
      value.real = *number;
      break;
    }
  }
  if (arg.check != nullptr) {
    if (const std::string refusal = arg.check(word); !refusal.empty())
      return bad_value(depth, arg, word, refusal, at, variable);
  }
  value.present = true;
  return std::nullopt;
}

// Once every word is in: the help asked for, or each command's checks, the
// innermost first.
template <class Set>
std::optional<ParseError> Matcher<Set>::finish() {
  if (help_) return help(depth_);
  if (pending_ != nullptr) return missing_value(depth_, *pending_, pending_at_);
  if (list_ != nullptr) {
    MatchedArg& value = out_.level(depth_).args()[index_of(*list_)];
    value.words = list_->takes_rest      ? words_.subspan(list_from_)
                  : list_end_ != no_word ? words_.subspan(list_from_, list_end_ - list_from_)
                                         : std::span(out_.list_words(depth_));
    value.present = true;
  }
  // The values of each option given once per value: an argument's one
  // value where that is a word of the line as it stands, else each
  // argument's side by side, in the order given, with room for a value from
  // the environment of each list, which from_environment adds without moving
  // the words pointed to.
  const std::span<const GivenValue> first_given(given_values_.data(), given_count_);
  for (std::size_t depth = 0; depth <= depth_; ++depth) {
    const auto& later = out_.repeated(depth);
    const std::size_t from_env = levels_[depth].demands.env_list.any() ? env_list_room(depth) : 0;
    Set repeated;
    Set kept;  // those whose values are kept side by side
    std::size_t kept_count = from_env;
    for (const GivenValue& one : first_given) {
      if (one.depth != depth) continue;
      if (repeated.has(one.index) || one.whole == nullptr) kept.add(one.index);
      repeated.add(one.index);
    }
    for (const auto& one : later) {
      repeated.add(one.first);
      kept.add(one.first);
    }
    if (!repeated.any() && from_env == 0) continue;
    const auto args = out_.level(depth).args();
    for (const GivenValue& one : first_given) {
      if (one.depth == depth && !kept.has(one.index)) args[one.index].words = std::span(one.whole, 1);
      if (one.depth == depth && kept.has(one.index)) ++kept_count;
    }
    kept_count += later.size();
    std::vector<std::string_view>& words = out_.repeated_words(depth);
    words.clear();
    if (kept_count > 0) words.reserve(kept_count);
    for (const std::size_t i : kept) {
      const std::size_t start = words.size();
      for (const GivenValue& one : first_given) {
        if (one.depth == depth && one.index == i) words.push_back(one.word());
      }
      for (const auto& [index, word] : later) {
        if (index == i) words.push_back(word);
      }
      args[i].words = std::span(words).subspan(start);
    }
    for (const std::size_t i : repeated) args[i].present = true;
  }
  for (std::size_t depth = depth_ + 1; depth-- > 0;) {
    if (auto error = finish_level(depth)) return error;
  }
  return std::nullopt;
}

template <class Set>
std::optional<std::pair<std::size_t, std::size_t>> Matcher<Set>::conflict(std::size_t depth, const Set& present) const {
  const CommandDesc& command = *stack_[depth];
  const auto args = out_.level(depth).args();
  for (const std::size_t i : (levels_[depth].demands.related & present)) {
    for (const std::string_view other : command.args[i].conflicts) {
      for (std::size_t j = 0; j < args.size(); ++j) {
        if (present.has(j) && same(args[j].id, other)) return std::pair{i, j};
      }
    }
  }
  // Two members of a group that allows one.
  for (const ArgGroup& group : command.groups) {
    if (group.multiple) continue;
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (!present.has(i) || std::find(group.members.begin(), group.members.end(), args[i].id) == group.members.end())
        continue;
      if (first) return std::pair{i, *first};
      first = i;
    }
  }
  return std::nullopt;
}

template <class Set>
std::optional<std::pair<std::size_t, std::size_t>> Matcher<Set>::unmet_need(std::size_t depth,
                                                                            const Set& present) const {
  const CommandDesc& command = *stack_[depth];
  const auto args = out_.level(depth).args();
  for (const std::size_t i : (levels_[depth].demands.related & present)) {
    for (const std::string_view other : command.args[i].needs) {
      for (std::size_t j = 0; j < args.size(); ++j) {
        if (!present.has(j) && same(args[j].id, other)) return std::pair{i, j};
      }
    }
  }
  return std::nullopt;
}

template <class Set>
std::optional<ParseError> Matcher<Set>::from_environment(std::size_t depth) {
  const CommandDesc& command = *stack_[depth];
  const auto args = out_.level(depth).args();
  for (const std::size_t i : levels_[depth].demands.env.minus(present_set(depth))) {
    const ArgDesc& arg = command.args[i];
    const std::optional<std::string_view> value = env_.get(arg.env);
    if (!value || !detail::variable_gives(arg.kind, *value)) continue;
    if (arg.kind == ValueKind::Flag) {
      args[i].present = true;
      args[i].number = 1;
      continue;
    }
    if (arg.kind == ValueKind::Count) {
      const detail::Conversion c = detail::to_u64(*value);
      const std::uint64_t most = most_counted(arg);
      if (!c.refusal.empty() || c.value > most)
        return bad_value(
            depth, arg, *value, "expected a whole number from 0 to " + std::to_string(most), no_word, arg.env);
      args[i].present = true;
      args[i].number = c.value;
      continue;
    }
    if (arg.list) {
      // Each value of the variable converted as a word of the line is.
      auto& words = out_.repeated_words(depth);  // with room for them (finish)
      const std::size_t start = words.size();
      const detail::VariableValues pieces = detail::variable_values(arg.kind, *value);
      if (words.capacity() - start < pieces.size()) {
        // The variable changed since its room was made: growing would move
        // the words that other lists point at.
        return fail(Kind::OtherFailure,
                    Message("the environment variable ").quote(arg.env) += " changed while it was read",
                    depth,
                    no_word);
      }
      for (const std::string_view piece : pieces) {
        MatchedArg checked = args[i];
        if (auto error = convert(depth, arg, piece, checked, no_word, arg.env)) return error;
        words.push_back(piece);
      }
      args[i].words = std::span(words).subspan(start);
      args[i].present = true;
      continue;
    }
    if (auto error = convert(depth, arg, *value, args[i], no_word, arg.env)) return error;
  }
  return std::nullopt;
}

template <class Set>
std::optional<Reached> Matcher<Set>::reached() const {
  Reached out{.command = stack_[depth_], .help = help_};
  out.given.assign(out.command->args.size(), false);
  if (help_) return out;
  for (std::size_t depth = 0; depth <= depth_; ++depth) {
    if (conflict(depth, given_set(depth))) return std::nullopt;
  }
  const auto args = out_.level(depth_).args();
  const Set present = given_set(depth_);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const ArgDesc& arg = out.command->args[i];
    // Given once for all, or refused beside what is given (a conflict, a group of one).
    out.given[i] = args[i].present ? !arg.repeated() && arg.kind != ValueKind::Count
                                   : conflict(depth_, present.with(i)).has_value();
  }
  out.only_positionals = only_positionals_;
  out.pending = pending_;
  out.list = list_;
  if (list_ == nullptr && filled_ < positional_count_) out.positional = &out.command->args[positionals_[filled_]];
  for (std::size_t depth = 0; depth < depth_; ++depth) {
    const auto above = out_.level(depth).args();
    const Set given_above = given_set(depth);
    for (std::size_t i = 0; i < above.size(); ++i) {
      const ArgDesc& arg = stack_[depth]->args[i];
      const bool again = !above[i].present || arg.kind == ValueKind::Count;
      if (arg.global && again && !conflict(depth, given_above.with(i))) out.globals.push_back(&arg);
    }
  }
  return out;
}

// Checks made once every word of a command is matched, then its defaults.
template <class Set>
std::optional<ParseError> Matcher<Set>::finish_level(std::size_t depth) {
  const CommandDesc& command = *stack_[depth];
  CommandMatch& match = out_.level(depth);
  const auto args = match.args();
  const bool selected = match.subcommand().has_value();
  // A global option given here is kept above, with its command's: it counts too.
  const bool any = selected || levels_[depth].worded ||
                   std::any_of(args.begin(), args.end(), [](const MatchedArg& a) { return a.present; });
  if (!any && command.arg_required_else_help) return help(depth, Kind::HelpOnMissing);
  if (command.subcommand_required && !selected) {
    return fail(Kind::NoSubcommand,
                std::move(Message("").quote(command_path(program_, names(depth))) +=
                          " requires a subcommand but one was not provided"),
                depth,
                no_word);
  }
  if (auto error = from_environment(depth)) return error;
  const Set present = given_set(depth);
  if (const auto pair = conflict(depth, present)) {
    // The later of the two words is the one at fault.
    const auto [i, j] = *pair;
    return fail(Kind::ConflictingArguments,
                Message("the argument ")
                    .quote(arg_display(command.args[i]))
                    .quote_after(" cannot be used with ", arg_display(command.args[j])),
                depth,
                std::max(given_at(depth, i), given_at(depth, j)));
  }
  std::string missing;
  std::size_t missing_count = 0;
  const auto need = unmet_need(depth, present);
  if (need) {
    missing = arg_display(command.args[need->second]);
    missing_count = 1;
  }
  if (!need) {
    for (const std::size_t i : levels_[depth].demands.required.minus(present)) {
      missing += missing_count++ == 0 ? "" : ", ";
      missing += arg_display(command.args[i]);
    }
  }
  // A group of which one member is required, none given: <--a <A>|--b>.
  for (const ArgGroup& group : command.groups) {
    if (!group.required || missing_count > 0) continue;
    Set members;
    for (const std::string_view member : group.members) {
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (same(args[i].id, member)) members.add(i);
      }
    }
    if ((members & present).any()) continue;
    // Named in the order of the group's members.
    missing.clear();
    for (const std::string_view member : group.members) {
      for (const std::size_t i : members) {
        if (same(args[i].id, member)) (missing += missing.empty() ? "<" : "|") += arg_display(command.args[i]);
      }
    }
    missing += '>';
    missing_count = 1;
  }
  if (missing_count > 0) {
    return fail(
        Kind::MissingArgument,
        std::move(Message(missing_count == 1 ? "the following required argument was not provided: "
                                             : "the following required arguments were not provided: ") += missing),
        depth,
        no_word);
  }
  for (const std::size_t i : levels_[depth].demands.filled.minus(present_set(depth))) {
    const ArgDesc& arg = command.args[i];
    if (arg.kind == ValueKind::Flag || arg.kind == ValueKind::Count) {
      args[i].present = true;
      args[i].number = 0;
    } else if (arg.has_default && arg.default_from != nullptr) {
      // Computed here: a refusal names where the value came from.
      const std::string from = "its default (" + std::string(arg.default_about) + ")";
      std::string_view word;
      try {
        word = arg.default_word();
      } catch (...) {  // the program's function failed: a failure like any other, never an exception
        return fail(Kind::OtherFailure,
                    std::move(Message("the default of ").quote(arg_display(arg)) += " could not be computed: ") +=
                    std::string(arg.default_about),
                    depth,
                    no_word);
      }
      if (auto error = convert(depth, arg, word, args[i], no_word, from)) return error;
      args[i].defaulted = true;
    } else if (arg.has_default) {
      if (auto error = convert(depth, arg, arg.default_value, args[i], no_word)) return error;
      args[i].defaulted = true;
    }
  }
  return std::nullopt;
}

}  // namespace

OptionWord read_option_word(const CommandDesc& command, std::string_view word) {
  OptionWord option;
  if (word[1] == '-') {
    option.long_form = true;
    option.name = word.substr(2);
    if (const auto eq = option.name.find('='); eq != std::string_view::npos) {
      option.attached = option.name.substr(eq + 1);
      option.name = option.name.substr(0, eq);
    }
    option.help = same(option.name, "help");
    option.version = same(option.name, "version") && !command.version.empty();
    for (const ArgDesc& arg : command.args) {
      if (arg.positional()) continue;
      if (same(arg.long_name, option.name)) option.arg = &arg;
      for (const OptionAlias& alias : arg.aliases) {
        if (same(alias.name, option.name)) option.arg = &arg;
      }
    }
    if (option.arg != nullptr) return option;
    // Negations are looked for only when no name matched.
    for (const ArgDesc& arg : command.args) {
      if (!arg.negation.empty() && same(arg.negation, option.name)) {
        option.arg = &arg;
        option.negated = true;
      }
    }
    return option;
  }
  const char letter = word[1];
  const std::string_view rest = word.substr(2);
  option.name = word.substr(1, 1);
  option.help = rest.empty() && letter == 'h';
  option.version = rest.empty() && letter == 'V' && !command.version.empty();
  if (!rest.empty()) option.attached = short_value(rest);
  for (const ArgDesc& arg : command.args) {
    if (arg.short_name != '\0' && arg.short_name == letter) option.arg = &arg;
  }
  return option;
}

bool default_goes(std::span<const ArgDesc> args,
                  std::span<const ArgGroup> groups,
                  std::size_t i,
                  std::span<const bool> written) {
  const auto in = [](std::span<const std::string_view> ids, std::string_view id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  for (std::size_t j = 0; j < args.size(); ++j) {
    if (j == i) continue;
    if (in(args[i].needs, args[j].id) && !written[j]) return false;
    if (!written[j]) continue;
    if (in(args[i].conflicts, args[j].id) || in(args[j].conflicts, args[i].id)) return false;
    for (const ArgGroup& group : groups) {
      if (!group.multiple && in(group.members, args[i].id) && in(group.members, args[j].id)) return false;
    }
  }
  return true;
}

std::string_view program_name(const CommandDesc& root, std::span<const std::string_view> argv) {
  if (argv.empty()) return root.name;
  std::string_view name = argv.front();
  if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) name = name.substr(slash + 1);
  return name.empty() ? root.name : name;
}

std::string command_path(std::string_view program, std::span<const std::string> names) {
  std::string out;
  detail::text::append_readable(out, program);
  for (const std::string& name : names) (out += ' ') += name;
  return out;
}

void bind_to_command(ParseError& error,
                     const CommandDesc& command,
                     std::string_view program,
                     std::vector<std::string> names) {
  const std::string path = command_path(program, names);
  error.usage = render_usage(command, path);
  error.help_hint = names.empty() ? "--help" : path + " --help";
  error.command = std::move(names);
}

const CommandDesc* find_subcommand(const CommandDesc& command, std::string_view name) {
  for (const CommandDesc& sub : command.subcommands) {
    if (same(sub.name, name)) return &sub;
    for (const std::string_view alias : sub.aliases) {
      if (same(alias, name)) return &sub;
    }
  }
  return nullptr;
}

const CommandDesc* find_command(const CommandDesc& root, std::span<const std::string> names) {
  const CommandDesc* command = &root;
  for (const std::string& name : names) {
    command =
        name == help_subcommand.name && command->has_subcommands() ? &help_subcommand : find_subcommand(*command, name);
    if (command == nullptr) return nullptr;
  }
  return command;
}

std::optional<ParseError> match_without_repair(const CommandDesc& root,
                                               std::span<const std::string_view> argv,
                                               MatchResult& out,
                                               const Environment& env) {
  {
    Matcher<NarrowSet> narrow(root, argv, out, env);
    std::optional<ParseError> error = narrow.run();
    if (!narrow.wide()) return error;
  }
  return Matcher<WideSet>(root, argv, out, env).run();
}

std::optional<ParseError> match(const CommandDesc& root,
                                std::span<const std::string_view> argv,
                                MatchResult& out,
                                const Environment& env) {
  std::optional<ParseError> error = match_without_repair(root, argv, out, env);
  if (error) repair(root, argv, *error);
  return error;
}

namespace {

// reach() with a matcher of `Set`; null also when a command proves wider
// than it holds (wide).
template <class Set>
std::optional<Reached> reach_with(const CommandDesc& root, std::span<const std::string_view> words, bool& wide) {
  MatchResult result;
  Matcher<Set> matcher(root, words, result);
  bool failed = false;
  while (!failed && !matcher.wide() && !matcher.at_end()) failed = matcher.step().has_value();
  wide = matcher.wide();
  return failed || wide ? std::nullopt : matcher.reached();
}

}  // namespace

std::optional<Reached> reach(const CommandDesc& root, std::span<const std::string_view> words) {
  bool wide = false;
  std::optional<Reached> reached = reach_with<NarrowSet>(root, words, wide);
  return wide ? reach_with<WideSet>(root, words, wide) : reached;
}

}  // namespace kiv::cmdline
