// The check of a tree against a release's baseline: the two descriptions
// compared into named changes, the corpus replayed as command lines and as
// JSON calls, and each change classed for each audience it reaches.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cmdline/compat/baseline.hpp"
#include "cmdline/json/call.hpp"
#include "kiv/cmdline/compat.hpp"
#include "kiv/cmdline/json.hpp"
#include "kiv/cmdline/matcher.hpp"

namespace kiv::cmdline {

namespace {

using compat::Arg;
using compat::cat;
using compat::Command;
using compat::Description;
using compat::Line;
using json::Json;

// Who a change reaches: those who write command lines, those who send JSON
// calls, those who read a command's JSON, and agents calling MCP tools.
enum Audience : unsigned { command_line = 1, json_in = 2, json_out = 4, mcp = 8 };
constexpr std::array<std::pair<Audience, std::string_view>, 4> audiences = {
    {{command_line, "command_line"}, {json_in, "json_in"}, {json_out, "json_out"}, {mcp, "mcp"}}};

struct Change {
  std::vector<std::string> command;
  std::string change;
  std::string detail{};
  unsigned breaks = 0;  // the audiences it breaks; none: compatible
};

// A command as an MCP tool sees it: visible, and every group above it too.
bool is_tool(const Description& description, const Command& command) {
  if (!command.callable) return false;
  std::vector<std::string> path;
  for (const std::string& name : command.path) {
    path.push_back(name);
    const Command* above = description.command(path);
    if (above == nullptr || above->hidden) return false;
  }
  return true;
}

std::string joined(const std::vector<std::string>& names, char between = ' ') {
  std::string out;
  for (const std::string& name : names) (out += out.empty() ? "" : std::string(1, between)) += name;
  return out;
}

// ---- The descriptions compared ---------------------------------------------

class Comparison {
 public:
  Comparison(const CommandDesc& root, const Description& before, const Description& after)
      : root_(root), before_(before), after_(after) {}

  void run() {
    if (!before_.version.empty() && after_.version.empty()) {
      add({{}, "--version removed", {}, command_line});
    }
    // The root's own options, which every call of every command may give.
    const unsigned everyone = command_line | json_in | mcp;
    for (const Arg& old : before_.root.args) {
      const Arg* now = after_.root.arg(old.name);
      if (now == nullptr) {
        add({{}, "root option removed", old.shown(), everyone | json_out});
      } else {
        compare_argument(before_.root, old, after_.root, *now, everyone);
      }
    }
    compare_relations(before_.root, after_.root, everyone);
    for (const Arg& now : after_.root.args) {
      if (before_.root.arg(now.name) == nullptr) {
        add({{},
             now.required ? "new required root option" : "new root option",
             now.shown(),
             now.required ? everyone : 0U});
      }
    }
    if (before_.root.callable && !after_.root.callable) {
      add({{}, "command can no longer be called", {}, command_line | json_in | json_out | mcp});
    }
    std::set<std::vector<std::string>> reached;
    for (const Command& old : before_.commands) {
      const std::optional<std::vector<std::string>> path = resolve(old.path);
      const Command* now = !path || path->empty() ? nullptr : after_.command(*path);
      const bool tool = is_tool(before_, old);
      if (now == nullptr) {
        add({old.path, "command removed", {}, command_line | json_in | (tool ? mcp : 0U)});
        continue;
      }
      reached.insert(now->path);
      if (now->path != old.path) {
        // Still reached by its old name, an alias now: its JSON and its tool
        // carry the new one.
        add({old.path,
             "command renamed, its old name an alias",
             joined(old.path) + " -> " + joined(now->path),
             json_out | (tool ? mcp : 0U)});
      }
      compare_command(old, *now, tool && is_tool(after_, *now));
    }
    for (const Command& now : after_.commands) {
      if (!reached.contains(now.path)) add({now.path, "new command"});
    }
  }

  std::vector<Change> changes() && { return std::move(changes_); }
  // An argument's member today, by its member in the baseline: the same name,
  // or the one of the same option or place when its member was renamed.
  [[nodiscard]] std::string member_now(const std::vector<std::string>& path, const std::string& name) const {
    const auto found = renamed_.find({path, name});
    return found == renamed_.end() ? name : found->second;
  }

  // The path today of the command that `path` named in the baseline, through
  // names and aliases (empty for the root); none when it is gone.
  [[nodiscard]] std::optional<std::vector<std::string>> resolve(const std::vector<std::string>& path) const {
    const CommandDesc* command = &root_;
    std::vector<std::string> out;
    for (const std::string& name : path) {
      command = find_subcommand(*command, name);
      if (command == nullptr) return std::nullopt;
      out.emplace_back(command->name);
    }
    return out;
  }

 private:
  void add(Change change) { changes_.push_back(std::move(change)); }

  void compare_command(const Command& old, const Command& now, bool tool) {
    const unsigned callers = command_line | json_in | (tool ? mcp : 0U);
    const std::vector<std::string>& path = old.path;
    if (!old.hidden && now.hidden) add({path, "command hidden", {}, tool || is_tool(before_, old) ? mcp : 0U});
    if (old.hidden && !now.hidden) add({path, "command no longer hidden"});
    if (old.callable && !now.callable) {
      add({path, "command can no longer be called", {}, callers | json_out});
    }
    for (const std::string& alias : old.aliases) {
      if (std::find(now.aliases.begin(), now.aliases.end(), alias) == now.aliases.end() && alias != now.path.back()) {
        add({path, "alias removed", alias, command_line | json_in});
      }
    }
    for (const std::string& alias : now.aliases) {
      if (std::find(old.aliases.begin(), old.aliases.end(), alias) == old.aliases.end() && alias != old.path.back()) {
        add({path, "new alias", alias});
      }
    }
    if (old.help != now.help) add({path, "help changed"});
    std::set<std::string> matched;
    for (const Arg& arg : old.args) {
      const Arg* same = now.arg(arg.name);
      if (same == nullptr) same = renamed(old, arg, now);
      if (same == nullptr) {
        add({path, "argument removed", arg.shown(), callers | json_out});
        continue;
      }
      matched.insert(same->name);
      if (same->name != arg.name) {
        renamed_[{path, arg.name}] = same->name;
        add({path, "member renamed", arg.name + " -> " + same->name, json_in | json_out | (tool ? mcp : 0U)});
      }
      compare_argument(old, arg, now, *same, callers);
    }
    for (const Arg& arg : now.args) {
      if (matched.contains(arg.name)) continue;
      if (arg.required) {
        add({path, "new required argument", arg.shown(), callers});
      } else {
        add({path, "new optional argument", arg.shown()});
      }
    }
    compare_conflicts(old, now, callers);
    compare_relations(old, now, callers);
  }

  // The argument of `now` that stands where `arg` stood under another name:
  // the same long option, or the same place among the positionals.
  static const Arg* renamed(const Command& old, const Arg& arg, const Command& now) {
    for (const Arg& candidate : now.args) {
      if (old.arg(candidate.name) != nullptr) continue;  // one of its own
      if (!arg.positional && candidate.long_name == arg.long_name) return &candidate;
      if (arg.positional && candidate.positional && now.place(candidate) == old.place(arg)) return &candidate;
    }
    return nullptr;
  }

  void compare_argument(
      const Command& old_command, const Arg& old, const Command& now_command, const Arg& now, unsigned callers) {
    const std::vector<std::string>& path = old_command.path;
    const std::string shown = old.shown();
    if (old.positional != now.positional) {
      add({path, old.positional ? "positional became an option" : "option became a positional", shown, command_line});
    } else if (old.positional) {
      if (old_command.place(old) != now_command.place(now)) {
        add({path,
             "positional moved",
             shown + ": place " + std::to_string(old_command.place(old)) + " -> " +
                 std::to_string(now_command.place(now)),
             command_line});
      }
    } else if (old.long_name != now.long_name) {
      add({path, "option renamed", shown + " -> " + now.long_name, command_line});
    }
    if (old.short_name != now.short_name) {
      if (old.short_name.empty()) {
        add({path, "new short option", shown + ": " + now.short_name});
      } else {
        add({path,
             "short option removed or changed",
             shown + ": " + old.short_name + " -> " + now.short_name,
             command_line});
      }
    }
    if (old.type != now.type) {
      const std::string detail = shown + ": " + old.type + " -> " + now.type;
      if (old.type == "u32" && now.type == "u64") {
        add({path, "wider type", detail, json_out});  // a reader of its JSON may hold 32 bits only
      } else if (old.type == "u64" && now.type == "u32") {
        add({path, "narrower type", detail, callers});
      } else {
        add({path, "type changed", detail, callers | json_out});
      }
    }
    // A type of the program's own: another type, or other words of it (which
    // may take fewer: the gate cannot tell a wider pattern from a narrower).
    if (old.type == now.type && old.value_type != now.value_type) {
      add({path, "value type changed", cat(shown, ": ", old.value_type, " -> ", now.value_type), callers | json_out});
    } else if (old.type == now.type && old.pattern != now.pattern) {
      add({path, "value form changed", cat(shown, ": ", old.pattern, " -> ", now.pattern), callers});
    }
    // Given alone: the next word was its value before, or it is refused now;
    // its value alone changed. A negation gone breaks those who write it.
    if (old.bare_value != now.bare_value) {
      add({path,
           "value given alone changed",
           cat(shown, ": ", old.bare_value.value_or("(none)"), " -> ", now.bare_value.value_or("(none)")),
           command_line});
    }
    if (!old.negation.empty() && old.negation != now.negation) {
      add({path,
           "negation removed or renamed",
           cat(shown, ": ", old.negation, " -> ", now.negation.empty() ? "none" : now.negation),
           command_line});
    }
    // A nullable member is one that may be absent: no default, not required.
    const auto nullable = [](const Arg& arg) {
      return arg.type != "flag" && !arg.list && !arg.required && arg.default_value.is_null() &&
             arg.default_from.empty();
    };
    if (old.required != now.required) {
      if (now.required) {
        add({path, "argument now required", shown, callers});
      } else {
        add({path, "argument no longer required", shown, nullable(now) ? json_out : 0U});
      }
    }
    if (old.default_value != now.default_value || old.default_from != now.default_from) {
      const auto said = [](const Arg& arg) {
        return arg.default_from.empty() ? arg.default_value.dump() : "(" + arg.default_from + ")";
      };
      const std::string detail = shown + ": " + said(old) + " -> " + said(now);
      if (old.required && old.default_value.is_null() && old.default_from.empty()) {
        add({path, "default added to a required argument", detail});
      } else {
        add({path, "default changed", detail, callers | json_out});  // the same line, another value out
      }
    }
    if (old.list != now.list && !old.positional && !now.positional) {
      // An option given once for each value: a command line that gives it
      // once is still taken; in JSON, a value becomes an array of them.
      if (now.list) {
        add({path, "option now repeated", shown, (callers & ~command_line) | json_out});
      } else {
        add({path, "option no longer repeated", shown, callers | json_out});
      }
    } else if (old.list != now.list) {
      if (now.list) {
        // One word is still one value on a command line (unless it must now
        // follow "--"); in JSON, a string becomes an array.
        add({path, "now a trailing list", shown, (callers & (now.after_separator ? ~0U : ~command_line)) | json_out});
      } else {
        add({path, "no longer a trailing list", shown, callers | json_out});
      }
    }
    if (old.list && now.list && old.takes_rest != now.takes_rest) {
      // Words after the list's first that name options: options now, or words of the list.
      add({path, now.takes_rest ? "now takes the rest" : "no longer takes the rest", shown, callers & command_line});
    }
    if (old.list && now.list && old.after_separator != now.after_separator) {
      // Its words given before "--": refused now, or taken now.
      add({path,
           now.after_separator ? "now given only after '--'" : "no longer only after '--'",
           shown,
           now.after_separator ? callers & command_line : 0U});
    }
    // A check of the program's own, by the name it states: one added or
    // renamed may refuse values it took; one dropped refuses none.
    if (!old.validator && now.validator) {
      add({path,
           "validator added",
           cat(shown, ": ", now.validator->empty() ? "(not named)" : *now.validator),
           callers});
    } else if (old.validator && !now.validator) {
      add({path, "validator removed", shown});
    } else if (old.validator && now.validator && *old.validator != *now.validator) {
      if (old.validator->empty()) {
        add({path, "validator named", cat(shown, ": ", *now.validator)});
      } else if (now.validator->empty()) {
        // The gate can no longer tell the check from a stricter one.
        add({path, "validator no longer named", cat(shown, ": ", *old.validator), callers});
      } else {
        add({path, "validator changed", cat(shown, ": ", *old.validator, " -> ", *now.validator), callers});
      }
    }
    if (old.hyphen_values != now.hyphen_values) {
      // `--reason -x`: refused now, or taken now.
      add({path,
           now.hyphen_values ? "value may now begin with '-'" : "value may no longer begin with '-'",
           shown,
           now.hyphen_values ? 0U : callers & command_line});
    }
    if (old.type == now.type) compare_values(path, shown, old, now, callers);
    if (!old.env.empty() && old.env != now.env) {
      // One who set the variable gets the default, or a failure, now.
      add({path,
           "environment variable removed or renamed",
           cat(shown, ": ", old.env, " -> ", now.env.empty() ? "none" : now.env),
           callers});
    } else if (old.env.empty() && !now.env.empty()) {
      add({path, "new environment variable", cat(shown, ": ", now.env)});
    }
    if (old.hidden != now.hidden) add({path, now.hidden ? "argument hidden" : "argument no longer hidden", shown});
    for (const std::string& alias : old.aliases) {
      if (std::find(now.aliases.begin(), now.aliases.end(), alias) == now.aliases.end() && alias != now.long_name) {
        add({path, "option alias removed", cat(shown, ": ", alias), command_line});
      }
    }
    for (const std::string& alias : now.aliases) {
      if (std::find(old.aliases.begin(), old.aliases.end(), alias) == old.aliases.end() && alias != old.long_name) {
        add({path, "new option alias", cat(shown, ": ", alias)});
      }
    }
    if (old.global != now.global) {
      // A global option is still taken where it was; one no longer global is
      // refused after a subcommand.
      add({path, now.global ? "now global" : "no longer global", shown, now.global ? 0U : callers & command_line});
    }
    if (old.help != now.help || old.value_name != now.value_name) add({path, "help changed", shown});
  }

  // The values an argument of the same type takes: its range, its choices,
  // its length. Fewer break those who give it; more break nobody.
  void compare_values(const std::vector<std::string>& path,
                      const std::string& shown,
                      const Arg& old,
                      const Arg& now,
                      unsigned callers) {
    const Range was = range_of(old);
    const Range is = range_of(now);
    const bool narrower = is.low > was.low || (is.low == was.low && is.low_open && !was.low_open) ||
                          is.high < was.high || (is.high == was.high && is.high_open && !was.high_open);
    const bool wider = is.low < was.low || (is.low == was.low && !is.low_open && was.low_open) || is.high > was.high ||
                       (is.high == was.high && !is.high_open && was.high_open);
    const std::string bounds = cat(shown, ": ", bounds_text(old), " -> ", bounds_text(now));
    if (narrower) {
      add({path, "range narrowed", bounds, callers});
    } else if (wider) {
      add({path, "range widened", bounds});
    }
    if (!old.choices.empty() && now.choices.empty()) add({path, "values no longer limited", shown});
    if (old.choices.empty() && !now.choices.empty()) add({path, "values now limited", shown, callers});
    if (!old.choices.empty() && !now.choices.empty()) {
      for (const std::string& value : old.choices) {
        if (std::find(now.choices.begin(), now.choices.end(), value) == now.choices.end()) {
          add({path, "value no longer taken", cat(shown, ": ", value), callers});
        }
      }
      for (const std::string& value : now.choices) {
        if (std::find(old.choices.begin(), old.choices.end(), value) == old.choices.end()) {
          add({path, "new value", cat(shown, ": ", value)});
        }
      }
    }
    const std::size_t longest = std::numeric_limits<std::size_t>::max();
    const std::size_t was_longest = old.max_length.value_or(longest), is_longest = now.max_length.value_or(longest);
    if (now.min_length > old.min_length || is_longest < was_longest) {
      add({path, "length narrowed", shown, callers});
    } else if (now.min_length != old.min_length || is_longest != was_longest) {
      add({path, "length widened", shown});
    }
  }

  // The bounds of a number, its kind's own where it declares none; exact for
  // every 64-bit integer.
  struct Range {
    long double low = -std::numeric_limits<long double>::infinity();
    long double high = std::numeric_limits<long double>::infinity();
    bool low_open = false;
    bool high_open = false;
  };
  static long double bound(const Json& value) {
    if (value.is_number_unsigned()) return static_cast<long double>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return static_cast<long double>(value.get<std::int64_t>());
    return static_cast<long double>(value.get<double>());
  }
  static Range range_of(const Arg& arg) {
    Range out;
    if (arg.type == "u64" || arg.type == "u32" || arg.type == "count") out.low = 0;
    if (arg.type == "u64") out.high = static_cast<long double>(std::numeric_limits<std::uint64_t>::max());
    if (arg.type == "u32") out.high = static_cast<long double>(std::numeric_limits<std::uint32_t>::max());
    if (arg.type == "i64") {
      out.low = static_cast<long double>(std::numeric_limits<std::int64_t>::min());
      out.high = static_cast<long double>(std::numeric_limits<std::int64_t>::max());
    }
    if (arg.minimum.is_number()) out.low = bound(arg.minimum);
    if (arg.maximum.is_number()) out.high = bound(arg.maximum);
    out.low_open = arg.minimum_open;
    out.high_open = arg.maximum_open;
    return out;
  }
  static std::string bounds_text(const Arg& arg) {
    return cat(arg.minimum.is_null() ? "" : arg.minimum.dump(),
               arg.minimum_open ? "<" : "",
               "..",
               arg.maximum_open || arg.maximum.is_null() ? "" : "=",
               arg.maximum.is_null() ? "" : arg.maximum.dump());
  }

  // The needs and groups of a command's arguments: each one more a failure
  // for some line that was taken, each one fewer none.
  void compare_relations(const Command& old, const Command& now, unsigned callers) {
    std::set<std::pair<std::string, std::string>> was;
    for (const Arg& arg : old.args) {
      for (const std::string& other : arg.needs)
        was.emplace(member_now(old.path, arg.name), member_now(old.path, other));
    }
    std::set<std::pair<std::string, std::string>> is;
    for (const Arg& arg : now.args) {
      for (const std::string& other : arg.needs) is.emplace(arg.name, other);
    }
    for (const auto& [a, b] : is) {
      if (!was.contains({a, b})) add({old.path, "new need", cat(a, " needs ", b), callers});
    }
    for (const auto& [a, b] : was) {
      if (!is.contains({a, b})) add({old.path, "need dropped", cat(a, " needs ", b)});
    }
    // A group that is not declared constrains nothing.
    const auto find = [](const Command& command, const std::string& name) {
      const auto found = std::find_if(
          command.groups.begin(), command.groups.end(), [&](const compat::Group& g) { return g.name == name; });
      return found == command.groups.end() ? compat::Group{name, {}, false, true} : *found;
    };
    std::set<std::string> names;
    for (const compat::Group& group : old.groups) names.insert(group.name);
    for (const compat::Group& group : now.groups) names.insert(group.name);
    for (const std::string& name : names) {
      compat::Group then = find(old, name);
      const compat::Group group = find(now, name);
      for (std::string& member : then.members) member = member_now(old.path, member);
      const auto in = [](const compat::Group& g, const std::string& member) {
        return std::find(g.members.begin(), g.members.end(), member) != g.members.end();
      };
      if (group.required && !then.required) add({old.path, "group now required", name, callers});
      if (!group.required && then.required) add({old.path, "group no longer required", name});
      if (!group.multiple && then.multiple) add({old.path, "group now allows one", name, callers});
      if (group.multiple && !then.multiple) add({old.path, "group allows more", name});
      // Of a group that requires one, a member fewer; of one that allows
      // one, a member more.
      if (group.required && then.required) {
        for (const std::string& member : then.members) {
          if (!in(group, member)) add({old.path, "member left a required group", cat(name, ": ", member), callers});
        }
      }
      if (!group.multiple && !then.multiple) {
        for (const std::string& member : group.members) {
          if (!in(then, member))
            add({old.path, "member joined a group that allows one", cat(name, ": ", member), callers});
        }
      }
    }
  }

  // Each pair of arguments that may not go together, once whichever declares it.
  void compare_conflicts(const Command& old, const Command& now, unsigned callers) {
    const auto pairs = [&](const Command& command, bool renaming) {
      std::set<std::pair<std::string, std::string>> out;
      for (const Arg& arg : command.args) {
        for (const std::string& other : arg.conflicts) {
          std::string a = renaming ? member_now(old.path, arg.name) : arg.name;
          std::string b = renaming ? member_now(old.path, other) : other;
          if (b < a) std::swap(a, b);
          out.emplace(std::move(a), std::move(b));
        }
      }
      return out;
    };
    const auto was = pairs(old, true);
    const auto is = pairs(now, false);
    for (const auto& [a, b] : is) {
      if (!was.contains({a, b})) add({old.path, "new conflict", cat(a, " with ", b), callers});
    }
    for (const auto& [a, b] : was) {
      if (!is.contains({a, b})) add({old.path, "conflict dropped", cat(a, " with ", b)});
    }
  }

  const CommandDesc& root_;
  const Description& before_;
  const Description& after_;
  std::vector<Change> changes_;
  std::map<std::pair<std::vector<std::string>, std::string>, std::string> renamed_;
};

// ---- The corpus replayed ------------------------------------------------------

// A line of the corpus that an audience no longer gets as it did: what it
// gives that audience now.
struct Broken {
  const Line* line;
  std::vector<std::string> path;  // of the command it gave in the baseline
  Audience audience;
  Json now;
  bool parses;  // it gives a command now, another one
};

class Replay {
 public:
  Replay(const CommandDesc& root, const Comparison& comparison, const Description& before, const Description& after)
      : root_(root), comparison_(comparison), before_(before), after_(after) {}

  void line(const Line& line) {
    if (!line.kind.empty()) {
      // A request for help or the version: answered so still.
      const Parsed parsed = parse(line.words);
      if (parsed.kind != line.kind) broken_.push_back({&line, {}, command_line, parsed.json, false});
      return;
    }
    std::vector<std::string> path;
    for (const Json& name : line.call["command"]) path.push_back(name.get<std::string>());
    // As a command line: the same command for its writer, and for a reader of
    // its JSON the same output, names and all.
    const Parsed written = parse(line.words);
    if (!written.parses) {
      broken_.push_back({&line, path, command_line, written.json, false});
    } else {
      if (!same_meaning(path, line.call, written.json)) {
        broken_.push_back({&line, path, command_line, written.json, true});
      }
      if (!same_output(line.call, written.json)) broken_.push_back({&line, path, json_out, written.json, true});
    }
    // As a JSON call, as a caller writes it: what the command takes without
    // being told left out. And as the tool of its command.
    const Result<std::vector<std::string>> words = json_command_line(root_, json::write(as_written(path, line.call)));
    const Parsed called = words ? parse(*words) : Parsed{false, failure_object(words.error()), {}};
    const bool taken = called.parses && same_meaning(path, line.call, called.json);
    if (!taken) broken_.push_back({&line, path, json_in, called.json, called.parses});
    const Command* command = before_.command(path);
    if (command != nullptr && is_tool(before_, *command)) {
      const Command* tool = after_.command(path);
      const bool gone = tool == nullptr || !is_tool(after_, *tool);
      if (!taken || gone) {
        broken_.push_back({&line, path, mcp, gone ? Json("no tool " + joined(path, '_')) : called.json, taken});
      }
    }
  }

  std::vector<Broken> broken() && { return std::move(broken_); }

 private:
  // What words give the parser: the call, or the failure as failure_json
  // writes it, with its kind.
  struct Parsed {
    bool parses;
    Json json;
    std::string_view kind;
  };
  [[nodiscard]] Parsed parse(const std::vector<std::string>& words) const {
    const std::vector<std::string_view> argv(words.begin(), words.end());
    MatchResult match;  // holds the words it read: used while argv stands
    if (const std::optional<ParseError> failure = cmdline::match(root_, argv, match)) {
      return {false, failure_object(*failure), to_string(failure->kind)};
    }
    return {true, json::call_of(root_, match), {}};
  }

  static Json failure_object(const ParseError& error) { return Json::parse(failure_json(error)); }

  // The call without the members that say what leaving them out says: a
  // default, a flag off, an empty list, an absent optional.
  [[nodiscard]] Json as_written(const std::vector<std::string>& path, const Json& call) const {
    const Command* command = before_.command(path);
    Json out = call;
    if (command == nullptr) return out;
    Json& arguments = out["arguments"];
    for (const Arg& arg : command->args) {
      const auto found = arguments.find(arg.name);
      if (found == arguments.end()) continue;
      const Json& value = *found;
      const bool implied = value.is_null() || value == false || value == Json::array() ||
                           (!arg.default_value.is_null() && value == arg.default_value);
      if (implied && !arg.required) arguments.erase(found);
    }
    return out;
  }

  // The same command with the same values, as one who gives it sees it: the
  // command reached by the names it gave, each value under its member of
  // today (an argument added since, which it could not give, is the
  // description's to judge).
  bool same_meaning(const std::vector<std::string>& path, const Json& then, const Json& now) const {
    const std::optional<std::vector<std::string>> resolved = comparison_.resolve(path);
    if (!resolved || (resolved->empty() && !path.empty())) return false;
    Json names = Json::array();
    for (const std::string& name : *resolved) names.push_back(name);
    if (now["command"] != names) return false;
    for (const auto& [name, value] : then["arguments"].items()) {
      const auto found = now["arguments"].find(comparison_.member_now(path, name));
      if (!same_value(value, found == now["arguments"].end() ? Json(nullptr) : *found)) return false;
    }
    return true;
  }

  // Values that one who gives them cannot tell apart: not given (null, false,
  // an empty list), or one value that is now a list of it.
  static bool same_value(const Json& then, const Json& now) {
    const auto absent = [](const Json& value) { return value.is_null() || value == false || value == Json::array(); };
    return then == now || (absent(then) && absent(now)) || (now.is_array() && now.size() == 1 && now[0] == then);
  }

  // The same JSON as one who reads it sees it: the same names, each member
  // with its value (members added since are new to that reader, not changed).
  static bool same_output(const Json& then, const Json& now) {
    if (then["command"] != now["command"]) return false;
    for (const auto& [name, value] : then["arguments"].items()) {
      const auto found = now["arguments"].find(name);
      if (found == now["arguments"].end() || *found != value) return false;
    }
    return true;
  }

  const CommandDesc& root_;
  const Comparison& comparison_;
  const Description& before_;
  const Description& after_;
  std::vector<Broken> broken_;
};

// ---- The report ------------------------------------------------------------

Json names_of(unsigned breaks) {
  Json out = Json::array();
  for (const auto& [audience, name] : audiences) {
    if ((breaks & audience) != 0) out.push_back(name);
  }
  return out;
}

std::string_view name_of(Audience audience) {
  return audiences[static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(audience)))].second;
}

Json line_json(const Broken& broken) {
  Json out = Json::object();
  out["what"] = broken.line->what;
  out["words"] = Json::array();
  for (const std::string& word : broken.line->words) out["words"].push_back(json::word_json(word));
  if (broken.line->kind.empty()) {
    out["command"] = broken.line->call;
  } else {
    out["kind"] = broken.line->kind;
  }
  out["audience"] = name_of(broken.audience);
  out["now"] = broken.now;
  return out;
}

bool below(const std::vector<std::string>& path, const std::vector<std::string>& command) {
  return path.size() >= command.size() && std::equal(command.begin(), command.end(), path.begin());
}

// What a line broken for an audience, and cited by no change, is called.
std::string_view unexplained(const Broken& broken) {
  switch (broken.audience) {
    case command_line: return broken.parses ? "line parses to another command" : "line no longer parses";
    case json_in: return broken.parses ? "call gives another command" : "call no longer taken";
    case json_out: return "output changed";
    case mcp: return "tool call no longer taken";
  }
  return {};
}

Json error_object(const std::string& message) { return Json{{"error", message}}; }

}  // namespace

std::string compat_description(const CommandDesc& root) { return json::write(compat::describe(root), 2); }

std::string compat_check(const CommandDesc& root, std::string_view description, std::string_view corpus) {
  Description before;
  Description after;
  std::vector<Line> lines;
  try {
    before = compat::read_description(description);
    lines = compat::read_corpus(corpus);
    after = compat::read_description(root);
  } catch (const compat::BadBaseline& error) {
    return json::write(error_object(error.what()));
  }
  const std::optional<compat::Version> was = compat::read_version(before.version);
  const std::optional<compat::Version> is = compat::read_version(after.version);
  if (!was) return json::write(error_object("the baseline's version '" + before.version + "' is not a version"));
  // A tree with no version (--version dropped) announces nothing.
  if (!is && !after.version.empty()) {
    return json::write(error_object("the tree's version '" + after.version + "' is not a version"));
  }

  Comparison comparison(root, before, after);
  comparison.run();
  Replay replay(root, comparison, before, after);
  for (const Line& line : lines) replay.line(line);
  const std::vector<Broken> broken = std::move(replay).broken();
  std::vector<Change> changes = std::move(comparison).changes();

  // Each breaking change with the first line it breaks, for an audience it
  // breaks: a line of its command or of one below it.
  std::vector<bool> cited(broken.size(), false);
  Json listed = Json::array();
  unsigned broken_for = 0;
  const auto entry = [&](const Change& change) {
    broken_for |= change.breaks;
    Json out = Json::object();
    out["class"] = change.breaks != 0 ? "breaking" : "compatible";
    out["breaks"] = names_of(change.breaks);
    out["command"] = change.command;
    out["change"] = change.change;
    out["detail"] = change.detail.empty() ? Json(nullptr) : Json(change.detail);
    out["line"] = nullptr;
    return out;
  };
  for (const Change& change : changes) {
    Json out = entry(change);
    Json counts = Json::object();  // the lines it breaks, by audience
    for (std::size_t i = 0; i < broken.size(); ++i) {
      if ((change.breaks & broken[i].audience) == 0 || !below(broken[i].path, change.command)) continue;
      if (out["line"].is_null()) out["line"] = line_json(broken[i]);
      Json& count = counts[std::string(name_of(broken[i].audience))];
      count = count.is_null() ? 1 : count.get<std::size_t>() + 1;
      cited[i] = true;
    }
    if (!counts.empty()) out["lines_broken_for"] = std::move(counts);
    listed.push_back(std::move(out));
  }
  // Lines broken by what no description shows (a default that help does not
  // show, a parser that reads otherwise): a change for each command, audience
  // and way of breaking, with the first line it breaks.
  std::map<std::string, std::size_t> grouped;  // at listed[index]
  for (std::size_t i = 0; i < broken.size(); ++i) {
    if (cited[i]) continue;
    const std::string_view what = unexplained(broken[i]);
    const std::string key = joined(broken[i].path) + '\n' + std::string(what);
    if (const auto group = grouped.find(key); group != grouped.end()) {
      Json& count = listed[group->second]["lines_broken"];
      count = count.get<std::size_t>() + 1;
      continue;
    }
    Json out = entry({broken[i].path, std::string(what), broken[i].line->what, broken[i].audience});
    out["line"] = line_json(broken[i]);
    out["lines_broken"] = 1;
    grouped.emplace(key, listed.size());
    listed.push_back(std::move(out));
  }
  Json out = Json::object();
  out["baseline_version"] = before.version;
  out["version"] = after.version;
  out["lines"] = lines.size();
  out["breaking"] = broken_for != 0;
  out["passes"] = broken_for == 0 || (is && is->numbers[0] > was->numbers[0]);
  Json by_audience = Json::object();
  for (const auto& [audience, name] : audiences) {
    by_audience[std::string(name)] = (broken_for & audience) != 0 ? "breaking" : "compatible";
  }
  out["audiences"] = std::move(by_audience);
  out["changes"] = std::move(listed);
  return json::write(out);
}

}  // namespace kiv::cmdline
