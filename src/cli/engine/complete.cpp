/*
 * Works out what can be offered for the word under the cursor. complete() feeds the words between
 * the program name and the cursor to Walk::take, which tracks in a few fields how the line reads
 * so far, and then Walk::complete turns that state into candidate names or a request for files.
 * Entering a subcommand clears the state tied to the previous command's arguments. A line that has
 * failed, or has asked for help or version by an option, offers nothing.
 */
#include "kiv/cli/engine/complete.hpp"

#include <algorithm>
#include <array>

#include "kiv/cli/engine/help.hpp"
#include "kiv/cli/engine/matcher.hpp"

namespace kiv::cmdline {
namespace {

// One side naming the other is enough, so a pair of arguments need declare its conflict only once.
bool conflict(const ArgDesc& a, const ArgDesc& b) {
  const auto names = [](const ArgDesc& x, const ArgDesc& y) {
    return std::find(x.conflicts.begin(), x.conflicts.end(), y.id) != x.conflicts.end();
  };
  return names(a, b) || names(b, a);
}

// Where the words before the cursor lead: the command reached and what of it
// is filled, or a line that cannot parse (`failed`).
class Walk {
 public:
  explicit Walk(const CommandDesc& root) { enter(root); }

  void take(std::string_view word) {
    // Nothing resets either flag, so once a word fails or asks for a text, later words cannot
    // bring candidates back.
    if (failed_ || ended_) {
      ended_ = true;
      return;
    }
    // The value is consumed before any other test, or it would be looked up as a subcommand or
    // counted as a positional.
    if (pending_ != nullptr) {
      pending_ = nullptr;
      return;
    }
    if (in_list_) return;
    if (help_target_ != nullptr) return take_help_word(word);
    // Only the first lone "--" is a separator; a second one falls through to take_positional.
    if (!only_positionals_ && word == "--") {
      only_positionals_ = true;
      return;
    }
    if (!only_positionals_ && is_option_word(word)) return take_option(word);
    if (command_->has_subcommands() && !only_positionals_) {
      if (word == help_subcommand.name) {
        help_target_ = command_;
        return;
      }
      const CommandDesc* sub = find_subcommand(*command_, word);
      if (sub == nullptr) {
        failed_ = true;
        return;
      }
      enter(*sub);
      return;
    }
    take_positional();
  }

  [[nodiscard]] Completion complete(std::string_view word) const {
    Completion out;
    if (failed_ || ended_ || in_list_) return out;
    if (pending_ != nullptr) {
      out.files = pending_->kind == ValueKind::Path;
      return out;
    }
    if (help_target_ != nullptr) {
      if (!help_target_->has_subcommands()) return out;
      add_subcommands(out, *help_target_, word);
      return out;
    }
    if (!only_positionals_ && word.starts_with('-')) {
      // read_option_word looks at word[1], which a lone "-" lacks, so only words starting with
      // "--" are read. Short forms go on to add_options.
      if (const OptionWord option = word.starts_with("--") ? read_option_word(*command_, word) : OptionWord{};
          option.attached) {
        if (option.arg != nullptr && option.arg->kind == ValueKind::Path && !given(*option.arg)) {
          out.files = true;
          // "--file=src/ma" has 13 characters and a 6-character value, so the prefix is the first
          // 7, "--file=".
          out.prefix = std::string(word.substr(0, word.size() - option.attached->size()));
        }
        return out;
      }
      add_options(out, word);
      return out;
    }
    if (command_->has_subcommands() && !only_positionals_) add_subcommands(out, *command_, word);
    // A positional takes free text (or a path, which no command has yet):
    // nothing to invent.
    if (!command_->has_subcommands() && next_positional() != nullptr)
      out.files = next_positional()->kind == ValueKind::Path;
    return out;
  }

 private:
  // pending_ and in_list_ need no reset: take returns early while either is set, so no subcommand
  // is entered then.
  void enter(const CommandDesc& command) {
    command_ = &command;
    given_.fill(false);
    filled_ = 0;
    only_positionals_ = false;
  }

  [[nodiscard]] bool given(const ArgDesc& arg) const {
    // The index comes from the address, so arg must be an element of command_->args itself, not a
    // copy.
    return given_[static_cast<std::size_t>(&arg - command_->args.data())];
  }

  [[nodiscard]] const ArgDesc* next_positional() const {
    std::size_t seen = 0;
    for (const ArgDesc& arg : command_->args) {
      // seen counts positionals only. With filled_ at 1, the first one compares 0 with 1 and is
      // passed over, and the second is returned.
      if (arg.positional() && seen++ == filled_) return &arg;
    }
    return nullptr;
  }

  void take_option(std::string_view word) {
    const OptionWord option = read_option_word(*command_, word);
    if (option.help || option.version) {
      ended_ = true;  // the line asks for a text: nothing follows
      return;
    }
    // Unknown, repeated, or a flag with a value: the matcher refuses the same three.
    if (option.arg == nullptr || given(*option.arg) || (option.attached && option.arg->kind == ValueKind::Flag)) {
      failed_ = true;
      return;
    }
    given_[static_cast<std::size_t>(option.arg - command_->args.data())] = true;
    if (option.arg->kind != ValueKind::Flag && !option.attached) pending_ = option.arg;
  }

  void take_positional() {
    const ArgDesc* arg = next_positional();
    if (arg == nullptr) {
      failed_ = true;
      return;
    }
    ++filled_;
    in_list_ = arg->list;
  }

  void take_help_word(std::string_view word) {
    const CommandDesc* sub = help_target_->has_subcommands() && word != help_subcommand.name
                                 ? find_subcommand(*help_target_, word)
                                 : nullptr;
    if (sub == nullptr) {
      // `help help`, a leaf's further word or an unknown name: the help asked
      // for is complete, or the line fails.
      failed_ = true;
      return;
    }
    help_target_ = sub;
  }

  static void add_subcommands(Completion& out, const CommandDesc& command, std::string_view word) {
    for (const CommandDesc& sub : command.subcommands) {
      // An empty word is a prefix of every name, so it lists them all. Hidden commands are left
      // out here, though take still walks into them.
      if (!sub.hidden && sub.name.starts_with(word)) {
        out.candidates.push_back({std::string(sub.name), std::string(first_sentence(sub.help))});
      }
    }
    if (help_subcommand.name.starts_with(word)) {
      out.candidates.push_back({std::string(help_subcommand.name), std::string(first_sentence(help_subcommand.help))});
    }
  }

  void add_options(Completion& out, std::string_view word) const {
    const auto offer = [&](std::string value, std::string_view help) {
      if (value.starts_with(word)) out.candidates.push_back({std::move(value), std::string(first_sentence(help))});
    };
    for (const ArgDesc& arg : command_->args) {
      if (arg.positional() || given(arg)) continue;
      const bool conflicting = std::any_of(command_->args.begin(), command_->args.end(), [&](const ArgDesc& other) {
        return given(other) && conflict(arg, other);
      });
      if (!conflicting) offer("--" + std::string(arg.long_name), arg.help);
    }
    offer("--help", "Print help");
    if (!command_->version.empty()) offer("--version", "Print version");
  }

  const CommandDesc* command_ = nullptr;
  std::array<bool, max_args> given_{};
  std::size_t filled_ = 0;                    // positionals matched
  const ArgDesc* pending_ = nullptr;          // an option waiting for its value
  const CommandDesc* help_target_ = nullptr;  // after `help`: the command named so far
  bool only_positionals_ = false;             // after a lone "--"
  bool in_list_ = false;                      // a trailing list took the words
  bool failed_ = false;
  bool ended_ = false;  // after -h, --help, -V, --version
};

}  // namespace

Completion complete(const CommandDesc& root, std::span<const std::string_view> words, std::size_t index) {
  Walk walk(root);
  // words[0] is the program name. With three words and index 3, words 1 and 2 are taken and an
  // empty word is completed, as after a trailing space.
  for (std::size_t i = 1; i < index && i < words.size(); ++i) walk.take(words[i]);
  return walk.complete(index < words.size() ? words[index] : std::string_view{});
}

}  // namespace kiv::cmdline
