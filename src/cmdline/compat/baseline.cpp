/*
 * Turns a release's saved description and corpus, and today's tree, into the records that the
 * check in check.cpp compares. Text is parsed to JSON, wrapped in a Value that knows its place in
 * the document, and copied member by member into Description, Command, Arg and Line, so the
 * results outlive the JSON they came from. The tree takes the same road: describe writes it as
 * JSON and read_description_json reads that back. Whatever does not fit throws BadBaseline with
 * the place, the one exception compat_check turns into an error report.
 */
#include "cmdline/compat/baseline.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include "cmdline/json/call.hpp"
#include "cmdline/json/schema.hpp"
#include "kiv/cmdline/json.hpp"

namespace kiv::cmdline::compat {

// The pointer leads into args, so it holds only until that vector changes or its Command goes
// away.
const Arg* Command::arg(std::string_view name) const {
  const auto found = std::find_if(args.begin(), args.end(), [&](const Arg& a) { return a.name == name; });
  return found == args.end() ? nullptr : &*found;
}

// The argument is found by address, not by name: it must be an element of this command's own args,
// since a copy of one gives 0. With args --x, <A>, <B>, the place of <B> is 2.
std::size_t Command::place(const Arg& arg) const {
  if (!arg.positional) return 0;
  std::size_t place = 0;
  for (const Arg& other : args) {
    if (other.positional) ++place;
    if (&other == &arg) return place;
  }
  return 0;
}

// The path must match name for name. Aliases are not looked at here; Comparison::resolve turns
// them into names first.
const Command* Description::command(const std::vector<std::string>& path) const {
  if (path.empty()) return root.callable ? &root : nullptr;  // a program of one command
  const auto found = std::find_if(commands.begin(), commands.end(), [&](const Command& c) { return c.path == path; });
  return found == commands.end() ? nullptr : &*found;
}

std::optional<Version> read_version(std::string_view text) {
  if (text.starts_with('v') || text.starts_with('V')) text.remove_prefix(1);
  // A pre-release or build after the three numbers orders nothing here.
  text = text.substr(0, text.find_first_of("-+"));
  Version version;
  for (std::size_t i = 0; i < version.numbers.size(); ++i) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if ((dot == std::string_view::npos) != (i + 1 == version.numbers.size())) return std::nullopt;
    // from_chars stops at the first character that is no digit and still reports success, so the
    // end is compared too: that refuses "1x". A number beyond 64 bits comes back as an error.
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), version.numbers[i]);
    if (part.empty() || error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    text.remove_prefix(dot == std::string_view::npos ? text.size() : dot + 1);
  }
  return version;
}

namespace {

// Every command under `command` in the order the description lists them.
void each_command(const CommandDesc& command, std::vector<const CommandDesc*>& out) {
  for (const CommandDesc& sub : command.subcommands) {
    // A command goes in before those below it, and the root itself never does. describe pairs this
    // list with JSON entries by index, so the order matters.
    out.push_back(&sub);
    each_command(sub, out);
  }
}

// ---- Reading, each member checked -----------------------------------------

// A value of the document being read, with the place it stands, for messages.
class Value {
 public:
  // Only a reference to the JSON is held: the document must outlive each Value made from it.
  Value(const Json& json, std::string where) : json_(json), where_(std::move(where)) {}

  // The place grows with each step, as in "the description/commands/0/name". The result refers to
  // the document and not to this Value, so calls can be chained on temporaries.
  [[nodiscard]] Value member(std::string_view name) const {
    if (!json_.is_object()) fail("an object");
    const auto found = json_.find(name);
    if (found == json_.end()) throw BadBaseline(where_ + ": the member \"" + std::string(name) + "\" is missing");
    return {*found, where_ + '/' + std::string(name)};
  }
  // A member that is null still counts as present. On anything but an object this is false,
  // without a failure.
  [[nodiscard]] bool has(std::string_view name) const { return json_.is_object() && json_.contains(name); }
  [[nodiscard]] std::string text() const {
    if (!json_.is_string()) fail("a string");
    return json_.get<std::string>();
  }
  // A string, or null for none: "".
  [[nodiscard]] std::string text_or_null() const { return json_.is_null() ? std::string() : text(); }
  [[nodiscard]] bool boolean() const {
    if (!json_.is_boolean()) fail("a boolean");
    return json_.get<bool>();
  }
  [[nodiscard]] std::vector<Value> items() const {
    if (!json_.is_array()) fail("an array");
    std::vector<Value> out;
    for (std::size_t i = 0; i < json_.size(); ++i) out.emplace_back(json_[i], where_ + '/' + std::to_string(i));
    return out;
  }
  [[nodiscard]] std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Value& item : items()) out.push_back(item.text());
    return out;
  }
  [[nodiscard]] const Json& json() const { return json_; }
  [[nodiscard]] const std::string& where() const { return where_; }
  [[noreturn]] void fail(std::string_view expected) const {
    throw BadBaseline(where_ + ": expected " + std::string(expected));
  }

 private:
  const Json& json_;
  std::string where_;
};

// range_of in check.cpp picks a number's own bounds by these exact words; one it does not match is
// left unbounded.
constexpr std::array<std::string_view, 8> types = {"flag", "text", "path", "u64", "u32", "i64", "f64", "count"};

// A number of the description, or the failure.
Json number(const Value& value) {
  // Kept as Json, an integer bound stays an integer, which lets the check convert it without
  // passing through a double.
  if (!value.json().is_number()) value.fail("a number");
  return value.json();
}

// A member read without asking has() first must be there. One behind has() may be missing, and the
// field then keeps the default that stands for "not declared".
Arg read_arg(const Value& value) {
  Arg arg;
  arg.name = value.member("name").text();
  arg.usage = value.member("usage").text();
  arg.positional = value.member("positional").boolean();
  arg.long_name = value.member("long").text_or_null();
  arg.short_name = value.member("short").text_or_null();
  arg.value_name = value.member("value_name").text_or_null();
  arg.type = value.member("type").text();
  if (std::find(types.begin(), types.end(), arg.type) == types.end()) value.member("type").fail("a type of value");
  // The two go together: a value_type without its pattern is a failure.
  if (value.has("value_type")) {
    arg.value_type = value.member("value_type").text();
    arg.pattern = value.member("pattern").text();
  }
  if (value.has("bare_value")) arg.bare_value = value.member("bare_value").text();
  if (value.has("default_from")) arg.default_from = value.member("default_from").text();
  if (value.has("validator")) {
    const Value validator = value.member("validator");
    // A boolean becomes the empty string, a check that has no name. That differs from nullopt,
    // which is no check at all.
    arg.validator = validator.json().is_boolean() ? std::string() : validator.text();
  }
  if (value.has("negation")) arg.negation = value.member("negation").member("long").text();
  arg.required = value.member("required").boolean();
  arg.default_value = value.member("default").json();
  arg.conflicts = value.member("conflicts").texts();
  arg.list = value.member("list").boolean();
  // The one flag here that is true when missing; the others read this way are false.
  arg.takes_rest = !value.has("takes_rest") || value.member("takes_rest").boolean();
  arg.global = value.has("global") && value.member("global").boolean();
  arg.hyphen_values = value.has("hyphen_values") && value.member("hyphen_values").boolean();
  arg.after_separator = value.has("after_separator") && value.member("after_separator").boolean();
  arg.help = value.member("help").text();
  if (value.has("minimum")) arg.minimum = number(value.member("minimum"));
  if (value.has("maximum")) arg.maximum = number(value.member("maximum"));
  arg.minimum_open = value.has("minimum_open") && value.member("minimum_open").boolean();
  arg.maximum_open = value.has("maximum_open") && value.member("maximum_open").boolean();
  if (value.has("choices")) arg.choices = value.member("choices").texts();
  const auto length = [&](std::string_view name) {
    const Value member = value.member(name);
    // Tested before get, which would convert a negative or fractional number without complaint: -1
    // and 2.5 are refused.
    if (!member.json().is_number_unsigned()) member.fail("a whole number");
    return member.json().get<std::size_t>();
  };
  if (value.has("min_length")) arg.min_length = length("min_length");
  if (value.has("max_length")) arg.max_length = length("max_length");
  if (value.has("env")) arg.env = value.member("env").text();
  arg.hidden = value.has("hidden") && value.member("hidden").boolean();
  if (value.has("needs")) arg.needs = value.member("needs").texts();
  if (value.has("aliases")) {
    for (const Value& alias : value.member("aliases").items()) arg.aliases.push_back(alias.member("long").text());
  }
  // Both sides are true for a positional without a long name and both false for an option with
  // one; the mixed cases fall through to the failure. Arg::shown and the matching of renamed
  // options rely on this.
  if (arg.positional == arg.long_name.empty()) return arg;
  throw BadBaseline(value.where() + ": an option has a long name, a positional none");
}

Group read_group(const Value& value) {
  // The values fill Group's fields by position. The last two are both bool, so swapping them would
  // still compile.
  return {value.member("name").text(),
          value.member("members").texts(),
          value.member("required").boolean(),
          value.member("multiple").boolean()};
}

Command read_command(const Value& value) {
  Command command;
  command.path = value.member("path").texts();
  // An empty path means the root in Description::command, and the comparison takes the last name
  // of a command's path, so there must be one.
  if (command.path.empty()) value.member("path").fail("the names of a command");
  command.hidden = value.member("hidden").boolean();
  command.aliases = value.member("aliases").texts();
  // The member must be present either way; null marks a group that is called only through its
  // subcommands.
  command.callable = !value.member("input_schema").json().is_null();
  command.help = value.member("help").text();
  for (const Value& arg : value.member("arguments").items()) command.args.push_back(read_arg(arg));
  if (value.has("groups")) {
    for (const Value& group : value.member("groups").items()) command.groups.push_back(read_group(group));
  }
  return command;
}

Description read_description_json(const Json& root, const std::string& where) {
  const Value document(root, where);
  const std::string format = document.member("format").text();
  const Value version = document.member("format_version");
  // The format is settled before other members are read, so a baseline of another format gets this
  // message and not one about a missing member. The integer test comes before get, which would
  // throw the JSON library's own exception on a string.
  if (format != format_name || !version.json().is_number_integer() ||
      version.json().get<std::int64_t>() != format_version) {
    throw BadBaseline(where + ": a description of format " + format + " " + version.json().dump() +
                      ", not of this check's, " + std::string(format_name) + " " + std::to_string(format_version) +
                      ": write the baseline anew (kiv-compat baseline) from the release it stands for");
  }
  Description out;
  out.program = document.member("program").text();
  out.version = document.member("version").text();
  out.help = document.member("help").text();
  if (document.has("arguments")) {
    for (const Value& arg : document.member("arguments").items()) out.root.args.push_back(read_arg(arg));
  }
  if (document.has("groups")) {
    for (const Value& group : document.member("groups").items()) out.root.groups.push_back(read_group(group));
  }
  // A program of one command: its root is called, with an input schema of its own.
  out.root.callable = document.has("input_schema") && !document.member("input_schema").json().is_null();
  for (const Value& command : document.member("commands").items()) out.commands.push_back(read_command(command));
  // An empty list is accepted only for a program whose root is itself the command.
  if (out.commands.empty() && !out.root.callable)
    throw BadBaseline(where + "/commands: the description names no command");
  return out;
}

}  // namespace

Json describe(const CommandDesc& root) {
  Json out = json::describe_tree(root, {format_name, format_version}, true);
  std::vector<const CommandDesc*> commands;
  each_command(root, commands);
  Json& entries = out["commands"];
  // Entry i and commands[i] are taken to be the same command by position alone; no names are
  // compared. each_command must therefore walk the tree in the order describe_tree lists it.
  for (std::size_t i = 0; i < entries.size() && i < commands.size(); ++i) {
    Json& entry = entries[i];
    // Written even when empty, because read_command requires the member.
    Json aliases = Json::array();
    for (const std::string_view alias : commands[i]->aliases) aliases.push_back(std::string(alias));
    entry["hidden"] = commands[i]->hidden;
    entry["aliases"] = std::move(aliases);
  }
  return out;
}

Description read_description(std::string_view text) {
  const json::Reading reading = json::read_document(text);
  if (reading.failure) throw BadBaseline("the description is not JSON: " + reading.failure->message);
  return read_description_json(reading.document.root, "the description");
}

// The JSON from describe is a temporary that lives until the whole expression ends, long enough
// for the Values that refer to it.
Description read_description(const CommandDesc& root) { return read_description_json(describe(root), "the tree"); }

std::vector<Line> read_corpus(std::string_view text) {
  std::vector<Line> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line_text = text.substr(start, end - start);
    // After a last line without a newline this is one past the size, which ends the loop.
    start = end + 1;
    if (line_text.empty()) continue;
    // The number counts records, this one included; blank lines are not counted.
    const std::string where = "line " + std::to_string(lines.size() + 1) + " of the corpus";
    const json::Reading reading = json::read_document(line_text);
    if (reading.failure) throw BadBaseline(where + " is not JSON: " + reading.failure->message);
    const Value value(reading.document.root, where);
    Line line;
    line.what = value.member("what").text();
    for (const Value& word : value.member("words").items()) {
      // The optional tells an empty word, which is a valid argument, from an item that is no word
      // at all.
      std::optional<std::string> bytes;
      if (word.json().is_string()) {
        bytes = word.text();
      } else if (word.has("bytes_hex")) {
        bytes = json::bytes_from_hex(word.member("bytes_hex").text());
      }
      if (!bytes) word.fail("a word: a string, or {\"bytes_hex\": \"...\"}");
      line.words.push_back(std::move(*bytes));
    }
    if (line.words.empty()) value.member("words").fail("the program's name and its arguments");
    // A line with a kind keeps a null call, and one with a call keeps an empty kind; Replay::line
    // chooses its path by whether kind is empty.
    if (value.has("kind")) {
      line.kind = value.member("kind").text();
      if (line.kind != "HelpRequested" && line.kind != "VersionRequested") {
        value.member("kind").fail("HelpRequested or VersionRequested");
      }
    } else {
      // Checked here because the replay later walks the command's names and the arguments without
      // testing their types.
      const Value call = value.member("command");
      (void)call.member("command").texts();
      if (!call.member("arguments").json().is_object()) call.member("arguments").fail("an object");
      line.call = call.json();
    }
    lines.push_back(std::move(line));
  }
  if (lines.empty()) throw BadBaseline("the corpus holds no line: a check would replay nothing");
  return lines;
}

}  // namespace kiv::cmdline::compat
