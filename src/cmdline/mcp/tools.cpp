/*
 * Walks a server's command tree depth first and turns its callable commands into tools, then
 * checks their names and attaches schemas in a second pass. Faults do not stop the work: they
 * gather as text in `problems`, so one run reports them together. Tools hold pointers into the
 * command tree, which must outlive them. The answer built for a default call has to match the
 * default output schema, since both spell out the same two keys.
 */
#include "cmdline/mcp/tools.hpp"

#include <algorithm>
#include <utility>

#include "cmdline/json/schema.hpp"
#include "kiv/cmdline/detail/text/escape.hpp"
#include "kiv/cmdline/json.hpp"

namespace kiv::cmdline::mcp {

namespace {

// A tool's name as clients take it: 1 to 64 of [a-zA-Z0-9_-].
bool valid_tool_name(std::string_view name) {
  // The explicit ASCII ranges do not depend on the locale, and they refuse every byte of a
  // multi-byte UTF-8 character.
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::string shown(std::string_view text) {
  std::string out;
  detail::text::append_quoted(out, text);
  return out;
}

// The default result's structured content: the canonical command line and
// the call of this one command.
Json default_output_schema(const Tool& tool) {
  // Only a path may be a word that is not UTF-8.
  const auto has_path = [](const CommandDesc* command) {
    return std::any_of(
        command->args.begin(), command->args.end(), [](const ArgDesc& arg) { return arg.kind == ValueKind::Path; });
  };
  // The commands above count too: a path given to one of them also stands in the command line.
  const bool paths = has_path(tool.command) || std::any_of(tool.above.begin(), tool.above.end(), has_path);
  Json out = Json::object();
  out["type"] = "object";
  out["properties"]["command_line"] = {
      {"type", "array"}, {"items", paths ? json::word_schema() : Json{{"type", "string"}}}, {"minItems", 1}};
  out["properties"]["command"] = json::command_schema(*tool.command, tool.path, tool.above);
  out["required"] = Json::array({"command_line", "command"});
  out["additionalProperties"] = false;
  return out;
}

void collect(const CommandDesc& command,
             std::vector<std::string>& path,
             std::vector<const CommandDesc*>& above,
             const std::string& shown,
             Tools& out) {
  // `path` and `above` are shared by the whole walk, so each push is undone by a pop before
  // returning; otherwise siblings would inherit each other's parents.
  above.push_back(&command);
  for (const CommandDesc& sub : command.subcommands) {
    // Skips the whole subtree: a visible command under a hidden one gets no tool.
    if (sub.hidden) continue;
    path.emplace_back(sub.name);
    const std::string title = shown + ' ' + std::string(sub.name);
    // A command that needs a subcommand cannot be called by itself, but the walk still goes below
    // it.
    if (!sub.subcommand_required) {
      Tool tool{.path = path, .title = title, .command = &sub, .above = above};
      // The path {"live", "start"} gives "live", then "live_start".
      for (const std::string& part : path) (tool.name += tool.name.empty() ? "" : "_") += part;
      out.tools.push_back(std::move(tool));
    }
    collect(sub, path, above, title, out);
    path.pop_back();
  }
  above.pop_back();
}

}  // namespace

Tools collect_tools(const Server& server) {
  Tools out;
  // Everything below dereferences the root.
  if (server.root == nullptr) {
    out.problems.emplace_back("the server has no command tree");
    return out;
  }
  std::vector<std::string> path;
  std::vector<const CommandDesc*> above;
  if (!server.root->has_subcommands()) {
    // A program of one command: its one tool, named after the program.
    out.tools.push_back(Tool{.name = std::string(server.root->name),
                             .path = {},
                             .title = std::string(server.root->name),
                             .command = server.root,
                             .above = {}});
  }
  collect(*server.root, path, above, std::string(server.root->name), out);
  Json declared;
  if (server.call) {
    // With exceptions off, text that does not parse gives a discarded value, which the object test
    // then catches.
    declared = Json::parse(server.output_schema, nullptr, false);
    if (!declared.is_object()) out.problems.emplace_back("the output schema is not a JSON object");
  }
  for (Tool& tool : out.tools) {
    if (!valid_tool_name(tool.name)) {
      out.problems.push_back("the tool of " + shown(tool.title) + " cannot be named " + shown(tool.name) +
                             ": a tool's name is 1 to 64 of a-z, A-Z, 0-9, '_' and '-'");
    }
    // The search always finds something, at the latest the tool itself. A different address means
    // an earlier tool has the name, as when `live_start` stands beside `live start`.
    const auto same =
        std::find_if(out.tools.begin(), out.tools.end(), [&](const Tool& t) { return t.name == tool.name; });
    if (&*same != &tool) {
      out.problems.push_back("the tools of " + shown(same->title) + " and " + shown(tool.title) + " are both named " +
                             shown(tool.name));
    }
    tool.input_schema = json::input_schema(*tool.command, tool.above);
    if (server.act) {
      // What the command's action gives: as it declares, else any object.
      tool.output_schema = Json::parse(tool.command->output_schema, nullptr, false);
      // An empty declaration fails to parse as well, but counts as undeclared and is no problem.
      if (!tool.output_schema.is_object()) {
        if (!tool.command->output_schema.empty()) {
          out.problems.push_back("the output schema of " + shown(tool.title) + " is not a JSON object");
        }
        tool.output_schema = {{"type", "object"}};
      }
    } else {
      tool.output_schema = server.call ? declared : default_output_schema(tool);
    }
  }
  return out;
}

ToolResult default_call(const CommandDesc& root, std::span<const std::string> words) {
  const std::vector<std::string_view> argv(words.begin(), words.end());
  const Result<std::string> call = command_line_json(root, argv);
  if (!call) return {failure_json(call.error()), {}, true};
  // Both parts are already JSON text, so they are joined without further quoting.
  return {R"({"command_line":)" + words_json(words) + R"(,"command":)" + *call + '}', {}, false};
}

std::vector<std::string> check_server(const Server& server) { return collect_tools(server).problems; }

}  // namespace kiv::cmdline::mcp
