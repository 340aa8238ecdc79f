// Random command trees, for what every door promises of any grammar: names
// with capitals, '_' and '-', commands nested as deep as the engine holds,
// options on the root and on groups (global ones too), lists that stop at
// options or take the rest, lists and optionals in conflicts, defaults,
// aliases, hidden commands, help texts ending in any character; signed,
// floating-point and counted values, ranges, choices and lengths, options
// given once per value, hidden options, options read from the environment,
// needs, and groups that require a member or allow one. Each tree keeps the engine's rules
// (validate()); the same seed gives the same tree.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/validate.hpp"
#include "kiv/cmdline/values.hpp"

namespace kiv::testing_support {

class RandomGrammar {
 public:
  explicit RandomGrammar(std::uint32_t seed) : rng_(seed) {
    do {
      clear();
      root_ = command(1, "prog", true);
      root_.version = "1.0.0";
    } while (!cmdline::validate(root_).empty());
  }
  RandomGrammar(const RandomGrammar&) = delete;
  RandomGrammar& operator=(const RandomGrammar&) = delete;

  [[nodiscard]] const cmdline::CommandDesc& root() const { return root_; }

 private:
  using ArgDesc = cmdline::ArgDesc;
  using CommandDesc = cmdline::CommandDesc;
  using ValueKind = cmdline::ValueKind;

  // Levels of commands, the root the first: more than a match holds in place.
  static constexpr std::size_t max_levels = 6;

  void clear() {
    strings_.clear();
    lists_.clear();
    args_.clear();
    subs_.clear();
    groups_.clear();
  }

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  bool chance(std::size_t percent) { return below(100) < percent; }
  std::string_view keep(std::string text) { return strings_.emplace_back(std::move(text)); }
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[below(from.size())];
  }

  // A help text: words, and an ending that markup must escape or leave be.
  std::string_view help() {
    static const std::vector<std::string> words = {"Run", "the", "list", "AT&T", "a_b", "<x>", "*", "`c`", "[y]"};
    static const std::vector<std::string> endings = {"",  ".", "&", "&x", "_", "\\", "`",  "*", "<",  "|",
                                                     "#", "é", "!", " ",  "-", "'",  "\"", "]", "&#", ">"};
    if (chance(10)) return {};
    std::string out;
    for (std::size_t n = 1 + below(4); n > 0; --n) (out += out.empty() ? "" : " ") += pick(words);
    return keep(out + pick(endings));
  }

  std::string_view name(const std::vector<std::string_view>& taken) {
    static const std::vector<std::string> names = {
        "list", "List", "first_run", "run-all", "Go", "x", "deploy_v2", "a-b", "a_b", "a", "b", "Zed", "y2k"};
    for (;;) {
      const std::string& candidate = pick(names);
      if (std::find(taken.begin(), taken.end(), candidate) == taken.end()) return keep(candidate);
    }
  }

  std::vector<ArgDesc> arguments(bool positionals) {
    static const std::vector<std::string> ids = {
        "name", "count", "dry_run", "target", "level", "tag", "path", "all", "x", "limit", "mode", "files", "since"};
    static const std::vector<ValueKind> kinds = {ValueKind::Flag,
                                                 ValueKind::Text,
                                                 ValueKind::Path,
                                                 ValueKind::U64,
                                                 ValueKind::U32,
                                                 ValueKind::I64,
                                                 ValueKind::F64,
                                                 ValueKind::Count};
    static const std::vector<std::string_view> choices = {"zstd", "lz4", "none"};
    std::vector<ArgDesc> out;
    std::string shorts = "abcdefgijklmnopqrstuvwxyzABCDEFG";
    // Now and then a wide command, wider than a match holds in place: its
    // ids numbered, so that each is new.
    const bool wide = chance(6);
    const std::size_t count = wide ? 17 + below(48) : below(6);
    std::uint8_t index = 0;
    bool optional_seen = false;
    for (std::size_t i = 0; i < count; ++i) {
      std::string id = pick(ids);
      if (wide) id += "_" + std::to_string(i);
      if (std::any_of(out.begin(), out.end(), [&](const ArgDesc& a) { return a.id == id; })) continue;
      ArgDesc arg{.id = keep(id), .help = help()};
      std::string upper;
      for (const char c : id) upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      arg.value_name = keep(upper);
      const bool positional = positionals && chance(40) && (out.empty() || !out.back().list);
      if (positional) {
        arg.index = ++index;
        arg.kind = pick(std::vector<ValueKind>{
            ValueKind::Text, ValueKind::Path, ValueKind::U64, ValueKind::U32, ValueKind::I64, ValueKind::F64});
        const bool after_optional = optional_seen;
        arg.required = !optional_seen && chance(50);
        optional_seen = optional_seen || !arg.required;
        arg.list = arg.kind == ValueKind::Text && chance(25);
        arg.takes_rest = arg.list && chance(50);
        arg.after_separator = arg.list && !arg.takes_rest && !after_optional && chance(50);
      } else {
        std::string long_name = id;
        std::replace(long_name.begin(), long_name.end(), '_', '-');
        arg.long_name = keep(long_name);
        if (!shorts.empty() && chance(40)) {
          arg.short_name = shorts[below(shorts.size())];
          shorts.erase(shorts.find(arg.short_name), 1);
        }
        arg.kind = pick(kinds);
        const bool bare = arg.kind == ValueKind::Flag || arg.kind == ValueKind::Count;
        arg.required = !bare && chance(15);
        // A group's options: some taken after its subcommands too.
        arg.global = !positionals && chance(50);
        // Options given once for each value, hidden ones, others read from
        // the environment (a variable no test sets).
        arg.list = !bare && chance(15);
        arg.hidden = chance(10);
        if (!bare && chance(10)) arg.env = "KIV_ANY_GRAMMAR_UNSET";
      }
      // Narrower values: ranges, choices, lengths.
      const bool ranged = chance(35);
      // Ranges inside the kind's, at its edges, and wholly below zero.
      const bool edges = ranged && chance(30);
      if (ranged && (arg.kind == ValueKind::U64 || arg.kind == ValueKind::U32)) arg.min = 2, arg.max = 9000;
      if (edges && arg.kind == ValueKind::U64) arg.min = 7, arg.max = UINT64_MAX;
      if (edges && arg.kind == ValueKind::U32) arg.min = 7, arg.max = UINT32_MAX;
      if (ranged && arg.kind == ValueKind::I64) arg.min = -20, arg.max = 19;
      if (edges && arg.kind == ValueKind::I64)
        arg.min = INT64_MIN, arg.max = static_cast<std::uint64_t>(-3), arg.max_below_zero = true;
      if (arg.kind == ValueKind::Count) arg.max = pick(std::vector<std::uint64_t>{3, 255, UINT64_MAX});
      if (ranged && arg.kind == ValueKind::F64) {
        if (chance(50)) {
          arg.low = 0, arg.low_open = true;
        } else {
          arg.low = -1.5, arg.high = 2.5;
        }
      }
      if (arg.kind == ValueKind::Text && chance(20)) arg.choices = choices;
      const bool bare = arg.kind == ValueKind::Flag || arg.kind == ValueKind::Count;
      if (!arg.required && !arg.list && !bare && chance(30)) {
        arg.has_default = true;
        switch (arg.kind) {
          case ValueKind::U64: arg.default_value = edges ? "7" : "500"; break;
          case ValueKind::U32: arg.default_value = ranged ? "7" : "0"; break;
          case ValueKind::I64: arg.default_value = "-3"; break;
          case ValueKind::F64: arg.default_value = "0.5"; break;
          case ValueKind::Path: arg.default_value = "/tmp/x y"; break;
          default:
            arg.default_value =
                !arg.choices.empty() ? "lz4" : pick(std::vector<std::string_view>{"", "listen", "a b", "é"});
        }
      }
      if (arg.kind == ValueKind::Text && arg.choices.empty() && !arg.has_default && chance(15)) {
        arg.min_length = 1, arg.max_length = 3;
      }
      // Durations, a value type of the engine's; policies of options.
      if (!positional && arg.kind == ValueKind::Text && arg.choices.empty() && arg.min_length == 0 && chance(30)) {
        arg.value_type = &cmdline::value_type_of<std::chrono::milliseconds>, arg.typed = true;
        if (arg.has_default) arg.default_value = "30s";
      }
      if (!positional && !bare && !arg.list && chance(10)) arg.hyphen_values = true;
      if (!positional && arg.kind == ValueKind::Text && !arg.choices.empty() && !arg.hyphen_values && chance(30)) {
        arg.has_bare = true, arg.bare_value = arg.choices.front();
      }
      if (!positional && (arg.kind == ValueKind::Flag || (!arg.choices.empty() && !arg.list)) && chance(20)) {
        arg.negation = keep("no-" + std::string(arg.long_name));
        if (arg.kind != ValueKind::Flag) arg.negation_value = arg.choices.back();
      }
      out.push_back(arg);
    }
    // Conflicts among arguments that may be left out: flags, optionals, lists.
    for (ArgDesc& arg : out) {
      if (arg.required || !chance(35)) continue;
      const ArgDesc& other = out[below(out.size())];
      if (other.id == arg.id || other.required) continue;
      arg.conflicts = lists_.emplace_back(std::vector<std::string_view>{other.id});
    }
    // Options that need another option.
    for (ArgDesc& arg : out) {
      if (arg.positional() || !chance(15)) continue;
      const ArgDesc& other = out[below(out.size())];
      if (other.id == arg.id || other.positional()) continue;
      arg.needs = lists_.emplace_back(std::vector<std::string_view>{other.id});
    }
    return out;
  }

  // A group over some of the options: one of them required, or only one
  // allowed, or both.
  std::span<const cmdline::ArgGroup> groups(std::span<const ArgDesc> args) {
    std::vector<std::string_view> members;
    for (const ArgDesc& arg : args) {
      if (!arg.positional() && chance(50)) members.push_back(arg.id);
    }
    if (members.size() < 2 || !chance(30)) return {};
    const bool required = chance(50);
    return groups_.emplace_back(std::vector<cmdline::ArgGroup>{{.id = "grp",
                                                                .members = lists_.emplace_back(members),
                                                                .required = required,
                                                                .multiple = required && chance(50)}});
  }

  CommandDesc command(std::size_t depth, std::string_view name, bool root) {
    CommandDesc out{.name = name, .help = help()};
    // Now and then a program of one command: a root without subcommands.
    const bool groups = depth < max_levels && (root ? chance(90) : chance(35));
    if (groups) {
      std::vector<CommandDesc>& subs = subs_.emplace_back();
      std::vector<std::string_view> taken;
      for (std::size_t n = 1 + below(root ? 5 : 3); n > 0; --n) {
        const std::string_view sub_name = this->name(taken);
        taken.push_back(sub_name);
        CommandDesc sub = command(depth + 1, sub_name, false);
        sub.hidden = chance(15);
        if (chance(20)) {
          const std::string_view alias = this->name(taken);
          taken.push_back(alias);
          sub.aliases = lists_.emplace_back(std::vector<std::string_view>{alias});
        }
        subs.push_back(sub);
      }
      out.subcommands = subs;
      out.subcommand_required = root || chance(50);
    }
    // A group has options at most, which a call of a command under it gives
    // beside that command's own.
    if (!groups || chance(40)) {
      out.args = args_.emplace_back(arguments(!groups));
      out.groups = this->groups(out.args);
    }
    return out;
  }

  std::mt19937 rng_;
  std::deque<std::string> strings_;
  std::deque<std::vector<std::string_view>> lists_;
  std::deque<std::vector<ArgDesc>> args_;
  std::deque<std::vector<CommandDesc>> subs_;
  std::deque<std::vector<cmdline::ArgGroup>> groups_;
  CommandDesc root_{};
};

}  // namespace kiv::testing_support
