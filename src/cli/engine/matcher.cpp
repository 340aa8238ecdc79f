/*
 * Matches the words of a command line against a tree of CommandDesc and fills a MatchResult, one
 * level per selected command. Matcher::match_command reads one level, handing options to
 * match_option and a subcommand's name to select_subcommand, which calls match_command again one
 * level deeper. They share the cursor next_ and the path in stack_. When the words run out, finish
 * checks conflicts and required arguments and then fills in defaults, the innermost command first.
 * Every early end, a request for help or version included, comes back as a ParseError bound to the
 * command it concerns.
 */
#include "kiv/cli/engine/matcher.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kiv/cli/engine/convert.hpp"
#include "kiv/cli/engine/help.hpp"
#include "kiv/cli/engine/suggest.hpp"
#include "kiv/cli/text/utf8.hpp"

namespace kiv::cmdline {
namespace {

using Kind = ParseErrorKind;

// How a word from the command line is shown in a message.
void append_word(std::string& out, std::string_view word) { text::append_lossy(out, word); }

// A failure's message as it is built. What it quotes first is what it is
// about: that part is remembered as the message's mark.
class Message {
 public:
  Message(std::string_view plain) : text_(plain) {}  // NOLINT(google-explicit-constructor)

  // Returns an lvalue, so callers wrap a finished chain in std::move to hand the text on without a
  // copy.
  Message& operator+=(std::string_view plain) {
    text_ += plain;
    return *this;
  }
  // 'word', shown by the rule for words from the command line.
  // `plain`, then 'word'.
  Message& quote_after(std::string_view plain, std::string_view word) { return (*this += plain).quote(word); }
  Message& quote(std::string_view word) {
    text_ += '\'';
    const std::size_t begin = text_.size();
    append_word(text_, word);
    // The span covers the word without its quotes and is measured after append_word, whose output
    // may differ in length from the input. For "unexpected argument 'x'" it is {21, 1}. Later
    // quotes leave it alone.
    if (!marked_) mark_ = {begin, text_.size() - begin};
    marked_ = true;
    text_ += '\'';
    return *this;
  }

  void into(ParseError& error) && {
    error.message = std::move(text_);
    error.mark = mark_;
  }

 private:
  std::string text_;
  MessageSpan mark_{};
  bool marked_ = false;
};

class Matcher {
 public:
  // argv and root are referred to, not copied, and must outlive the matcher.
  Matcher(const CommandDesc& root, std::span<const std::string_view> argv, MatchResult& out)
      : words_(argv), program_(program_name(root, argv)), out_(out) {
    stack_[0] = &root;
  }

  std::optional<ParseError> run() { return match_command(0); }

 private:
  using At = std::optional<std::size_t>;  // the index of the word at fault, if one is

  std::optional<ParseError> match_command(std::size_t depth);
  std::optional<ParseError> match_option(std::size_t depth, std::string_view word);
  std::optional<ParseError> match_help_subcommand(std::size_t depth);
  std::optional<ParseError> select_subcommand(std::size_t depth, std::string_view word);
  std::optional<ParseError> convert(
      std::size_t depth, const ArgDesc& arg, std::string_view word, MatchedArg& value, At at);
  std::optional<ParseError> finish(std::size_t depth);

  // The names of the selected commands below the root, down to `depth`.
  [[nodiscard]] std::vector<std::string> names(std::size_t depth) const {
    std::vector<std::string> out;
    out.reserve(depth);
    for (std::size_t i = 1; i <= depth; ++i) out.emplace_back(stack_[i]->name);
    return out;
  }

  [[nodiscard]] std::string program() const {
    std::string out;
    append_word(out, program_);
    return out;
  }

  // Usage and help hint come from the command at depth, so stack_ must be filled up to it before a
  // failure is built.
  [[nodiscard]] ParseError fail(Kind kind, Message message, std::size_t depth, At at) const {
    ParseError error{.kind = kind, .word = at};
    std::move(message).into(error);
    cmdline::bind_to_command(error, *stack_[depth], program(), names(depth));
    return error;
  }

  // Help travels as an error whose message is the rendered text; the kind tells a request from
  // help shown because nothing was given.
  [[nodiscard]] ParseError help(std::size_t depth, Kind kind = Kind::HelpRequested) const {
    const std::vector<std::string> path = names(depth);
    ParseError error{.kind = kind, .message = render_help(*stack_[depth], command_path(program(), path))};
    cmdline::bind_to_command(error, *stack_[depth], program(), path);
    return error;
  }

  // A word in subcommand position that names no subcommand of the command at `depth`.
  [[nodiscard]] ParseError unknown_subcommand(std::size_t depth, std::string_view word, std::size_t at) const {
    // The loop covers only the listed subcommands, so help is put in by hand. Hidden names are not
    // suggested.
    std::vector<std::string_view> candidates{help_subcommand.name};
    for (const CommandDesc& sub : stack_[depth]->subcommands) {
      if (!sub.hidden) candidates.push_back(sub.name);
    }
    ParseError error = fail(Kind::UnknownSubcommand, Message("unrecognized subcommand ").quote(word), depth, at);
    if (const auto near = closest(word, candidates)) {
      error.suggestion = *near;
      error.tip = "a similar subcommand exists: '" + error.suggestion + "'";
    }
    return error;
  }

  // "unexpected argument 'WORD' found"
  [[nodiscard]] ParseError unexpected(std::size_t depth, std::string_view word, std::size_t at) const {
    return fail(
        Kind::UnexpectedArgument, std::move(Message("unexpected argument ").quote(word) += " found"), depth, at);
  }

  // "a value is required for '--name <NAME>' but none was supplied"
  [[nodiscard]] ParseError missing_value(std::size_t depth, const ArgDesc& arg, At at) const {
    return fail(Kind::MissingValue,
                std::move(Message("a value is required for ").quote(arg_display(arg)) += " but none was supplied"),
                depth,
                at);
  }

  std::span<const std::string_view> words_;
  std::size_t next_ = 1;  // the word to match next; the first names the program
  std::string_view program_;
  std::array<const CommandDesc*, max_depth + 1> stack_{};  // the commands selected so far
  // Per level and argument, the index of the word that gave it.
  std::array<std::array<std::size_t, max_args>, max_depth> given_at_{};
  // Belongs to the caller and may be left partly filled when an error is returned.
  MatchResult& out_;
};

std::optional<ParseError> Matcher::match_command(std::size_t depth) {
  const CommandDesc& command = *stack_[depth];
  CommandMatch& match = out_.level(depth);
  match.clear();
  std::array<std::uint8_t, max_args> positionals{};  // indexes into command.args, by position
  std::size_t positional_count = 0;
  for (std::size_t i = 0; i < command.args.size(); ++i) {
    const ArgDesc& arg = command.args[i];
    // One entry is added per argument, in order, so match.args()[i] belongs to command.args[i];
    // match_option and finish index both by the same number.
    match.add(arg.id, arg.kind, arg.list);
    // For a flag, a positional, an option and a positional, this holds {1, 3}, and the second free
    // word goes to argument 3.
    if (arg.positional()) positionals[positional_count++] = static_cast<std::uint8_t>(i);
  }

  bool only_positionals = false;  // after a lone "--"
  std::size_t filled = 0;         // positionals matched so far
  while (next_ < words_.size()) {
    const std::string_view word = words_[next_];
    if (!only_positionals && is_option_word(word)) {
      if (word == "--") {
        only_positionals = true;
        ++next_;
        continue;
      }
      // match_option moves next_ past the option and its value itself, so nothing is added here.
      if (auto error = match_option(depth, word)) return error;
      continue;
    }
    if (command.has_subcommands() && !only_positionals) {
      if (auto error = select_subcommand(depth, word)) return error;
      break;  // the subcommand took every remaining word
    }
    if (filled == positional_count) return unexpected(depth, word, next_);
    const std::size_t index = positionals[filled++];
    const ArgDesc& arg = command.args[index];
    MatchedArg& value = match.args()[index];
    given_at_[depth][index] = next_;
    if (arg.list) {
      // A list takes all remaining words, including ones that look like options. Each is converted
      // into a throwaway just to be checked; the result keeps the raw words as a span.
      for (std::size_t at = next_; at < words_.size(); ++at) {
        MatchedArg ignored{};
        if (auto error = convert(depth, arg, words_[at], ignored, at)) return error;
      }
      value.words = words_.subspan(next_);
      value.present = true;
      next_ = words_.size();
      break;
    }
    if (auto error = convert(depth, arg, word, value, next_)) return error;
    ++next_;
  }
  // A subcommand's own finish has already run inside select_subcommand, so its complaints come
  // before this command's.
  return finish(depth);
}

std::optional<ParseError> Matcher::match_option(std::size_t depth, std::string_view word) {
  const CommandDesc& command = *stack_[depth];
  const OptionWord option = read_option_word(command, word);
  // Kept because next_ moves on to the value, while failures about the option must point at its
  // own word.
  const std::size_t at = next_;
  // "unexpected value 'VALUE' for 'NAME' found; no more were expected"
  const auto unexpected_value = [&](std::string_view attached, std::string_view name) {
    return fail(Kind::OtherFailure,
                std::move(Message("unexpected value ").quote(attached).quote_after(" for ", name) +=
                          " found; no more were expected"),
                depth,
                at);
  };
  // A short form such as -hx does not come here as help: read_option_word sets help and version
  // for a letter only when nothing follows it.
  if (option.attached && (option.help || option.version)) {
    // --help and --version are flags like any other: no value.
    return unexpected_value(*option.attached, "--" + std::string(option.name));
  }
  // Help and version end the match at once, so later words and missing required arguments are not
  // looked at.
  if (option.help) return help(depth);
  if (option.version) {
    ParseError error{.kind = Kind::VersionRequested, .message = program() + ' ' + std::string(command.version)};
    cmdline::bind_to_command(error, command, program(), names(depth));
    return error;
  }
  if (option.arg == nullptr) {
    ParseError error = unexpected(depth, word, at);
    if (option.long_form) {
      // Names are compared without dashes, since option.name has them and any "=value" removed;
      // the "--" is put back for the suggestion.
      std::vector<std::string_view> candidates{"help"};
      if (!command.version.empty()) candidates.emplace_back("version");
      for (const ArgDesc& arg : command.args) {
        if (!arg.positional()) candidates.push_back(arg.long_name);
      }
      if (const auto near = closest(option.name, candidates)) {
        error.suggestion = "--" + std::string(*near);
        error.tip = "a similar argument exists: '" + error.suggestion + "'";
      }
    }
    return error;
  }

  const ArgDesc& arg = *option.arg;
  std::optional<std::string_view> attached = option.attached;
  // read_option_word points into command.args, so the difference is the argument's index, valid
  // for the match entry too.
  const auto index = static_cast<std::size_t>(option.arg - command.args.data());
  MatchedArg& value = out_.level(depth).args()[index];
  if (value.present) {
    return fail(Kind::ConflictingArguments,
                std::move(Message("the argument ").quote(arg_display(arg)) += " cannot be used multiple times"),
                depth,
                at);
  }
  given_at_[depth][index] = at;
  if (arg.kind == ValueKind::Flag) {
    if (attached) return unexpected_value(*attached, arg_display(arg));
    value.present = true;
    value.number = 1;
    ++next_;
    return std::nullopt;
  }
  std::size_t value_at = at;
  // An attached value skips the test below, so --name=VALUE can carry text that itself looks like
  // an option.
  if (!attached) {
    // The value is the next word, unless that word names an option itself.
    if (next_ + 1 >= words_.size() || is_option_word(words_[next_ + 1])) return missing_value(depth, arg, at);
    // With the option at word 3, value_at becomes 4 and next_ ends at 5; a bad value is then
    // reported at word 4.
    value_at = ++next_;
    attached = words_[value_at];
  }
  ++next_;
  return convert(depth, arg, *attached, value, value_at);
}

std::optional<ParseError> Matcher::select_subcommand(std::size_t depth, std::string_view word) {
  const CommandDesc& command = *stack_[depth];
  // Tested first, so a subcommand that carried this name would not be reached.
  if (word == help_subcommand.name) return match_help_subcommand(depth);
  const CommandDesc* sub = find_subcommand(command, word);
  // Level depth + 1 must have a row in given_at_, which is sized to max_depth; a name nested
  // deeper is reported as unknown.
  if (sub == nullptr || depth + 1 >= max_depth) return unknown_subcommand(depth, word, next_);
  // match_command reads its command from stack_, so the entry is set before the call. sub->name is
  // passed on rather than word, so an alias is recorded under the main name.
  stack_[depth + 1] = sub;
  out_.level(depth).select(sub->name, out_.level(depth + 1));
  ++next_;
  return match_command(depth + 1);
}

// `help [COMMAND]...`: the help of the command that the words name.
std::optional<ParseError> Matcher::match_help_subcommand(std::size_t depth) {
  // Every path from here returns an error, either help text or a failure, so matching does not
  // resume afterwards.
  ++next_;
  const auto help_of_help = [&](std::size_t d) {
    std::vector<std::string> help_names = names(d);
    help_names.emplace_back(help_subcommand.name);
    ParseError error{.kind = Kind::HelpRequested,
                     .message = render_help(help_subcommand, command_path(program(), help_names))};
    cmdline::bind_to_command(error, help_subcommand, program(), std::move(help_names));
    return error;
  };
  // For `help a b` at the root, the loop puts a and b in stack_ and raises depth to 2, and the
  // last line renders the help of b. out_ is not touched.
  while (next_ < words_.size()) {
    const std::size_t at = next_++;
    const std::string_view word = words_[at];
    if (!stack_[depth]->has_subcommands()) {
      // A command without subcommands has no `help` of its own either: any
      // further word, -h and help included, names nothing under it.
      return fail(Kind::UnknownSubcommand, Message("unrecognized subcommand ").quote(word), depth, at);
    }
    if (word == "-h" || word == "--help") return help_of_help(depth);
    if (is_option_word(word)) return unexpected(depth, word, at);
    const CommandDesc& command = *stack_[depth];
    if (word == help_subcommand.name) return help_of_help(depth);
    const CommandDesc* sub = find_subcommand(command, word);
    if (sub == nullptr || depth + 1 >= max_depth) return unknown_subcommand(depth, word, at);
    stack_[++depth] = sub;
  }
  return help(depth);
}

std::optional<ParseError> Matcher::convert(
    std::size_t depth, const ArgDesc& arg, std::string_view word, MatchedArg& value, At at) {
  switch (arg.kind) {
    case ValueKind::Flag: break;
    case ValueKind::Text:
      if (!text::is_valid_utf8(word)) {
        // An unpaired surrogate comes from a UTF-16 command line (Windows):
        // UTF-8 is not to blame there.
        const bool surrogate = [&] {
          for (std::size_t i = 0; i < word.size(); ++i) {
            if (text::is_encoded_surrogate(word, i)) return true;
          }
          return false;
        }();
        return fail(Kind::InvalidEncoding,
                    Message(surrogate ? "an unpaired UTF-16 surrogate was detected in the value of "
                                      : "invalid UTF-8 was detected in the value of ")
                        .quote(arg_display(arg)),
                    depth,
                    at);
      }
      value.text = word;
      break;
    case ValueKind::Path:
      // An empty path counts as no value at all. Paths, unlike text, are not checked for UTF-8
      // here.
      if (word.empty()) return missing_value(depth, arg, at);
      value.text = word;
      break;
    case ValueKind::U64:
    case ValueKind::U32: {
      const Conversion c = arg.kind == ValueKind::U64 ? to_u64(word) : to_u32(word);
      if (!c.refusal.empty()) {
        std::string reason(c.refusal);
        // This refusal lacks a subject, so the number is put before it without its plus sign: +300
        // gives "invalid value '+300' for '--n <N>': 300 is not in ...".
        if (reason.starts_with("is not in")) {
          std::string number;
          append_word(number, word.starts_with('+') ? word.substr(1) : word);
          reason = number + ' ' + reason;
        }
        return fail(
            Kind::BadValue,
            std::move(Message("invalid value ").quote(word).quote_after(" for ", arg_display(arg)) += ": " + reason),
            depth,
            at);
      }
      value.number = c.value;
      break;
    }
  }
  value.present = true;
  return std::nullopt;
}

// Checks made once every word of a command is matched, then its defaults.
std::optional<ParseError> Matcher::finish(std::size_t depth) {
  // The order of the steps matters: defaults set present, so filling them in earlier would hide
  // missing arguments, raise false conflicts and keep the nothing-given case from being seen.
  const CommandDesc& command = *stack_[depth];
  CommandMatch& match = out_.level(depth);
  const auto args = match.args();
  const bool selected = match.subcommand().has_value();
  const bool any = selected || std::any_of(args.begin(), args.end(), [](const MatchedArg& a) { return a.present; });
  if (!any && command.arg_required_else_help) return help(depth, Kind::HelpOnMissing);
  if (command.subcommand_required && !selected) {
    return fail(Kind::NoSubcommand,
                std::move(Message("").quote(command_path(program_, names(depth))) +=
                          " requires a subcommand but one was not provided"),
                depth,
                std::nullopt);
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!args[i].present) continue;
    for (const std::string_view other : command.args[i].conflicts) {
      // Each given argument's own list is searched, so it does not matter which side declares the
      // conflict.
      for (std::size_t j = 0; j < args.size(); ++j) {
        if (args[j].id == other && args[j].present) {
          // The later of the two words is the one at fault.
          return fail(Kind::ConflictingArguments,
                      Message("the argument ")
                          .quote(arg_display(command.args[i]))
                          .quote_after(" cannot be used with ", arg_display(command.args[j])),
                      depth,
                      std::max(given_at_[depth][i], given_at_[depth][j]));
        }
      }
    }
  }
  std::string missing;
  std::size_t missing_count = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].present || !command.args[i].required) continue;
    // All missing arguments go into one message, as in "<A>, --b <B>". They are added unquoted, so
    // no mark is set.
    missing += missing_count++ == 0 ? "" : ", ";
    missing += arg_display(command.args[i]);
  }
  if (missing_count > 0) {
    return fail(
        Kind::MissingArgument,
        std::move(Message(missing_count == 1 ? "the following required argument was not provided: "
                                             : "the following required arguments were not provided: ") += missing),
        depth,
        std::nullopt);
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const ArgDesc& arg = command.args[i];
    if (args[i].present) continue;
    if (arg.kind == ValueKind::Flag) {
      // After a successful match each flag is present, with number 1 if given and 0 if not.
      args[i].present = true;
      args[i].number = 0;
    } else if (arg.has_default) {
      // Defaults pass through the same checks as typed words, but a failure has no word to point
      // at. What stays absent afterwards is optional and has no default.
      if (auto error = convert(depth, arg, arg.default_value, args[i], std::nullopt)) return error;
    }
  }
  return std::nullopt;
}

}  // namespace

// word must have at least two characters; callers test is_option_word or a leading "--" first.
OptionWord read_option_word(const CommandDesc& command, std::string_view word) {
  OptionWord option;
  if (word[1] == '-') {
    option.long_form = true;
    option.name = word.substr(2);
    // Splits at the first "=": "--out=a=b" gives the name out and the value a=b, and "--out=" an
    // attached but empty value.
    if (const auto eq = option.name.find('='); eq != std::string_view::npos) {
      option.attached = option.name.substr(eq + 1);
      option.name = option.name.substr(0, eq);
    }
    option.help = option.name == "help";
    option.version = option.name == "version" && !command.version.empty();
    for (const ArgDesc& arg : command.args) {
      if (!arg.positional() && arg.long_name == option.name) option.arg = &arg;
    }
    return option;
  }
  const char letter = word[1];
  const std::string_view rest = word.substr(2);
  option.name = word.substr(1, 1);
  option.help = rest.empty() && letter == 'h';
  option.version = rest.empty() && letter == 'V' && !command.version.empty();
  // -n5 and -n=5 both attach 5: one leading "=" is dropped.
  if (!rest.empty()) option.attached = rest.front() == '=' ? rest.substr(1) : rest;
  for (const ArgDesc& arg : command.args) {
    if (arg.short_name != '\0' && arg.short_name == letter) option.arg = &arg;
  }
  return option;
}

std::string_view program_name(const CommandDesc& root, std::span<const std::string_view> argv) {
  if (argv.empty()) return root.name;
  std::string_view name = argv.front();
  // Both separators are accepted on every platform, so /usr/bin/app gives app. A path ending in
  // one leaves nothing and falls back to root.name.
  if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) name = name.substr(slash + 1);
  return name.empty() ? root.name : name;
}

std::string command_path(std::string_view program, std::span<const std::string> names) {
  std::string out(program);
  for (const std::string& name : names) (out += ' ') += name;
  return out;
}

void bind_to_command(ParseError& error,
                     const CommandDesc& command,
                     std::string_view program,
                     std::vector<std::string> names) {
  // Built before names is moved into the error. For the names {db, add} under app the hint is "app
  // db add --help"; with no names it is just "--help".
  const std::string path = command_path(program, names);
  error.usage = render_usage(command, path);
  error.help_hint = names.empty() ? "--help" : path + " --help";
  error.command = std::move(names);
}

// Returns a pointer into the command's own list, or null. Hidden commands and aliases match too;
// `help` is left to the callers, which test for it themselves.
const CommandDesc* find_subcommand(const CommandDesc& command, std::string_view name) {
  for (const CommandDesc& sub : command.subcommands) {
    if (sub.name == name) return &sub;
    if (std::find(sub.aliases.begin(), sub.aliases.end(), name) != sub.aliases.end()) return &sub;
  }
  return nullptr;
}

const CommandDesc* find_command(const CommandDesc& root, std::span<const std::string> names) {
  const CommandDesc* command = &root;
  for (const std::string& name : names) {
    // A name list made by match_help_subcommand can end in help, so {a, help} resolves to
    // help_subcommand if a has subcommands. An empty list gives the root.
    command =
        name == help_subcommand.name && command->has_subcommands() ? &help_subcommand : find_subcommand(*command, name);
    if (command == nullptr) return nullptr;
  }
  return command;
}

// An empty result means success. Each call builds a new Matcher, because next_ is not rewound
// after a run.
std::optional<ParseError> match(const CommandDesc& root, std::span<const std::string_view> argv, MatchResult& out) {
  return Matcher(root, argv, out).run();
}

}  // namespace kiv::cmdline
