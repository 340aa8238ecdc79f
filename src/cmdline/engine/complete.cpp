#include "kiv/cmdline/complete.hpp"

#include <algorithm>

#include "kiv/cmdline/help.hpp"
#include "kiv/cmdline/matcher.hpp"
#include "kiv/cmdline/validate.hpp"

namespace kiv::cmdline {
namespace {

void offer(Completion& out, std::string value, std::string_view help, std::string_view word) {
  if (value.starts_with(word)) out.candidates.push_back({std::move(value), std::string(first_sentence(help))});
}

void add_subcommands(Completion& out, const CommandDesc& command, std::string_view word) {
  for (const CommandDesc& sub : command.subcommands) {
    if (!sub.hidden) offer(out, std::string(sub.name), sub.help, word);
  }
  offer(out, std::string(help_subcommand.name), help_subcommand.help, word);
}

// The long options of the command reached that may still be given: the
// matcher's `given` leaves out those given once for all and those that a
// conflict or a group refuses beside what is given.
void add_options(Completion& out, const Reached& at, std::string_view word) {
  const CommandDesc& command = *at.command;
  for (std::size_t i = 0; i < command.args.size(); ++i) {
    const ArgDesc& arg = command.args[i];
    if (!arg.positional() && !arg.hidden && !at.given[i]) {
      offer(out, "--" + std::string(arg.long_name), arg.help, word);
      if (!arg.negation.empty()) offer(out, "--" + std::string(arg.negation), arg.help, word);
    }
  }
  for (const ArgDesc* global : at.globals) offer(out, "--" + std::string(global->long_name), global->help, word);
  offer(out, "--help", help_option.help, word);
  if (!command.version.empty()) offer(out, "--version", version_option.help, word);
}

// What the value of `arg` may be, where it is known: its possible values
// that begin as `word` does (each after `prefix`, the option's part of the
// word), or the files of a path.
Completion values_for(const ArgDesc* arg, std::string_view word, std::string prefix = {}) {
  Completion out;
  if (arg == nullptr) return out;
  if (!arg->choices.empty()) {
    const std::string_view typed = word.substr(std::min(prefix.size(), word.size()));
    for (const std::string_view choice : arg->choices) {
      if (choice.starts_with(typed)) out.candidates.push_back({prefix + std::string(choice), {}});
    }
    return out;
  }
  if (arg->value_type != nullptr && arg->value_type->complete != nullptr) {
    const std::string_view typed = word.substr(std::min(prefix.size(), word.size()));
    for (std::string& candidate : arg->value_type->complete(typed)) {
      out.candidates.push_back({prefix + std::move(candidate), {}});
    }
    return out;
  }
  if (arg->kind == ValueKind::Path) {
    out.files = true;
    out.prefix = std::move(prefix);
  }
  return out;
}

}  // namespace

Completion complete(const CommandDesc& root, std::span<const std::string_view> words, std::size_t index) {
  if (index == 0 || index >= words.size() || !validate(root).empty()) return {};
  const std::optional<Reached> at = reach(root, words.first(index));
  if (!at) return {};
  const std::string_view word = words[index];
  Completion out;
  if (at->help) {
    // `help` names commands that have subcommands; -h and --help ask for its own help.
    if (!at->command->has_subcommands()) return out;
    if (word.starts_with('-')) {
      offer(out, "--help", help_option.help, word);
    } else {
      add_subcommands(out, *at->command, word);
    }
    return out;
  }
  // The parser reads an option word here as the next option, never as the value.
  if (at->pending != nullptr) return is_option_word(word) ? out : values_for(at->pending, word);
  if (at->list != nullptr) return values_for(at->list, word);
  if (!at->only_positionals && word.starts_with('-')) {
    if (is_option_word(word) && word != "--") {
      if (const OptionWord option = read_option_word(*at->command, word); option.attached) {
        // A value attached to its option: completed after the option's part.
        if (option.arg == nullptr || at->given[static_cast<std::size_t>(option.arg - at->command->args.data())])
          return out;
        return values_for(option.arg, word, std::string(word.substr(0, word.size() - option.attached->size())));
      }
    }
    add_options(out, *at, word);
    return out;
  }
  if (at->command->has_subcommands() && !at->only_positionals) {
    add_subcommands(out, *at->command, word);
    return out;
  }
  // A positional takes free text, or a path: nothing to invent.
  return values_for(at->positional, word);
}

}  // namespace kiv::cmdline
