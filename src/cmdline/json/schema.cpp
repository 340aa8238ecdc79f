#include "cmdline/json/schema.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/json/call.hpp"
#include "kiv/cmdline/detail/convert.hpp"
#include "kiv/cmdline/display.hpp"

namespace kiv::cmdline::json {

namespace {

std::string_view type_of(ValueKind kind) {
  switch (kind) {
    case ValueKind::Flag: return "flag";
    case ValueKind::Text: return "text";
    case ValueKind::Path: return "path";
    case ValueKind::U64: return "u64";
    case ValueKind::U32: return "u32";
    case ValueKind::I64: return "i64";
    case ValueKind::F64: return "f64";
    case ValueKind::Count: return "count";
  }
  return {};
}

// The default, as help shows it, as the member's value.
Json default_json(const ArgDesc& arg) {
  if (arg.default_from != nullptr) return nullptr;  // not this machine's: default_from says what
  const std::optional<std::string_view> shown = shown_default(arg);
  if (!shown) return nullptr;
  switch (arg.kind) {
    case ValueKind::U64: return detail::to_u64(*shown).value;
    case ValueKind::U32: return detail::to_u32(*shown).value;
    case ValueKind::I64: return static_cast<std::int64_t>(detail::to_i64(*shown).value);
    case ValueKind::F64:
      if (const std::optional<double> number = detail::to_f64(*shown)) return *number;
      break;
    case ValueKind::Flag:
    case ValueKind::Text:
    case ValueKind::Path:
    case ValueKind::Count: break;
  }
  return std::string(*shown);
}

// Where a value stands: in a call that is read, or in a command written out.
enum class Side : bool { call, result };

// Text that a command-line word can hold: anything but NUL.
Json text_schema() { return {{"type", "string"}, {"pattern", "^[^\\u0000]*$"}}; }

// A word as its bytes in hex, two digits each, none of them 00; the form of
// a path that is not UTF-8.
Json bytes_hex_schema() {
  Json hex = Json::object();
  hex["type"] = "object";
  hex["properties"]["bytes_hex"] = {{"type", "string"},
                                    {"pattern", "^([0-9a-fA-F][1-9a-fA-F]|[1-9a-fA-F][0-9a-fA-F])+$"}};
  hex["required"] = Json::array({"bytes_hex"});
  hex["additionalProperties"] = false;
  return hex;
}

// One value of `arg`: in a call (its rule for text), or in a command as
// written out (the value alone).
Json item_schema(const ArgDesc& arg, Side side) {
  const bool call = side == Side::call;
  Json out = Json::object();
  switch (arg.kind) {
    case ValueKind::Flag: out["type"] = "boolean"; break;
    case ValueKind::Text:
      if (arg.value_type != nullptr) {
        // Its words only, on both sides: a command written out gives its canonical word.
        out = {{"type", "string"}, {"pattern", std::string(arg.value_type->pattern)}};
        if (!arg.value_type->format.empty()) out["format"] = std::string(arg.value_type->format);
        if (call && !arg.value_type->examples.empty()) {
          Json examples = Json::array();
          for (const std::string_view example : arg.value_type->examples) examples.push_back(std::string(example));
          out["examples"] = std::move(examples);
        }
        break;
      }
      if (!arg.choices.empty()) {
        out["type"] = "string";
        Json choices = Json::array();
        for (const std::string_view choice : arg.choices) choices.push_back(std::string(choice));
        out["enum"] = std::move(choices);
        break;
      }
      out = call ? text_schema() : Json{{"type", "string"}};
      if (call && arg.min_length > 0) out["minLength"] = arg.min_length;
      if (call && arg.max_length != std::numeric_limits<std::size_t>::max()) out["maxLength"] = arg.max_length;
      break;
    case ValueKind::Path: {
      // A word that is UTF-8 as a string; any other as its bytes in hex.
      Json text = call ? text_schema() : Json{{"type", "string"}};
      text["minLength"] = 1;
      out["oneOf"] = Json::array({std::move(text), bytes_hex_schema()});
      break;
    }
    case ValueKind::U64:
    case ValueKind::U32:
    case ValueKind::I64: {
      const IntegerBounds bounds = integer_bounds(arg);
      out["type"] = "integer";
      out["minimum"] = bounds.min;
      if (bounds.max_below_zero != 0) {
        out["maximum"] = bounds.max_below_zero;
      } else {
        out["maximum"] = bounds.max;
      }
      break;
    }
    case ValueKind::F64:
      out["type"] = "number";
      if (std::isfinite(arg.low)) out[arg.low_open ? "exclusiveMinimum" : "minimum"] = arg.low;
      if (std::isfinite(arg.high)) out[arg.high_open ? "exclusiveMaximum" : "maximum"] = arg.high;
      break;
    case ValueKind::Count:
      // The times it is given.
      out["type"] = "integer";
      out["minimum"] = 0;
      out["maximum"] = most_counted(arg);
      break;
  }
  return out;
}

// What a member of `arg` holds: in a call (its rule for text, its default and
// help), or in a command as written out (the value alone). A value that may
// be null is a choice of single types, as every host takes it.
Json value_schema(const ArgDesc& arg, Side side) {
  const bool call = side == Side::call;
  Json out = Json::object();
  if (arg.list) {
    // A list of positionals, or an option given once for each of its values.
    out["type"] = "array";
    out["items"] = item_schema(arg, side);
    if (arg.required) out["minItems"] = 1;  // an empty list gives no word
  } else {
    out = item_schema(arg, side);
  }
  if (nullable(arg)) {
    const Json null = {{"type", "null"}};
    if (out.contains("oneOf")) {
      out["oneOf"].push_back(null);
    } else {
      out = {{"anyOf", Json::array({std::move(out), null})}};
    }
  }
  if (call && arg.has_default && arg.default_from == nullptr) out["default"] = default_json(arg);
  if (call && !arg.help.empty()) out["description"] = std::string(arg.help);
  if (call && arg.default_from != nullptr) {
    std::string about = out.contains("description") ? out["description"].get<std::string>() : std::string();
    if (!about.empty()) about += about.ends_with('.') ? " " : ". ";
    out["description"] = about + "Default: " + std::string(arg.default_about) + '.';
  }
  return out;
}

// What the member of a given argument holds, beyond being there; null when
// being there is all.
Json given_schema(const ArgDesc& arg) {
  if (arg.kind == ValueKind::Flag) return {{"const", true}};
  if (arg.kind == ValueKind::Count) return {{"minimum", 1}};
  if (arg.list) return {{"minItems", 1}};
  if (nullable(arg)) return {{"not", {{"type", "null"}}}};
  return nullptr;
}

const ArgDesc* find_arg(const CommandDesc& command, std::string_view id) {
  for (const ArgDesc& arg : command.args) {
    if (arg.id == id) return &arg;
  }
  return nullptr;
}

Json conflict_schema(const ArgDesc& a, const ArgDesc& b) {
  Json both = Json::object();
  both["required"] = Json::array({std::string(a.id), std::string(b.id)});
  for (const ArgDesc* arg : {&a, &b}) {
    Json given = given_schema(*arg);
    if (!given.is_null()) both["properties"][std::string(arg->id)] = std::move(given);
  }
  return {{"not", std::move(both)}};
}

// A positional stands by its place: `later` given needs `earlier` given.
Json place_schema(const ArgDesc& later, const ArgDesc& earlier) {
  Json when = Json::object();
  when["required"] = Json::array({std::string(later.id)});
  if (Json given = given_schema(later); !given.is_null()) when["properties"][std::string(later.id)] = std::move(given);
  Json then = Json::object();
  then["required"] = Json::array({std::string(earlier.id)});
  if (Json given = given_schema(earlier); !given.is_null())
    then["properties"][std::string(earlier.id)] = std::move(given);
  return {{"if", std::move(when)}, {"then", std::move(then)}};
}

// A member given, as a schema of the arguments object.
Json given_member(const ArgDesc& arg) {
  Json out = Json::object();
  out["required"] = Json::array({std::string(arg.id)});
  if (Json given = given_schema(arg); !given.is_null()) out["properties"][std::string(arg.id)] = std::move(given);
  return out;
}

// The needs and groups of `owner`'s arguments, as parts of an allOf: a member
// given needs each it names given (as a positional needs its place); of a
// group that requires one, some member given; of a group that allows one, no
// two.
void relations(const CommandDesc& owner, Json& all) {
  for (const ArgDesc& arg : owner.args) {
    for (const std::string_view other : arg.needs) {
      if (const ArgDesc* b = find_arg(owner, other)) all.push_back(place_schema(arg, *b));
    }
  }
  for (const ArgGroup& group : owner.groups) {
    std::vector<const ArgDesc*> members;
    for (const std::string_view id : group.members) {
      if (const ArgDesc* member = find_arg(owner, id)) members.push_back(member);
    }
    if (group.required && !members.empty()) {
      Json any = Json::array();
      for (const ArgDesc* member : members) any.push_back(given_member(*member));
      all.push_back({{"anyOf", std::move(any)}});
    }
    if (!group.multiple) {
      for (std::size_t i = 0; i < members.size(); ++i) {
        for (std::size_t j = i + 1; j < members.size(); ++j) all.push_back(conflict_schema(*members[i], *members[j]));
      }
    }
  }
}

// The lines of a command's examples.
Json lines_of(std::string_view text) {
  Json out = Json::array();
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    out.push_back(std::string(text.substr(0, end)));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return out;
}

// The groups declared over a command's arguments.
Json groups_json(const CommandDesc& command) {
  Json out = Json::array();
  for (const ArgGroup& group : command.groups) {
    Json entry = Json::object();
    entry["name"] = std::string(group.id);
    Json members = Json::array();
    for (const std::string_view member : group.members) members.push_back(std::string(member));
    entry["members"] = std::move(members);
    entry["required"] = group.required;
    entry["multiple"] = group.multiple;
    out.push_back(std::move(entry));
  }
  return out;
}

// What a command declares beyond its arguments, where it declares it: its
// groups and its examples.
void add_command_extras(const CommandDesc& command, Json& out) {
  if (!command.groups.empty()) out["groups"] = groups_json(command);
  if (!command.examples.empty()) out["examples"] = lines_of(command.examples);
}

Json argument_json(const CommandDesc& command, const ArgDesc& arg) {
  Json out = Json::object();
  out["name"] = std::string(arg.id);
  out["usage"] = plain(arg_usage(arg));
  out["positional"] = arg.positional();
  out["long"] = arg.positional() ? Json(nullptr) : Json("--" + std::string(arg.long_name));
  out["short"] = arg.short_name == '\0' ? Json(nullptr) : Json(std::string{'-', arg.short_name});
  out["value_name"] = arg.kind == ValueKind::Flag ? Json(nullptr) : Json(std::string(arg.value_name));
  out["type"] = type_of(arg.kind);
  // Absent but for a type of the program's own, which is text of its form.
  if (arg.value_type != nullptr) {
    out["value_type"] = std::string(arg.value_type->name);
    out["pattern"] = std::string(arg.value_type->pattern);
  }
  out["required"] = arg.required;
  out["default"] = default_json(arg);
  // Absent unless declared: a value when given alone, values that may begin
  // with '-', another name that gives a value.
  if (arg.default_from != nullptr) out["default_from"] = std::string(arg.default_about);
  if (arg.has_bare) out["bare_value"] = std::string(arg.bare_value);
  if (arg.hyphen_values) out["hyphen_values"] = true;
  // A check of the program's own: its name, or true for one not named.
  if (arg.check != nullptr) out["validator"] = arg.check_name.empty() ? Json(true) : Json(std::string(arg.check_name));
  if (!arg.negation.empty()) {
    out["negation"] = {{"long", "--" + std::string(arg.negation)},
                       {"value", arg.kind == ValueKind::Flag ? Json(false) : Json(std::string(arg.negation_value))}};
  }
  Json conflicts = Json::array();
  for (const ArgDesc* other : conflicting_args(command, arg)) conflicts.push_back(std::string(other->id));
  out["conflicts"] = std::move(conflicts);
  out["list"] = arg.list;
  // Absent where the list takes every later word, which every list did
  // before lists could stop at options.
  if (arg.list && !arg.takes_rest) out["takes_rest"] = false;
  // Absent unless true, as for every argument before options could be global.
  if (arg.global) out["global"] = true;
  if (arg.after_separator) out["after_separator"] = true;
  // The members that follow are absent where nothing is declared, as each
  // was before it could be.
  if (arg.kind == ValueKind::Count) {
    out["maximum"] = most_counted(arg);
  } else if (narrowed(arg) && arg.kind == ValueKind::F64) {
    if (std::isfinite(arg.low)) out["minimum"] = arg.low;
    if (arg.low_open) out["minimum_open"] = true;
    if (std::isfinite(arg.high)) out["maximum"] = arg.high;
    if (arg.high_open) out["maximum_open"] = true;
  } else if (narrowed(arg)) {
    const IntegerBounds bounds = integer_bounds(arg);
    out["minimum"] = bounds.min;
    if (bounds.max_below_zero != 0) {
      out["maximum"] = bounds.max_below_zero;
    } else {
      out["maximum"] = bounds.max;
    }
  }
  if (!arg.choices.empty()) {
    Json choices = Json::array();
    for (const std::string_view choice : arg.choices) choices.push_back(std::string(choice));
    out["choices"] = std::move(choices);
  }
  if (arg.min_length > 0) out["min_length"] = arg.min_length;
  if (arg.max_length != std::numeric_limits<std::size_t>::max()) out["max_length"] = arg.max_length;
  if (!arg.env.empty()) out["env"] = std::string(arg.env);
  if (arg.hidden) out["hidden"] = true;
  if (!arg.needs.empty()) {
    Json needs = Json::array();
    for (const std::string_view id : arg.needs) needs.push_back(std::string(id));
    out["needs"] = std::move(needs);
  }
  if (!arg.aliases.empty()) {
    Json aliases = Json::array();
    for (const OptionAlias& alias : arg.aliases) {
      aliases.push_back({{"long", "--" + std::string(alias.name)}, {"shown", alias.shown}});
    }
    out["aliases"] = std::move(aliases);
  }
  out["summary"] = std::string(first_sentence(arg.help));
  out["help"] = std::string(arg.help);
  return out;
}

// "kiv live start [OPTIONS] <ID>"
std::string usage_of(const CommandDesc& command, std::string_view path) { return plain(command_usage(command, path)); }

void describe_commands(const CommandDesc& command,
                       std::vector<std::string>& path,
                       std::vector<const CommandDesc*>& above,
                       const std::string& shown_path,
                       bool hidden,
                       Json& out) {
  above.push_back(&command);
  for (const CommandDesc& sub : command.subcommands) {
    if (sub.hidden && !hidden) continue;
    path.emplace_back(sub.name);
    const std::string sub_path = shown_path + ' ' + std::string(sub.name);
    Json entry = Json::object();
    entry["path"] = path;
    entry["summary"] = std::string(first_sentence(sub.help));
    entry["help"] = std::string(sub.help);
    entry["usage"] = usage_of(sub, sub_path);
    Json names = Json::array();
    for (const CommandDesc& below : sub.subcommands) {
      if (!below.hidden || hidden) names.push_back(std::string(below.name));
    }
    entry["subcommands"] = std::move(names);
    Json arguments = Json::array();
    for (const ArgDesc& arg : sub.args) arguments.push_back(argument_json(sub, arg));
    entry["arguments"] = std::move(arguments);
    add_command_extras(sub, entry);
    // A group is called through one of its subcommands.
    entry["input_schema"] = sub.subcommand_required ? Json(nullptr) : input_schema(sub, above);
    out.push_back(std::move(entry));
    describe_commands(sub, path, above, sub_path, hidden, out);
    path.pop_back();
  }
  above.pop_back();
}

}  // namespace

Json input_schema(const CommandDesc& command, std::span<const CommandDesc* const> above) {
  Json out = Json::object();
  out["$schema"] = schema_dialect;
  if (!command.help.empty()) out["description"] = std::string(command.help);
  out["type"] = "object";
  Json properties = Json::object();
  Json required = Json::array();
  Json conflicts = Json::array();
  // The options of the commands above, which have no positionals.
  for (const CommandDesc* owner : above) {
    for (const ArgDesc& arg : owner->args) {
      properties[std::string(arg.id)] = value_schema(arg, Side::call);
      if (arg.required) required.push_back(std::string(arg.id));
      for (const std::string_view other : arg.conflicts) {
        if (const ArgDesc* b = find_arg(*owner, other)) conflicts.push_back(conflict_schema(arg, *b));
      }
    }
  }
  std::vector<const ArgDesc*> gaps;  // positionals that may be left out with no default in their place
  for (const ArgDesc& arg : command.args) {
    properties[std::string(arg.id)] = value_schema(arg, Side::call);
    if (arg.required) required.push_back(std::string(arg.id));
    for (const std::string_view other : arg.conflicts) {
      if (const ArgDesc* b = find_arg(command, other)) conflicts.push_back(conflict_schema(arg, *b));
    }
    if (!arg.positional()) continue;
    for (const ArgDesc* gap : gaps) conflicts.push_back(place_schema(arg, *gap));
    if (!arg.required && !arg.has_default) gaps.push_back(&arg);
  }
  // A positional's default is not written with what it cannot go with: its
  // place is then empty for a later positional too.
  for (const ArgDesc& earlier : command.args) {
    if (!earlier.positional() || !earlier.has_default) continue;
    for (const ArgDesc* with : conflicting_args(command, earlier)) {
      for (const ArgDesc& later : command.args) {
        if (!later.positional() || later.index <= earlier.index) continue;
        Json place = place_schema(later, earlier);
        if (with != &later) {
          place["if"]["required"].push_back(std::string(with->id));
          if (Json given = given_schema(*with); !given.is_null()) {
            place["if"]["properties"][std::string(with->id)] = std::move(given);
          }
        }
        conflicts.push_back(std::move(place));
        // A positional before it with a default of its own is written with
        // that default when it is left out, which then keeps this one's out.
        if (with != &later && with->positional() && with->has_default && with->index < earlier.index) {
          Json when = Json::object();
          when["allOf"] = Json::array({given_member(later), {{"not", given_member(*with)}}});
          conflicts.push_back({{"if", std::move(when)}, {"then", given_member(earlier)}});
        }
      }
    }
  }
  for (const CommandDesc* owner : above) relations(*owner, conflicts);
  relations(command, conflicts);
  if (!command.body.empty()) {
    properties["body"] = {{"type", "string"}, {"description", std::string(command.body)}};
  }
  out["properties"] = std::move(properties);
  out["required"] = std::move(required);
  out["additionalProperties"] = false;
  if (!conflicts.empty()) out["allOf"] = std::move(conflicts);
  return out;
}

Json command_schema(const CommandDesc& command,
                    std::span<const std::string> path,
                    std::span<const CommandDesc* const> above) {
  Json properties = Json::object();
  Json required = Json::array();
  const auto add = [&](const CommandDesc& owner) {
    for (const ArgDesc& arg : owner.args) {
      properties[std::string(arg.id)] = value_schema(arg, Side::result);
      required.push_back(std::string(arg.id));
    }
  };
  for (const CommandDesc* owner : above) add(*owner);
  add(command);
  Json arguments = {{"type", "object"}, {"properties", std::move(properties)}};
  arguments["required"] = std::move(required);
  arguments["additionalProperties"] = false;
  Json out = Json::object();
  out["type"] = "object";
  Json names = Json::array();
  for (const std::string& name : path) names.push_back(name);
  out["properties"]["command"] = {{"type", "array"}, {"const", std::move(names)}};
  out["properties"]["arguments"] = std::move(arguments);
  out["required"] = Json::array({"command", "arguments"});
  out["additionalProperties"] = false;
  return out;
}

Json word_schema() { return {{"oneOf", Json::array({{{"type", "string"}}, bytes_hex_schema()})}}; }

Json call_schema(const CommandDesc& root) {
  Json out = Json::object();
  out["$schema"] = schema_dialect;
  out["description"] =
      "A call: the names of a command from the root down, and its arguments as that command's input_schema has them";
  out["type"] = "object";
  out["properties"]["command"] = {{"type", "array"}, {"items", {{"type", "string"}}}};
  // A program of one command is called with no names: "command": [].
  if (root.has_subcommands()) {
    out["properties"]["command"]["minItems"] = 1;
  } else {
    out["properties"]["command"]["maxItems"] = 0;
  }
  out["properties"]["arguments"] = {{"type", "object"}};
  out["required"] = Json::array({"command"});
  out["additionalProperties"] = false;
  return out;
}

Json describe_tree(const CommandDesc& root, DescriptionFormat format, bool hidden) {
  Json out = Json::object();
  out["format"] = format.name;
  out["format_version"] = format.version;
  out["program"] = std::string(root.name);
  out["version"] = std::string(root.version);
  out["help"] = std::string(root.help);
  out["usage"] = usage_of(root, root.name);
  if (!root.args.empty()) {
    // The root's own options, which a call gives beside any command's.
    Json arguments = Json::array();
    for (const ArgDesc& arg : root.args) arguments.push_back(argument_json(root, arg));
    out["arguments"] = std::move(arguments);
  }
  add_command_extras(root, out);
  if (!root.has_subcommands()) out["input_schema"] = input_schema(root);
  out["call_schema"] = call_schema(root);
  Json commands = Json::array();
  std::vector<std::string> path;
  std::vector<const CommandDesc*> above;
  describe_commands(root, path, above, std::string(root.name), hidden, commands);
  out["commands"] = std::move(commands);
  return out;
}

}  // namespace kiv::cmdline::json
