// The corpus of a release's baseline: command lines that together use every
// command, hidden ones too, every alias, option and flag in each of the forms
// people write, the bounds of each number, empty texts where they are taken,
// and the root's --version and --help; each with what it gave.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cmdline/compat/baseline.hpp"
#include "cmdline/json/call.hpp"
#include "kiv/cmdline/compat.hpp"
#include "kiv/cmdline/display.hpp"
#include "kiv/cmdline/json.hpp"
#include "kiv/cmdline/matcher.hpp"

namespace kiv::cmdline {

namespace {

using compat::cat;
using json::Json;

// A number the argument takes: its lower bound where it has a closed one,
// else its upper, else one between, else one beyond its open bound.
std::string real_word(const ArgDesc& arg) {
  const bool low = std::isfinite(arg.low), high = std::isfinite(arg.high);
  std::vector<double> candidates;
  if (low && !arg.low_open) candidates.push_back(arg.low);
  if (high && !arg.high_open) candidates.push_back(arg.high);
  if (low && high) candidates.push_back(arg.low / 2 + arg.high / 2);
  if (low) candidates.push_back(arg.low + 1.5);
  if (high) candidates.push_back(arg.high - 1.5);
  candidates.push_back(-0.5);
  for (const double value : candidates) {
    const bool above = arg.low_open ? value > arg.low : value >= arg.low;
    const bool below = arg.high_open ? value < arg.high : value <= arg.high;
    if (above && below) return cmdline::number_text(value);
  }
  return cmdline::number_text(arg.low);
}

// Text the argument takes: one of its choices, or of the length it asks.
std::optional<std::string> text_word(const ArgDesc& arg) {
  if (!arg.choices.empty()) return std::string(arg.choices.back());
  if (arg.value_type != nullptr && !arg.value_type->examples.empty())
    return std::string(arg.value_type->examples.back());
  if (arg.min_length == 0 && arg.max_length == std::numeric_limits<std::size_t>::max()) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < std::max<std::size_t>(arg.min_length, 1); ++i) out += i % 2 == 0 ? "\xc3\xa9" : "a";
  return out;
}

// Hostile but valid values: blanks, quotes, '=', a character beyond ASCII,
// the largest numbers, a path that is not UTF-8 (POSIX: any bytes but NUL;
// Windows: WTF-8). For values of a narrower kind: the bounds of a number, a
// choice, text of the length asked.
std::vector<std::string> value_words(const ArgDesc& arg) {
  if (arg.list) {
    if (arg.kind == ValueKind::Text && arg.choices.empty() && !cmdline::text_word(arg)) {
      return {"one", "-two", "--three=3", "f\xc3\xbcnf"};
    }
    ArgDesc one = arg;
    one.list = false;
    std::vector<std::string> out = cmdline::value_words(one);
    if (!out.empty()) out.push_back(out.front());
    return out;
  }
  const IntegerBounds bounds = integer_bounds(arg);
  switch (arg.kind) {
    case ValueKind::Flag:
    case ValueKind::Count: return {};
    case ValueKind::U64:
    case ValueKind::U32:
      if (narrowed(arg)) return {bounds.max_text()};
      return {arg.kind == ValueKind::U64 ? "18446744073709551615" : "4294967295"};
    case ValueKind::I64: return {std::to_string(bounds.min)};
    case ValueKind::F64: return {cmdline::real_word(arg)};
#if defined(_WIN32)
    // A Windows path's word is WTF-8: an unpaired surrogate is a path's, no text's.
    case ValueKind::Path: return {"dir with blank\\f\xc3\xbcr 'x'\xed\xa0\x80.txt"};
#else
    case ValueKind::Path: return {"dir with blank/f\xc3\xbcr 'x'\xff.txt"};
#endif
    case ValueKind::Text:
      if (std::optional<std::string> word = cmdline::text_word(arg)) return {std::move(*word)};
      break;
  }
  return {"a \"b\" 'c'=d \xc3\xa9"};
}

bool numeric(const ArgDesc& arg) {
  return arg.kind == ValueKind::U64 || arg.kind == ValueKind::U32 || arg.kind == ValueKind::I64;
}

// A positional whose word may begin with '-' (after "--"): any text or path.
bool dashable(const ArgDesc& arg) {
  return !arg.list && (arg.kind == ValueKind::Path || (arg.kind == ValueKind::Text && !cmdline::text_word(arg)));
}

// A flag, counted or not: given by its name alone.
bool bare(const ArgDesc& arg) { return arg.kind == ValueKind::Flag || arg.kind == ValueKind::Count; }

// How an argument is given on a line.
enum class Form {
  Plain,     // a positional's word
  Dashed,    // a positional's word that looks like an option, after "--"
  Equals,    // --name=value
  Long,      // --name value
  Short,     // -n value
  Attached,  // -nvalue
  Cluster,   // a flag's letter, with the others of its line: -abc
  Alone,     // an option that may stand alone, without its value: --color
  Negated,   // its negation: --no-color
};

struct Given {
  std::size_t index;
  Form form;
  std::vector<std::string> values{};  // value_words() when empty
};

class Corpus {
 public:
  explicit Corpus(const CommandDesc& root) : root_(root) {}

  void root_lines() {
    if (!root_.version.empty()) add_request("'" + std::string(root_.name) + " --version'", "--version");
    add_request("'" + std::string(root_.name) + " --help'", "--help");
  }

  void walk(const CommandDesc& command, std::vector<const CommandDesc*>& path) {
    for (const CommandDesc& sub : command.subcommands) {
      path.push_back(&sub);
      if (!sub.subcommand_required) this->command(sub, path);
      walk(sub, path);
      path.pop_back();
    }
  }

  // The lines of a program of one command: its root as a command.
  void program_itself() {
    std::vector<const CommandDesc*> none;
    command(root_, none);
  }

  // The root's own options, of a root with subcommands: each line of them
  // followed by the first command that runs (the first subcommand, down to
  // one that needs none), with its required arguments.
  void root_options() {
    if (!root_.has_subcommands() || root_.args.empty()) return;
    std::vector<std::string> names;
    const CommandDesc* runs = &root_;
    while (runs->has_subcommands() && runs->subcommand_required) {
      runs = &runs->subcommands.front();
      names.emplace_back(runs->name);
    }
    if (runs != &root_) {
      std::vector<std::string> words = words_of(names, *runs, {});
      suffix_.assign(words.begin() + 1, words.end());  // after the program's name
    }
    std::vector<const CommandDesc*> none;
    command(root_, none);
    suffix_.clear();
  }
  std::string text() && { return std::move(text_); }

 private:
  void command(const CommandDesc& command, std::vector<const CommandDesc*>& path) {
    const std::string shown = "'" + shown_path(path) + "'";
    std::vector<std::string> names;
    names.reserve(path.size());
    for (const CommandDesc* c : path) names.emplace_back(c->name);
    const std::span<const ArgDesc> args = command.args;
    // The command with its required arguments only: every default in force.
    add(shown + " with its required arguments", names, command, {});
    // Each alias on the way, in place of its command's name.
    for (std::size_t level = 0; level < path.size(); ++level) {
      for (const std::string_view alias : path[level]->aliases) {
        std::vector<std::string> aliased = names;
        aliased[level] = std::string(alias);
        add("alias '" + std::string(alias) + "' of '" + shown_path(std::span(path).first(level + 1)) + "'",
            aliased,
            command,
            {});
      }
    }
    // Each argument in each of its forms; each number at its bounds and a
    // small value, each text empty (a line that the tree refuses is left out).
    for (std::size_t i = 0; i < args.size(); ++i) {
      const ArgDesc& arg = args[i];
      const std::string option = "--" + std::string(arg.long_name);
      const std::string letter = arg.short_name == '\0' ? "" : std::string{'-', arg.short_name};
      if (arg.positional()) {
        if (!arg.required) add(cat(shown, " with ", usage(arg)), names, command, {{i, Form::Plain}});
      } else if (cmdline::bare(arg)) {
        add(cat(shown, " with ", option), names, command, {{i, Form::Long}});
        if (!letter.empty()) add(cat(shown, " with ", letter), names, command, {{i, Form::Short}});
      } else {
        add(cat(shown, " with ", option, "=VALUE"), names, command, {{i, Form::Equals}});
        add(cat(shown, " with ", option, " VALUE"), names, command, {{i, Form::Long}});
        if (!letter.empty()) {
          add(cat(shown, " with ", letter, " VALUE"), names, command, {{i, Form::Short}});
          add(cat(shown, " with ", letter, "VALUE"), names, command, {{i, Form::Attached}});
        }
      }
      // Alone, negated, and a value beginning with '-' where each is taken.
      if (arg.has_bare) add(cat(shown, " with ", option, " alone"), names, command, {{i, Form::Alone}});
      if (!arg.negation.empty()) {
        add(cat(shown, " with --", arg.negation), names, command, {{i, Form::Negated}});
      }
      if (arg.hyphen_values) add(cat(shown, " with ", option, " -x"), names, command, {{i, Form::Long, {"-x"}}});
      const std::string named = arg.positional() ? usage(arg) : option;
      const Form plain = arg.positional() ? Form::Plain : Form::Equals;
      if (numeric(arg) && (narrowed(arg) || arg.kind == ValueKind::I64)) {
        // Its lower bound and the value above it.
        const IntegerBounds bounds = integer_bounds(arg);
        std::vector<std::string> values{bounds.min_text()};
        if (bounds.min < std::numeric_limits<std::int64_t>::max()) {
          const std::int64_t next = bounds.min + 1;
          if (next < 0 ? bounds.takes_negative(next) : bounds.takes(static_cast<std::uint64_t>(next)))
            values.push_back(std::to_string(next));
        }
        for (const std::string& value : values) {
          add(cat(shown, " with ", named, " ", value), names, command, {{i, plain, {value}}});
        }
      } else if (numeric(arg)) {
        for (const char* value : {"0", "1"})
          add(cat(shown, " with ", named, " ", value), names, command, {{i, plain, {value}}});
      } else if (arg.value_type != nullptr && !arg.list) {
        // Each example of its type.
        for (const std::string_view example : arg.value_type->examples) {
          add(cat(shown, " with ", named, " ", example), names, command, {{i, plain, {std::string(example)}}});
        }
      } else if (arg.kind == ValueKind::Text && !arg.list && arg.choices.empty()) {
        add(cat(shown, " with ", named, " empty"), names, command, {{i, plain, {""}}});
      } else if (!arg.choices.empty() && !arg.list) {
        // Each value it takes.
        for (const std::string_view choice : arg.choices) {
          add(cat(shown, " with ", named, " ", choice), names, command, {{i, plain, {std::string(choice)}}});
        }
      }
    }
    // Flags of one letter together in one word.
    std::vector<Given> cluster;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (cmdline::bare(args[i]) && args[i].short_name != '\0') cluster.push_back({i, Form::Cluster});
    }
    if (cluster.size() > 1) add(shown + " with its flags of one letter in one word", names, command, cluster);
    // As much as goes together: positionals that look like options after
    // "--"; and with its options after its positionals.
    std::vector<Given> all;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const ArgDesc& arg = args[i];
      if (!conflicts_with(args, arg, all) && !arg.required)
        all.push_back({i, arg.positional() ? Form::Dashed : Form::Equals});
    }
    add(shown + " with every argument that goes with the others", names, command, all);
    const bool both = std::any_of(args.begin(), args.end(), [](const ArgDesc& a) { return a.positional(); }) &&
                      std::any_of(args.begin(), args.end(), [](const ArgDesc& a) { return !a.positional(); });
    if (both) {
      for (Given& given : all) given.form = given.form == Form::Dashed ? Form::Plain : given.form;
      add(shown + " with its options after its positionals", names, command, all, true);
    }
  }

  static std::string usage(const ArgDesc& arg) { return '<' + std::string(arg.value_name) + '>'; }

  std::string shown_path(std::span<const CommandDesc* const> path) const {
    std::string out(root_.name);
    for (const CommandDesc* c : path) (out += ' ') += c->name;
    return out;
  }

  // Whether `arg` and one of those `given` (arguments of `args`) conflict,
  // declared on either side.
  static bool conflicts_with(std::span<const ArgDesc> args, const ArgDesc& arg, const std::vector<Given>& given) {
    return std::any_of(given.begin(), given.end(), [&](const Given& g) {
      const ArgDesc& other = args[g.index];
      return std::find(arg.conflicts.begin(), arg.conflicts.end(), other.id) != arg.conflicts.end() ||
             std::find(other.conflicts.begin(), other.conflicts.end(), arg.id) != other.conflicts.end();
    });
  }

  // A member of each group of which one is required and none is given or
  // required: the first that conflicts with none given.
  static std::vector<bool> group_members_to_give(const CommandDesc& command, const std::vector<Given>& given) {
    std::vector<bool> out(command.args.size());
    const auto is_given = [&](std::size_t i) {
      return command.args[i].required ||
             std::any_of(given.begin(), given.end(), [&](const Given& g) { return g.index == i; });
    };
    for (const ArgGroup& group : command.groups) {
      if (!group.required) continue;
      std::vector<std::size_t> members;
      for (const std::string_view member : group.members) {
        for (std::size_t i = 0; i < command.args.size(); ++i) {
          if (command.args[i].id == member) members.push_back(i);
        }
      }
      if (std::any_of(members.begin(), members.end(), is_given)) continue;
      const auto first = std::find_if(members.begin(), members.end(), [&](std::size_t i) {
        return !conflicts_with(command.args, command.args[i], given);
      });
      if (first != members.end()) out[*first] = true;
    }
    return out;
  }

  // The words: the names, the required arguments (and a member of each
  // required group) and those given, options before positionals unless
  // `options_last`, then `suffix_`; empty where no line can be written.
  std::vector<std::string> words_of(const std::vector<std::string>& names,
                                    const CommandDesc& command,
                                    const std::vector<Given>& given,
                                    bool options_last = false) const {
    std::vector<std::string> words{std::string(root_.name)};
    words.insert(words.end(), names.begin(), names.end());
    std::vector<std::string> options;
    std::vector<std::string> positionals;
    std::string cluster = "-";
    bool dashed = false;
    const std::vector<bool> grouped = group_members_to_give(command, given);
    for (std::size_t i = 0; i < command.args.size(); ++i) {
      const ArgDesc& arg = command.args[i];
      const auto chosen = std::find_if(given.begin(), given.end(), [&](const Given& g) { return g.index == i; });
      if (chosen == given.end() && !arg.required && !grouped[i]) continue;
      const Form form = chosen == given.end() ? (arg.positional() ? Form::Plain : Form::Equals) : chosen->form;
      std::vector<std::string> values =
          chosen == given.end() || chosen->values.empty() ? value_words(arg) : chosen->values;
      if (arg.positional()) {
        // A list given only after "--": no line puts options after it.
        if (arg.after_separator && options_last) return {};
        dashed = dashed || arg.after_separator;
        if (form == Form::Dashed && cmdline::dashable(arg)) {
          values = {"-" + values.front()};
          dashed = true;
        }
        positionals.insert(positionals.end(), values.begin(), values.end());
        continue;
      }
      if (form == Form::Cluster) {
        cluster += arg.short_name;
        continue;
      }
      const bool letter = form == Form::Short || form == Form::Attached;
      const std::string flag = letter ? std::string{'-', arg.short_name} : "--" + std::string(arg.long_name);
      if (form == Form::Negated) {
        options.push_back("--" + std::string(arg.negation));
        continue;
      }
      if (cmdline::bare(arg) || form == Form::Alone) {
        options.push_back(flag);
        continue;
      }
      for (const std::string& value : values) {
        if (form == Form::Equals) {
          options.push_back(cat(flag, "=", value));
        } else if (form == Form::Attached) {
          options.push_back(flag + value);
        } else {
          options.push_back(flag);
          options.push_back(value);
        }
      }
    }
    if (cluster.size() > 1) options.insert(options.begin(), cluster);
    if (dashed) positionals.insert(positionals.begin(), "--");
    if (options_last) std::swap(options, positionals);
    words.insert(words.end(), options.begin(), options.end());
    words.insert(words.end(), positionals.begin(), positionals.end());
    words.insert(words.end(), suffix_.begin(), suffix_.end());
    return words;
  }

  // A line of the words_of() those given, with what it gives; a line that the
  // tree does not take is left out.
  void add(const std::string& what,
           const std::vector<std::string>& names,
           const CommandDesc& command,
           const std::vector<Given>& given,
           bool options_last = false) {
    const std::vector<std::string> words = words_of(names, command, given, options_last);
    if (words.empty()) return;
    const std::vector<std::string_view> argv(words.begin(), words.end());
    MatchResult match;
    if (cmdline::match(root_, argv, match)) return;
    Json line = line_of(what, words);
    line["command"] = json::call_of(root_, match);
    (text_ += json::write(line)) += '\n';
  }

  // A line that asks the root for help or its version.
  void add_request(const std::string& what, std::string_view option) {
    const std::vector<std::string> words{std::string(root_.name), std::string(option)};
    const std::vector<std::string_view> argv(words.begin(), words.end());
    MatchResult match;
    const std::optional<ParseError> failure = cmdline::match(root_, argv, match);
    if (!failure) return;
    Json line = line_of(what, words);
    line["kind"] = std::string(to_string(failure->kind));
    (text_ += json::write(line)) += '\n';
  }

  static Json line_of(const std::string& what, const std::vector<std::string>& words) {
    Json line = Json::object();
    line["what"] = what;
    line["words"] = Json::array();
    for (const std::string& word : words) line["words"].push_back(json::word_json(word));
    return line;
  }

  const CommandDesc& root_;
  std::vector<std::string> suffix_;  // the words after a line's own: the command the root's options go with
  std::string text_;
};

}  // namespace

std::string compat_corpus(const CommandDesc& root) {
  Corpus corpus(root);
  corpus.root_lines();
  std::vector<const CommandDesc*> path;
  if (!root.has_subcommands()) corpus.program_itself();
  corpus.root_options();
  corpus.walk(root, path);
  return std::move(corpus).text();
}

}  // namespace kiv::cmdline
