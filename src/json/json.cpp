// kiv's command line as JSON: the generic description, writing and reading
// (schema.hpp, record.hpp) over kiv's command tree and records.
#include "kiv/cli/json.hpp"

#include "json/record.hpp"
#include "json/schema.hpp"
#include "kiv/cli/root.hpp"
#include "kiv/cmdline/matcher.hpp"

namespace kiv::cli {

namespace {

namespace json = cmdline::json;

// Everything is written by the one JSON writer.
std::string dump(const json::Json& value, int indent = -1) { return json::write(value, indent); }

// A command line's words: each a string, or its bytes in hex when it is not UTF-8.
json::Json words_json(const std::vector<std::string>& words) {
  json::Json out = json::Json::array();
  for (const std::string& word : words) out.push_back(json::word_json(word));
  return out;
}

}  // namespace

std::string describe() {
  return dump(json::describe_tree(build_command_tree(), {description_format, description_format_version}), 2);
}

std::string to_json(const Commands& command) { return dump(json::command_json(command)); }

std::string command_line_json(const std::vector<std::string>& words) { return dump(words_json(words)); }

cmdline::Result<Commands> from_json(std::string_view text) {
  const cmdline::CommandDesc root = build_command_tree();
  return json::read_command<Commands>(text, root, root.name);
}

std::string to_json(const cmdline::ParseError& error) {
  json::Json out = json::Json::object();
  out["kind"] = cmdline::to_string(error.kind);
  out["message"] = error.message;
  out["command"] = error.command;
  out["word"] = error.word ? json::Json(*error.word) : json::Json(nullptr);
  out["pointer"] = error.pointer ? json::Json(*error.pointer) : json::Json(nullptr);
  out["suggestion"] = error.suggestion.empty() ? json::Json(nullptr) : json::Json(error.suggestion);
  // A command line's correction is its words; a JSON call's is the call object.
  if (error.pointer) {
    // A call that is not JSON (which from_json never gives) is written as none.
    json::Json call = json::Json::parse(error.corrected_call, nullptr, false);
    out["corrected"] = call.is_discarded() ? json::Json(nullptr) : std::move(call);
  } else {
    out["corrected"] = error.corrected.empty() ? json::Json(nullptr) : words_json(error.corrected);
  }
  out["usage"] = error.usage.empty() ? json::Json(nullptr) : json::Json(error.usage);
  return dump(out);
}

}  // namespace kiv::cli
