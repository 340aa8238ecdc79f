// The compatibility of a tree with a release's baseline: a corpus of command
// lines made from the tree, replayed later, and the two descriptions compared.
#include "kiv/cmdline/compat.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cmdline/json/call.hpp"
#include "cmdline/json/schema.hpp"
#include "kiv/cmdline/json.hpp"
#include "kiv/cmdline/matcher.hpp"

namespace kiv::cmdline {

namespace {

using json::Json;

// ---- The corpus -------------------------------------------------------------

// Hostile but valid values: blanks, quotes, '=', a character beyond ASCII,
// the largest numbers, a path that is not UTF-8 (POSIX: any bytes but NUL;
// Windows: WTF-8).
std::vector<std::string> value_words(const ArgDesc& arg) {
  // The list test comes before the kind, so a list gets these four words whatever its kind. Two of
  // them look like options on purpose.
  if (arg.list) return {"one", "-two", "--three=3", "f\xc3\xbcnf"};
  switch (arg.kind) {
    case ValueKind::Flag: return {};
    // 2^64 - 1 does not fit a u32, so an argument narrowed from u64 to u32 can no longer hold the
    // word in its corpus line.
    case ValueKind::U64: return {"18446744073709551615"};
    case ValueKind::U32: return {"4294967295"};
#if defined(_WIN32)
    // A Windows path's word is WTF-8: an unpaired surrogate is a path's, no text's.
    case ValueKind::Path: return {"dir with blank\\f\xc3\xbcr 'x'\xed\xa0\x80.txt"};
#else
    // A \x escape takes every hex digit that follows it, so the character after one must not be
    // such a digit: here 'r' ends \xbc and '.' ends \xff. The byte \xff occurs in no UTF-8 text,
    // so this word has to be written as bytes_hex.
    case ValueKind::Path: return {"dir with blank/f\xc3\xbcr 'x'\xff.txt"};
#endif
    case ValueKind::Text: break;
  }
  return {"a \"b\" 'c'=d \xc3\xa9"};
}

// Builds the corpus as text, one JSON object a line. walk() goes down the tree depth first with
// `path` as its stack, command() chooses the variants of one command, and add() spells each
// variant out, tries it against the tree and appends it to text_.
class Corpus {
 public:
  // Only a reference is kept, so the tree must outlive the corpus.
  explicit Corpus(const CommandDesc& root) : root_(root) {}

  // `path` holds the commands below the root and ends at `command`. The program's name is not in
  // it: shown_path() and add() put that in front.
  void command(const CommandDesc& command, std::vector<const CommandDesc*>& path) {
    const std::string shown = shown_path(path);
    std::vector<std::string> names;
    names.reserve(path.size());
    for (const CommandDesc* c : path) names.emplace_back(c->name);
    // The command with its required arguments only: every default in force.
    add("'" + shown + "' with its required arguments", names, command, {});
    // Each alias on the way, in place of its command's name.
    for (std::size_t level = 0; level < path.size(); ++level) {
      for (const std::string_view alias : path[level]->aliases) {
        // A fresh copy for each alias, so one name at a time is replaced. With alias x of a and
        // alias y of b, the path "a b" gives "x b" and "a y", but not "x y".
        std::vector<std::string> aliased = names;
        aliased[level] = std::string(alias);
        add("alias '" + std::string(alias) + "' of '" + shown_path(std::span(path).first(level + 1)) + "'",
            aliased,
            command,
            {});
      }
    }
    // Each argument that is not required, in each of its forms.
    for (std::size_t i = 0; i < command.args.size(); ++i) {
      const ArgDesc& arg = command.args[i];
      if (arg.positional()) {
        // A required positional needs no line of its own, since add() puts it in every line of the
        // command.
        if (!arg.required) add("'" + shown + "' with " + usage(arg), names, command, {{i, Form::Plain}});
        continue;
      }
      // Required options come through here as well. add() writes them as --name=value by default,
      // so this is where their other spellings get into the corpus.
      if (arg.kind == ValueKind::Flag) {
        add("'" + shown + "' with --" + std::string(arg.long_name), names, command, {{i, Form::Long}});
      } else {
        add("'" + shown + "' with --" + std::string(arg.long_name) + "=VALUE", names, command, {{i, Form::Equals}});
        add("'" + shown + "' with --" + std::string(arg.long_name) + " VALUE", names, command, {{i, Form::Long}});
      }
      if (arg.short_name != '\0') {
        add("'" + shown + "' with -" + std::string(1, arg.short_name), names, command, {{i, Form::Short}});
      }
    }
    // As much as goes together, positionals that look like options after "--".
    std::vector<Given> all;
    for (std::size_t i = 0; i < command.args.size(); ++i) {
      const ArgDesc& arg = command.args[i];
      // Greedy in the order of declaration: an argument is left out when it conflicts with one
      // already taken. If b conflicts with a, then a, b, c gives a and c. Both lists are searched
      // because a conflict may be declared on one side only.
      const bool conflicts = std::any_of(all.begin(), all.end(), [&](const Given& g) {
        const ArgDesc& other = command.args[g.index];
        return std::find(arg.conflicts.begin(), arg.conflicts.end(), other.id) != arg.conflicts.end() ||
               std::find(other.conflicts.begin(), other.conflicts.end(), arg.id) != other.conflicts.end();
      });
      if (!conflicts && !arg.required) all.push_back({i, arg.positional() ? Form::Dashed : Form::Equals});
    }
    add("'" + shown + "' with every argument that goes with the others", names, command, all);
  }

  // Makes lines for the commands below `command`, not for `command` itself, so the root gets none.
  // Each push is undone by a pop, which leaves `path` as the caller had it.
  void walk(const CommandDesc& command, std::vector<const CommandDesc*>& path) {
    for (const CommandDesc& sub : command.subcommands) {
      // Skipped before the descent, so everything below a hidden command stays out of the corpus
      // too.
      if (sub.hidden) continue;
      path.push_back(&sub);
      // A command that needs a subcommand is no complete line by itself, but its subcommands are
      // still walked. `this->` is needed because the parameter `command` hides the method of that
      // name.
      if (!sub.subcommand_required) this->command(sub, path);
      walk(sub, path);
      path.pop_back();
    }
  }

  // Gives the text away by moving it, hence callable on an expiring Corpus only.
  std::string text() && { return std::move(text_); }

 private:
  // Plain and Dashed are for positionals: the value as it is, or with '-' put before it and a "--"
  // ahead of the positionals. Equals is one word, --name=value; Long and Short are the name and
  // then the value as a second word. A flag has no value, so Equals and Long give the same word
  // for it.
  enum class Form { Plain, Equals, Long, Short, Dashed };
  struct Given {
    // Into the `args` of the command that is passed to add() along with it.
    std::size_t index;
    Form form;
  };

  static std::string usage(const ArgDesc& arg) { return '<' + std::string(arg.value_name) + '>'; }

  std::string shown_path(std::span<const CommandDesc* const> path) const {
    std::string out(root_.name);
    for (const CommandDesc* c : path) (out += ' ') += c->name;
    return out;
  }

  // The words: the names, the required arguments and those given, options
  // before positionals; a line that the tree does not take is left out.
  void add(const std::string& what,
           const std::vector<std::string>& names,
           const CommandDesc& command,
           const std::vector<Given>& given) {
    std::vector<std::string> words{std::string(root_.name)};
    words.insert(words.end(), names.begin(), names.end());
    std::vector<std::string> positionals;
    bool dashed = false;
    for (std::size_t i = 0; i < command.args.size(); ++i) {
      const ArgDesc& arg = command.args[i];
      const auto chosen = std::find_if(given.begin(), given.end(), [&](const Given& g) { return g.index == i; });
      if (chosen == given.end() && !arg.required) continue;
      // A required argument that was not chosen takes Equals, which for a positional means its
      // plain value.
      const Form form = chosen == given.end() ? Form::Equals : chosen->form;
      std::vector<std::string> values = value_words(arg);
      if (arg.positional()) {
        // Numbers keep their digits, as an unsigned value with '-' before it would not be valid,
        // and a list has words that begin with '-' already.
        if (form == Form::Dashed && arg.kind != ValueKind::U64 && arg.kind != ValueKind::U32 && !arg.list) {
          values = {"-" + values.front()};
          dashed = true;
        }
        positionals.insert(positionals.end(), values.begin(), values.end());
        continue;
      }
      // The braces matter: they make a string of the two characters. With parentheses, '-' would
      // be taken as a count and give 45 copies of the short name.
      const std::string flag =
          form == Form::Short ? std::string{'-', arg.short_name} : "--" + std::string(arg.long_name);
      if (arg.kind == ValueKind::Flag) {
        words.push_back(flag);
        continue;
      }
      // One pass for a single value; a list option repeats its name before each of its values.
      for (const std::string& value : values) {
        if (form == Form::Equals) {
          words.push_back(flag);
          (words.back() += '=') += value;
        } else {
          words.push_back(flag);
          words.push_back(value);
        }
      }
    }
    // One "--" after the last option covers all positionals, including those that do not begin
    // with '-'.
    if (dashed) words.emplace_back("--");
    words.insert(words.end(), positionals.begin(), positionals.end());
    // Views into `words`, which must therefore stay unchanged while they are in use.
    const std::vector<std::string_view> argv(words.begin(), words.end());
    MatchResult match;
    // A result here is a failure. Dropping the line means the corpus holds only what this tree
    // accepts, so a later failure of a line is a change in the tree.
    if (cmdline::match(root_, argv, match)) return;
    Json line = Json::object();
    line["what"] = what;
    line["words"] = Json::array();
    for (const std::string& word : words) line["words"].push_back(json::word_json(word));
    // The call the line stands for now, kept as what a replay is compared with.
    line["command"] = json::call_of(match);
    (text_ += json::write(line)) += '\n';
  }

  const CommandDesc& root_;
  // Each object ends with '\n', the separator at which compat_check() splits the corpus.
  std::string text_;
};

// ---- The check --------------------------------------------------------------

struct Change {
  bool breaking = false;
  Json command;  // the path
  std::string change;
  std::string detail;
};

// The long name for an option, otherwise the usage text, and the plain name when neither is a
// string.
std::string shown_arg(const Json& arg) {
  if (arg["long"].is_string()) return arg["long"].get<std::string>();
  return arg["usage"].is_string() ? arg["usage"].get<std::string>() : arg["name"].get<std::string>();
}

// The first item whose `key` equals `value`, or null. Whole JSON values are compared, so it finds
// a command by its path array as well as an argument by its name. The pointer leads into `list`
// and lasts no longer than it.
const Json* find_named(const Json& list, std::string_view key, const Json& value) {
  for (const Json& item : list) {
    if (item.contains(key) && item[std::string(key)] == value) return &item;
  }
  return nullptr;
}

// The place of a positional among the positionals, or -1 for an option.
int positional_place(const Json& arguments, const Json& arg) {
  if (!arg.value("positional", false)) return -1;
  int place = 0;
  for (const Json& other : arguments) {
    // Compared by address, so `arg` must be the element of `arguments` itself and not a copy. For
    // --x, A, B the places are A 0 and B 1.
    if (&other == &arg) return place;
    if (other.value("positional", false)) ++place;
  }
  return -1;
}

std::string text_of(const Json& value) { return value.is_string() ? value.get<std::string>() : json::write(value); }

// Pairs arguments by "name", their identity across releases, and then compares field by field; one
// pair can yield several changes. A changed "long" under the same name is a rename, while a
// changed name shows as one argument removed and another added.
void compare_arguments(const Json& path, const Json& before, const Json& after, std::vector<Change>& out) {
  const auto add = [&](bool breaking, std::string change, std::string detail) {
    out.push_back({breaking, path, std::move(change), std::move(detail)});
  };
  for (const Json& old_arg : before["arguments"]) {
    const Json* new_arg = find_named(after["arguments"], "name", old_arg["name"]);
    const std::string shown = shown_arg(old_arg);
    if (new_arg == nullptr) {
      add(true, "argument removed", shown);
      continue;
    }
    const Json& now = *new_arg;
    if (old_arg["positional"] != now["positional"]) {
      add(true,
          old_arg.value("positional", false) ? "positional became an option" : "option became a positional",
          shown);
      // The remaining fields mean different things for an option and a positional, so comparing
      // them would only add noise.
      continue;
    }
    if (old_arg["long"] != now["long"]) add(true, "option renamed", shown + " -> " + shown_arg(now));
    if (old_arg["short"] != now["short"]) {
      // No earlier line can have used a short option that did not exist, so gaining one breaks
      // nothing.
      if (old_arg["short"].is_null()) {
        add(false, "new short option", shown + ": " + text_of(now["short"]));
      } else {
        add(true,
            "short option removed or changed",
            shown + ": " + text_of(old_arg["short"]) + " -> " + text_of(now["short"]));
      }
    }
    if (old_arg["type"] != now["type"]) {
      // Only u32 to u64 counts as compatible, since every old value still fits. Any other change
      // of type is breaking, narrowing included.
      const bool wider = old_arg["type"] == "u32" && now["type"] == "u64";
      const bool narrower = old_arg["type"] == "u64" && now["type"] == "u32";
      add(!wider,
          wider      ? "wider type"
          : narrower ? "narrower type"
                     : "type changed",
          shown + ": " + text_of(old_arg["type"]) + " -> " + text_of(now["type"]));
    }
    if (old_arg["required"] != now["required"]) {
      const bool required = now.value("required", false);
      add(required, required ? "argument now required" : "argument no longer required", shown);
    }
    if (old_arg["default"] != now["default"]) {
      // Breaking because a line that leaves the argument out would now mean another value.
      add(true, "default changed", shown + ": " + text_of(old_arg["default"]) + " -> " + text_of(now["default"]));
    }
    if (old_arg["list"] != now["list"]) {
      add(true, now.value("list", false) ? "now a trailing list" : "no longer a trailing list", shown);
    }
    for (const Json& other : now["conflicts"]) {
      if (std::find(old_arg["conflicts"].begin(), old_arg["conflicts"].end(), other) == old_arg["conflicts"].end()) {
        add(true, "new conflict", shown + " with " + text_of(other));
      }
    }
    for (const Json& other : old_arg["conflicts"]) {
      if (std::find(now["conflicts"].begin(), now["conflicts"].end(), other) == now["conflicts"].end()) {
        add(false, "conflict dropped", shown + " with " + text_of(other));
      }
    }
    const int was = positional_place(before["arguments"], old_arg);
    const int is = positional_place(after["arguments"], now);
    // Options have place -1 on both sides and never differ here. Places count from 0 and are shown
    // from 1: a positional put in before the second one moves that from 1 to 2, shown as "place 2
    // -> 3".
    if (was != is)
      add(true, "positional moved", shown + ": place " + std::to_string(was + 1) + " -> " + std::to_string(is + 1));
    if (old_arg["help"] != now["help"] || old_arg["value_name"] != now["value_name"]) {
      add(false, "help changed", shown);
    }
  }
  for (const Json& new_arg : after["arguments"]) {
    if (find_named(before["arguments"], "name", new_arg["name"]) != nullptr) continue;
    const bool required = new_arg.value("required", false);
    add(required, required ? "new required argument" : "new optional argument", shown_arg(new_arg));
  }
}

// Commands are paired by their whole path, so a renamed command is reported as one removed and one
// new, the first breaking and the second not.
void compare_descriptions(const Json& before, const Json& after, std::vector<Change>& out) {
  for (const Json& old_command : before["commands"]) {
    const Json* new_command = find_named(after["commands"], "path", old_command["path"]);
    if (new_command == nullptr) {
      out.push_back({true, old_command["path"], "command removed", {}});
      continue;
    }
    if (!old_command["input_schema"].is_null() && (*new_command)["input_schema"].is_null()) {
      out.push_back({true, old_command["path"], "command can no longer be called", {}});
    }
    if (old_command["help"] != (*new_command)["help"]) out.push_back({false, old_command["path"], "help changed", {}});
    compare_arguments(old_command["path"], old_command, *new_command, out);
  }
  for (const Json& new_command : after["commands"]) {
    if (find_named(before["commands"], "path", new_command["path"]) == nullptr) {
      out.push_back({false, new_command["path"], "new command", {}});
    }
  }
}

int major_of(const Json& version) {
  // atoi stops at the first character that is no digit: "12.3.1" gives 12. Text that does not
  // begin with a number gives 0, as does a version that is no string.
  return version.is_string() ? std::atoi(version.get_ref<const std::string&>().c_str()) : 0;
}

// The bytes of a word as words_json wrote it.
std::optional<std::string> word_of(const Json& word) {
  if (word.is_string()) return word.get<std::string>();
  if (!word.is_object() || !word.contains("bytes_hex") || !word["bytes_hex"].is_string()) return std::nullopt;
  return json::bytes_from_hex(word["bytes_hex"].get_ref<const std::string&>());
}

struct Replayed {
  Json line;  // the corpus line, with "now"
  Json path;  // of the command it parsed to in the baseline
};

// The inner braces are a pair that begins with a string, which makes this an object with one
// member and not an array.
Json error_object(const std::string& message) { return Json{{"error", message}}; }

// Whether a line gives today the command it gave: the same names, and the
// same value for each argument it had then (an argument added since, which
// the line cannot have used, is the description's to judge).
bool same_command(const Json& then, const Json& now) {
  if (then.value("command", Json()) != now.value("command", Json())) return false;
  // value() returns a temporary, and binding it to a const reference keeps it alive to the end of
  // the function.
  const Json& before = then.value("arguments", Json::object());
  const Json& after = now["arguments"];
  for (const auto& [name, value] : before.items()) {
    const auto found = after.find(name);
    if (found != after.end() && *found != value) return false;
  }
  return true;
}

}  // namespace

std::string compat_corpus(const CommandDesc& root) {
  Corpus corpus(root);
  std::vector<const CommandDesc*> path;
  corpus.walk(root, path);
  return std::move(corpus).text();
}

// Judges the tree by two kinds of evidence: the corpus replayed, and the baseline's description
// compared with today's. Each broken line is then tied to a described change of its command or,
// failing that, reported as a change of its own. Input that cannot be read ends the check with an
// object holding only "error".
std::string compat_check(const CommandDesc& root, std::string_view description, std::string_view corpus) {
  const json::Reading baseline = json::read_document(description);
  if (baseline.failure || !baseline.document.root.is_object() || !baseline.document.root.contains("commands")) {
    return json::write(error_object("the baseline's description cannot be read" +
                                    (baseline.failure ? ": " + baseline.failure->message : std::string())));
  }
  const Json& before = baseline.document.root;
  const Json after = json::describe_tree(root, {});

  // The corpus replayed: each line that no longer gives its call.
  std::vector<Replayed> broken;
  std::size_t lines = 0;
  for (std::size_t start = 0; start < corpus.size();) {
    std::size_t end = corpus.find('\n', start);
    if (end == std::string_view::npos) end = corpus.size();
    const std::string_view text = corpus.substr(start, end - start);
    // When the last line has no '\n', `end` is the size and `start` passes it, which ends the
    // loop: "a\nb" has size 3 and stops at 4.
    start = end + 1;
    if (text.empty()) continue;
    const json::Reading reading = json::read_document(text);
    const Json& line = reading.document.root;
    if (reading.failure || !line.is_object() || !line.contains("words") || !line["words"].is_array() ||
        !line.contains("command")) {
      // The count has not been raised for this line yet, hence + 1; the message below comes after
      // the increment and uses it as it is. Empty lines are not counted.
      return json::write(error_object("line " + std::to_string(lines + 1) + " of the corpus cannot be read"));
    }
    ++lines;
    std::vector<std::string> words;
    for (const Json& word : line["words"]) {
      std::optional<std::string> bytes = word_of(word);
      if (!bytes) return json::write(error_object("line " + std::to_string(lines) + " of the corpus holds a bad word"));
      words.push_back(std::move(*bytes));
    }
    const std::vector<std::string_view> argv(words.begin(), words.end());
    MatchResult match;
    Json now;
    if (auto failure = cmdline::match(root, argv, match)) {
      // The failure's JSON takes the place of the call. Its "kind" member later tells a line that
      // no longer parses from one that parses differently.
      now = Json::parse(failure_json(*failure));
    } else {
      now = json::call_of(match);
      if (same_command(line["command"], now)) continue;
    }
    // A copy, because `line` belongs to `reading`, which ends with this pass of the loop.
    Json replayed = line;
    replayed["now"] = std::move(now);
    broken.push_back({std::move(replayed), line["command"].value("command", Json::array())});
  }

  std::vector<Change> changes;
  compare_descriptions(before, after, changes);
  // Each breaking change with the first line it breaks: one of its command's.
  std::vector<bool> cited(broken.size(), false);
  Json listed = Json::array();
  const auto entry = [](const Change& change) {
    Json out = Json::object();
    out["class"] = change.breaking ? "breaking" : "compatible";
    out["command"] = change.command;
    out["change"] = change.change;
    out["detail"] = change.detail.empty() ? Json(nullptr) : Json(change.detail);
    out["line"] = nullptr;
    return out;
  };
  for (const Change& change : changes) {
    Json out = entry(change);
    if (change.breaking) {
      for (std::size_t i = 0; i < broken.size(); ++i) {
        const Json& path = broken[i].path;
        // True for the changed command and those beneath it: a change at ["live"] covers ["live",
        // "start"]. The size is tested first so that std::equal does not read beyond a shorter
        // path.
        const bool below = path.size() >= change.command.size() &&
                           std::equal(change.command.begin(), change.command.end(), path.begin());
        if (!below) continue;
        if (out["line"].is_null()) out["line"] = broken[i].line;
        // The loop goes on after the first match, so every line the change may explain is cited
        // and not reported again below.
        cited[i] = true;
      }
    }
    listed.push_back(std::move(out));
  }
  // Lines broken by what no description shows (an alias dropped, a default
  // that help does not show): a change for each command and way of breaking,
  // with the first line it breaks.
  std::map<std::string, std::size_t> grouped;  // at listed[index]
  for (std::size_t i = 0; i < broken.size(); ++i) {
    if (cited[i]) continue;
    const bool parses = !broken[i].line["now"].contains("kind");
    // The path with '+' or '-' keeps the two ways of breaking apart, so one command can have at
    // most two such groups.
    const std::string key = json::write(broken[i].path) + (parses ? "+" : "-");
    if (const auto group = grouped.find(key); group != grouped.end()) {
      Json& count = listed[group->second]["lines_broken"];
      count = count.get<std::size_t>() + 1;
      continue;
    }
    Json out = entry({true,
                      broken[i].path,
                      parses ? "line parses to another command" : "line no longer parses",
                      broken[i].line.value("what", std::string())});
    out["line"] = broken[i].line;
    out["lines_broken"] = 1;
    // The index is taken before push_back, when the size is the place the entry will get. An index
    // stays valid as `listed` grows, where a pointer to an element might not.
    grouped.emplace(key, listed.size());
    listed.push_back(std::move(out));
  }
  const bool breaking =
      std::any_of(listed.begin(), listed.end(), [](const Json& change) { return change["class"] == "breaking"; });
  Json out = Json::object();
  out["baseline_version"] = before.value("version", Json(nullptr));
  out["version"] = after["version"];
  out["lines"] = lines;
  out["breaking"] = breaking;
  // Breaking changes are allowed when the major version rises: from 1.9 to 2.0 passes, from 1.9 to
  // 1.10 does not. Without a breaking change the versions do not matter.
  out["passes"] = !breaking || major_of(after["version"]) > major_of(before["version"]);
  out["changes"] = std::move(listed);
  return json::write(out);
}

}  // namespace kiv::cmdline
