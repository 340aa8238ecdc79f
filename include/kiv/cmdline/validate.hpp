// Consistency rules of a command tree, checked at compile time where the tree
// is constant: a defect of the grammar fails the build, never a parse.
#pragma once

#include <string_view>

#include "kiv/cmdline/detail/convert.hpp"
#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/detail/text/utf8.hpp"

namespace kiv::cmdline {

namespace detail {

constexpr bool names_clash(const CommandDesc& a, const CommandDesc& b) {
  if (a.name == b.name) return true;
  for (const std::string_view alias : b.aliases) {
    if (alias == a.name) return true;
  }
  for (const std::string_view alias : a.aliases) {
    if (alias == b.name) return true;
    for (const std::string_view other : b.aliases) {
      if (alias == other) return true;
    }
  }
  return false;
}

constexpr std::string_view validate_args(const CommandDesc& command) {
  if (command.args.size() > max_args) return "too many arguments";
  std::size_t position = 0;
  bool optional_positional_seen = false;
  bool list_seen = false;
  for (std::size_t i = 0; i < command.args.size(); ++i) {
    const ArgDesc& arg = command.args[i];
    if (arg.id.empty() || arg.value_name.empty()) return "an argument without id or value name";
    if (command.group && command.group->id == arg.id) return "an argument id equals the group id";
    for (std::size_t j = 0; j < i; ++j) {
      const ArgDesc& other = command.args[j];
      if (other.id == arg.id) return "two arguments share an id";
      if (!arg.positional() && other.long_name == arg.long_name) return "two options share a long name";
      if (arg.short_name != '\0' && other.short_name == arg.short_name) return "two options share a short name";
    }
    if (arg.kind == ValueKind::Flag && (arg.positional() || arg.required || arg.has_default || arg.list)) {
      return "a flag must be an option without default, list or required mark";
    }
    if (arg.required && arg.has_default) return "a required argument with a default";
    if (arg.short_name == 'h' || arg.short_name == 'V' || arg.long_name == "help" || arg.long_name == "version") {
      return "an option takes a name reserved for help or version";
    }
    if (arg.has_default) {
      if (arg.kind == ValueKind::U64 && !detail::to_u64(arg.default_value).refusal.empty())
        return "a default that does not convert";
      if (arg.kind == ValueKind::U32 && !detail::to_u32(arg.default_value).refusal.empty())
        return "a default that does not convert";
      if (arg.kind == ValueKind::Path && arg.default_value.empty()) return "a default that does not convert";
      if (!detail::text::is_valid_utf8(arg.default_value)) return "a default that does not convert";
    }
    for (const std::string_view other : arg.conflicts) {
      bool known = false;
      for (const ArgDesc& candidate : command.args) known = known || (candidate.id == other && candidate.id != arg.id);
      if (!known) return "a conflict names no other argument of the command";
    }
    if (arg.positional()) {
      if (arg.index != ++position) return "positional indexes must count 1, 2, ... in declaration order";
      if (list_seen) return "a list must be the last positional";
      if (arg.required && optional_positional_seen) return "a required positional after an optional one";
      optional_positional_seen = optional_positional_seen || !arg.required;
      list_seen = arg.list;
    } else {
      if (arg.index != 0) return "an option with a positional index";
      if (arg.list) return "a list must be positional";
      if (arg.long_name.starts_with('-') || arg.long_name.find('=') != std::string_view::npos)
        return "a malformed long name";
    }
  }
  if (command.group) {
    for (const std::string_view member : command.group->members) {
      bool known = false;
      for (const ArgDesc& arg : command.args) known = known || arg.id == member;
      if (!known) return "a group member names no argument";
    }
  }
  if (position > 0 && command.has_subcommands()) return "a command with both positionals and subcommands";
  return {};
}

}  // namespace detail

// The first rule the tree under `command` breaks, or an empty text.
constexpr std::string_view validate(const CommandDesc& command, std::size_t depth = 1) {
  if (depth > max_depth) return "commands nested too deeply";
  if (command.name.empty() || command.name.starts_with('-')) return "a command without a proper name";
  if (const std::string_view problem = detail::validate_args(command); !problem.empty()) return problem;
  for (std::size_t i = 0; i < command.subcommands.size(); ++i) {
    const CommandDesc& sub = command.subcommands[i];
    if (sub.name == "help") return "the name help is reserved";
    for (const std::string_view alias : sub.aliases) {
      if (alias == "help" || alias.empty() || alias.starts_with('-')) return "a malformed alias";
    }
    if (!sub.version.empty()) return "only the root has a version";
    for (std::size_t j = 0; j < i; ++j) {
      if (detail::names_clash(sub, command.subcommands[j])) return "two subcommands share a name or alias";
    }
    if (const std::string_view problem = validate(sub, depth + 1); !problem.empty()) return problem;
  }
  return {};
}

}  // namespace kiv::cmdline
