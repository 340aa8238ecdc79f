// The command line as JSON for any tree: the description, calls written and
// read (call.hpp, schema.hpp), failures, all through the one JSON writer.
#include "kiv/cmdline/json.hpp"

#include "cmdline/json/call.hpp"
#include "cmdline/json/schema.hpp"
#include "kiv/cmdline/matcher.hpp"

namespace kiv::cmdline {

std::string describe_json(const CommandDesc& root, DescriptionFormat format) {
  return json::write(json::describe_tree(root, format), 2);
}

std::string json_string(std::string_view text) { return json::write(json::Json(std::string(text))); }

std::string json_word(std::string_view bytes) { return json::write(json::word_json(bytes)); }

namespace {

json::Json words_array(std::span<const std::string> words) {
  json::Json out = json::Json::array();
  for (const std::string& word : words) out.push_back(json::word_json(word));
  return out;
}

}  // namespace

std::string words_json(std::span<const std::string> words) { return json::write(words_array(words)); }

Result<std::string> command_line_json(const CommandDesc& root, std::span<const std::string_view> argv) {
  MatchResult match;
  if (auto failure = cmdline::match(root, argv, match)) return std::move(*failure);
  return json::write(json::call_of(root, match));
}

Result<std::vector<std::string>> json_command_line(const CommandDesc& root, std::string_view call) {
  return json::read_call(call, root);
}

std::string failure_json(const ParseError& error) {
  using json::Json;
  Json out = Json::object();
  out["kind"] = to_string(error.kind);
  out["message"] = error.message;
  out["command"] = error.command;
  out["word"] = error.word ? Json(*error.word) : Json(nullptr);
  out["pointer"] = error.pointer ? Json(*error.pointer) : Json(nullptr);
  out["suggestion"] = error.suggestion.empty() ? Json(nullptr) : Json(error.suggestion);
  // A command line's correction is its words; a call's is the call object.
  if (error.pointer) {
    // A call that is not JSON (which reading never gives) is written as none.
    Json call = Json::parse(error.corrected_call, nullptr, false);
    out["corrected"] = call.is_discarded() ? Json(nullptr) : std::move(call);
  } else {
    out["corrected"] = error.corrected.empty() ? Json(nullptr) : words_array(error.corrected);
  }
  out["usage"] = error.usage.empty() ? Json(nullptr) : Json(error.usage);
  return json::write(out);
}

Outcome refuse_input(std::string_view program, std::size_t max_bytes, Output output) {
  // One line: a refusal of the input as a whole, as for a mode's variable.
  const std::string message = "standard input holds more than " + std::to_string(max_bytes >> 20) + " MiB (" +
                              std::to_string(max_bytes) + " bytes), the most " + mode_variable(program, "INPUT") +
                              "=json reads";
  if (output == Output::text) return {2, {}, std::string(program) + ": " + message + '\n'};
  const ParseError too_large{.kind = ParseErrorKind::OtherFailure, .message = message, .pointer = ""};
  return {2, {}, failure_json(too_large) + '\n'};
}

}  // namespace kiv::cmdline
