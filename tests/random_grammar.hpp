// Random command trees, for what every door promises of any grammar: names
// with capitals, '_' and '-', commands nested as deep as the engine holds,
// options on the root and on groups (global ones too), lists that stop at
// options or take the rest, lists and optionals in conflicts, defaults,
// aliases, hidden commands, help texts ending in any character. Each tree keeps the engine's rules
// (validate()); the same seed gives the same tree.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/validate.hpp"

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

  void clear() {
    strings_.clear();
    lists_.clear();
    args_.clear();
    subs_.clear();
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
    static const std::vector<ValueKind> kinds = {
        ValueKind::Flag, ValueKind::Text, ValueKind::Path, ValueKind::U64, ValueKind::U32};
    std::vector<ArgDesc> out;
    std::string shorts = "abcdefgijklmnopqrstuvwxyzABCDEFG";
    const std::size_t count = below(6);
    std::uint8_t index = 0;
    bool optional_seen = false;
    for (std::size_t i = 0; i < count; ++i) {
      std::string id = pick(ids);
      if (std::any_of(out.begin(), out.end(), [&](const ArgDesc& a) { return a.id == id; })) continue;
      ArgDesc arg{.id = keep(id), .help = help()};
      std::string upper;
      for (const char c : id) upper += c == '_' ? '_' : static_cast<char>(c - 'a' + 'A');
      arg.value_name = keep(upper);
      const bool positional = positionals && chance(40) && (out.empty() || !out.back().list);
      if (positional) {
        arg.index = ++index;
        arg.kind = pick(std::vector<ValueKind>{ValueKind::Text, ValueKind::Path, ValueKind::U64, ValueKind::U32});
        arg.required = !optional_seen && chance(50);
        optional_seen = optional_seen || !arg.required;
        arg.list = arg.kind == ValueKind::Text && chance(25);
        arg.takes_rest = arg.list && chance(50);
      } else {
        std::string long_name = id;
        std::replace(long_name.begin(), long_name.end(), '_', '-');
        arg.long_name = keep(long_name);
        if (chance(40)) {
          arg.short_name = shorts[below(shorts.size())];
          shorts.erase(shorts.find(arg.short_name), 1);
        }
        arg.kind = pick(kinds);
        arg.required = arg.kind != ValueKind::Flag && chance(15);
        // A group's options: some taken after its subcommands too.
        arg.global = !positionals && chance(50);
      }
      if (!arg.required && !arg.list && arg.kind != ValueKind::Flag && chance(30)) {
        arg.has_default = true;
        switch (arg.kind) {
          case ValueKind::U64: arg.default_value = "500"; break;
          case ValueKind::U32: arg.default_value = "0"; break;
          case ValueKind::Path: arg.default_value = "/tmp/x y"; break;
          default: arg.default_value = pick(std::vector<std::string_view>{"", "listen", "a b", "é"});
        }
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
    return out;
  }

  CommandDesc command(std::size_t depth, std::string_view name, bool root) {
    CommandDesc out{.name = name, .help = help()};
    const bool groups = depth < cmdline::max_depth && (root || chance(35));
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
    if (!groups || chance(40)) out.args = args_.emplace_back(arguments(!groups));
    return out;
  }

  std::mt19937 rng_;
  std::deque<std::string> strings_;
  std::deque<std::vector<std::string_view>> lists_;
  std::deque<std::vector<ArgDesc>> args_;
  std::deque<std::vector<CommandDesc>> subs_;
  CommandDesc root_{};
};

}  // namespace kiv::testing_support
