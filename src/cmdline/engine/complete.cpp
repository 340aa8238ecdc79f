#include "kiv/cmdline/complete.hpp"

#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "kiv/cmdline/detail/text/utf8.hpp"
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

// A word a shell may show and insert as it is: UTF-8 without control
// characters (no escape sequence from a program's data reaches the terminal).
bool shown_safely(std::string_view word) {
  if (!detail::text::is_valid_utf8(word)) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const auto c = static_cast<unsigned char>(word[i]);
    const bool c1 = c == 0xC2 && i + 1 < word.size() && static_cast<unsigned char>(word[i + 1]) < 0xA0;
    if (c < 0x20 || c == 0x7F || c1) return false;
  }
  return true;
}

// The candidates of an argument's completion function, asked on a thread of
// their own and waited for completion_time_limit at most; nothing when it is
// slower, fails or cannot start. A function still running is left to finish
// on its own: it holds only what it was given.
std::vector<Candidate> bounded_candidates(ValueCompleter function,
                                          std::string_view typed,
                                          std::span<const std::string_view> line) {
  struct Given {
    std::string typed;
    std::vector<std::string> line;
  };
  auto given = std::make_shared<Given>(Given{std::string(typed), std::vector<std::string>(line.begin(), line.end())});
  std::packaged_task<std::vector<Candidate>()> task([function, given] {
    const std::vector<std::string_view> words(given->line.begin(), given->line.end());
    return function(given->typed, words);
  });
  std::future<std::vector<Candidate>> answer = task.get_future();
  try {
    std::thread(std::move(task)).detach();
  } catch (const std::system_error&) {
    return {};
  }
  if (answer.wait_for(completion_time_limit) != std::future_status::ready) return {};
  try {
    return answer.get();
  } catch (...) {  // whatever the function throws, it offers nothing
    return {};
  }
}

// What the value of `arg` may be, where it is known: its possible values
// that begin as `word` does (each after `prefix`, the option's part of the
// word), those its completion function gives, or the files of a path.
// `line`: the words before the cursor.
Completion values_for(const ArgDesc* arg,
                      std::string_view word,
                      std::span<const std::string_view> line,
                      bool option_words,
                      std::string prefix = {}) {
  Completion out;
  if (arg == nullptr) return out;
  const std::string_view typed = word.substr(std::min(prefix.size(), word.size()));  // the value's part
  if (arg->complete_with != nullptr) {
    for (Candidate& candidate : bounded_candidates(arg->complete_with, typed, line)) {
      // Not one the parser would read as an option here (a queue named --help).
      const bool taken = option_words || !prefix.empty() || !is_option_word(candidate.value);
      if (taken && candidate.value.starts_with(typed) && shown_safely(candidate.value) &&
          shown_safely(candidate.description)) {
        candidate.value.insert(0, prefix);
        out.candidates.push_back(std::move(candidate));
      }
    }
  }
  if (!arg->choices.empty()) {
    for (const std::string_view choice : arg->choices) {
      if (choice.starts_with(typed)) out.candidates.push_back({prefix + std::string(choice), {}});
    }
    return out;
  }
  if (arg->value_type != nullptr && arg->value_type->complete != nullptr) {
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
  const std::span<const std::string_view> line = words.first(index);
  if (at->pending != nullptr) {
    const bool hyphen = at->pending->hyphen_values;
    return is_option_word(word) && !hyphen ? out : values_for(at->pending, word, line, hyphen);
  }
  if (at->list != nullptr) return values_for(at->list, word, line, at->only_positionals || at->list->takes_rest);
  if (!at->only_positionals && word.starts_with('-')) {
    if (is_option_word(word) && word != "--") {
      if (const OptionWord option = read_option_word(*at->command, word); option.attached) {
        // A value attached to its option: completed after the option's part.
        if (option.arg == nullptr || at->given[static_cast<std::size_t>(option.arg - at->command->args.data())])
          return out;
        return values_for(
            option.arg, word, line, true, std::string(word.substr(0, word.size() - option.attached->size())));
      }
    }
    add_options(out, *at, word);
    if (at->positional != nullptr && at->positional->after_separator) offer(out, "--", at->positional->help, word);
    return out;
  }
  if (at->command->has_subcommands() && !at->only_positionals) {
    add_subcommands(out, *at->command, word);
    return out;
  }
  // A list given only after "--": that word first.
  if (at->positional != nullptr && at->positional->after_separator && !at->only_positionals) {
    offer(out, "--", at->positional->help, word);
    return out;
  }
  // A positional takes free text, or a path: nothing to invent.
  return values_for(at->positional, word, line, at->only_positionals);
}

}  // namespace kiv::cmdline
