// The Model Context Protocol server: JSON-RPC 2.0 messages, one a line, read
// with the JSON reader's bounds and answered through the one JSON writer.
#include "kiv/cmdline/mcp.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <new>
#include <utility>
#include <vector>

#include "cmdline/json/call.hpp"
#include "cmdline/json/schema.hpp"
#include "kiv/cmdline/json.hpp"
#include "kiv/cmdline/matcher.hpp"
#include "kiv/cmdline/text/utf8.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#endif

namespace kiv::cmdline {

namespace {

using json::Json;

// JSON-RPC's codes, and the one of a request before initialize.
constexpr int parse_error = -32700;
constexpr int invalid_request = -32600;
constexpr int method_not_found = -32601;
constexpr int invalid_params = -32602;
constexpr int internal_error = -32603;
constexpr int not_initialized = -32002;

// The envelope that results and errors share. Json keeps members in the order they are added, so
// an answer is written as jsonrpc, id, then result or error. The id goes back exactly as given, or
// as null when the caller passes null.
Json answer_json(const Json& id) {
  Json out = Json::object();
  out["jsonrpc"] = "2.0";
  out["id"] = id;
  return out;
}

// The code and message sit in a nested object under "error". Callers that have no usable id pass
// nullptr, which becomes JSON null.
Json error_json(const Json& id, int code, std::string message) {
  Json out = answer_json(id);
  out["error"] = {{"code", code}, {"message", std::move(message)}};
  return out;
}

Json result_json(const Json& id, Json result) {
  Json out = answer_json(id);
  out["result"] = std::move(result);
  return out;
}

// The path is the command's words below the program's name, the name is those words joined for the
// client, and the title is the same words as a person types them.
struct Tool {
  std::string name;
  std::vector<std::string> path;
  std::string title;  // "kiv live start"
  // Borrowed from the description tree, which must outlive the session.
  const CommandDesc* command = nullptr;
};

// A tool's name as clients take it: 1 to 64 of [a-zA-Z0-9_-].
bool valid_tool_name(std::string_view name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// Every visible command that can be called, as the description lists them.
void collect_tools(const CommandDesc& command,
                   std::vector<std::string>& path,
                   const std::string& shown,
                   std::vector<Tool>& out) {
  // Depth first, with `path` used as a stack: a name is pushed before its command is visited and
  // popped after its subtree, so each Tool copies the path as it stands. The command passed in
  // first is not made a tool itself.
  for (const CommandDesc& sub : command.subcommands) {
    // Skips the whole subtree: visible commands under a hidden one are not listed either.
    if (sub.hidden) continue;
    path.emplace_back(sub.name);
    const std::string title = shown + ' ' + std::string(sub.name);
    // A command that demands a subcommand cannot be called by itself, but the recursion below
    // still visits its children.
    if (!sub.subcommand_required) {
      std::string name;
      // Path {"live", "start"} gives "live_start": the separator is empty for the first part and
      // "_" for the later ones.
      for (const std::string& part : path) (name += name.empty() ? "" : "_") += part;
      // A command whose joined name breaks the limits is left out of the list, and so cannot be
      // called by a client; its subcommands are still tried.
      if (valid_tool_name(name)) out.push_back({name, path, title, &sub});
    }
    collect_tools(sub, path, title, out);
    path.pop_back();
  }
}

// The default result's structured content: the canonical command line and
// the call.
Json default_output_schema() {
  Json hex = {{"type", "object"},
              {"properties", {{"bytes_hex", {{"type", "string"}}}}},
              {"required", Json::array({"bytes_hex"})},
              {"additionalProperties", false}};
  // A word is a plain string or an object holding nothing but bytes_hex. Json::array is spelled
  // out where a list is meant, because nlohmann/json may read bare braces as an object.
  Json word = {{"oneOf", Json::array({{{"type", "string"}}, std::move(hex)})}};
  Json call = {
      {"type", "object"},
      {"properties",
       {{"command", {{"type", "array"}, {"items", {{"type", "string"}}}}}, {"arguments", {{"type", "object"}}}}},
      {"required", Json::array({"command", "arguments"})}};
  Json out = Json::object();
  out["type"] = "object";
  out["properties"]["command_line"] = {{"type", "array"}, {"items", std::move(word)}, {"minItems", 1}};
  out["properties"]["command"] = std::move(call);
  out["required"] = Json::array({"command_line", "command"});
  return out;
}

// A refused call's structured content, as failure_json writes it.
Json failure_schema() {
  // For the members that failure_json writes as null when there is nothing to say.
  const auto or_null = [](std::string_view type) { return Json{{"type", Json::array({type, "null"})}}; };
  Json out = Json::object();
  out["type"] = "object";
  // Fill this before adding another member to `out`: ordered_json keeps members in a vector, so
  // adding "required" may move them and leave this reference dangling.
  Json& properties = out["properties"];
  properties["kind"] = {{"type", "string"}};
  properties["message"] = {{"type", "string"}};
  properties["command"] = {{"type", "array"}, {"items", {{"type", "string"}}}};
  properties["word"] = or_null("integer");
  properties["pointer"] = or_null("string");
  properties["suggestion"] = or_null("string");
  // An empty schema accepts any value: failure_json writes an array of words, a call object or
  // null here.
  properties["corrected"] = Json::object();
  properties["usage"] = or_null("string");
  // All of them can be required because failure_json writes every one, using null rather than
  // leaving a member out.
  out["required"] = Json::array({"kind", "message", "command", "word", "pointer", "suggestion", "corrected", "usage"});
  return out;
}

// A tool's output schema: its result's, or a refusal's, which clients check
// against it too.
Json output_schema(Json result) {
  // The object type is stated at the top, and anyOf then admits either shape.
  Json out = Json::object();
  out["type"] = "object";
  out["anyOf"] = Json::array({std::move(result), failure_schema()});
  return out;
}

// Runs nothing: the words are matched against the description again and come back with the call
// they stand for, or with the failure as a tool error.
ToolResult default_call(const CommandDesc& root, std::span<const std::string> words) {
  // Views into `words`, which outlives their use here.
  const std::vector<std::string_view> argv(words.begin(), words.end());
  const Result<std::string> call = command_line_json(root, argv);
  if (!call) return {failure_json(call.error()), {}, true};
  // Both parts are JSON text already, so they are joined as they are, in the shape
  // default_output_schema promises.
  return {R"({"command_line":)" + words_json(words) + R"(,"command":)" + *call + '}', {}, false};
}

// The value of four hex digits, or -1.
int hex4(std::string_view digits) {
  // Four digits reach 0xFFFF at most, so an int holds the value, and -1 lies outside both
  // surrogate ranges the caller tests. "D83D" goes 13, 216, 3459, 55357.
  int value = 0;
  for (const char c : digits) {
    const int digit = json::hex_value(c);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// The message with each byte that is not UTF-8 and each unpaired surrogate
// escape written as U+FFFD: the same JSON in every other way, so that its
// envelope (the id, the method, the tool) can be read when a value cannot.
std::string mended(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A backslash begins an escape only inside a string, so quotes are tracked; an escaped quote is
  // copied with its backslash and does not flip this.
  bool in_string = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      const text::Decoded d = text::decode_utf8(text, i);
      out += d.valid ? text.substr(i, d.size) : "\xEF\xBF\xBD";
      i += d.size;
    } else if (c == '"') {
      in_string = !in_string;
      out += c;
      ++i;
    } else if (c == '\\' && in_string && i + 1 < text.size()) {
      std::size_t size = 2;
      // Six bytes must remain before the digits are read. Digits that are not hex give -1 and the
      // escape is copied unchanged, leaving the second reading to refuse it.
      if (text[i + 1] == 'u' && i + 6 <= text.size()) {
        size = 6;
        const int unit = hex4(text.substr(i + 2, 4));
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool paired = high && i + 12 <= text.size() && text.substr(i + 6, 2) == "\\u" &&
                            hex4(text.substr(i + 8, 4)) >= 0xDC00 && hex4(text.substr(i + 8, 4)) <= 0xDFFF;
        if (paired) {
          size = 12;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
          // Written as an escape, six bytes for six.
          out += "\\ufffd";
          i += size;
          continue;
        }
      }
      out += text.substr(i, size);
      i += size;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// A failure of the message's text at "/params/arguments/...", as the call's
// own reading names it: at "/arguments/...".
ParseError as_call_failure(ParseError error) {
  // Expects a pointer under "/params/arguments/", which request() checks before letting such a
  // failure through. "/params/arguments/timeout" becomes "/arguments/timeout".
  constexpr std::string_view params = "/params";
  if (error.pointer) error.pointer->erase(0, params.size());
  // The search includes the opening quote, so the erasure starts one past it. The mark is an
  // offset into the same message and moves back by the 7 characters of "/params" when it lies
  // beyond that quote.
  if (const std::size_t at = error.message.find("'/params/arguments"); at != std::string::npos) {
    error.message.erase(at + 1, params.size());
    if (error.mark.offset > at) error.mark.offset -= params.size();
  }
  return error;
}

// Whether the negotiated revision has structured content and output schemas.
bool structured_revision(std::string_view revision) { return revision >= "2025-06-18"; }

}  // namespace

// What a session keeps between messages. The constructor fills the tools and the output schema;
// initialize() sets the revision and opens the session once. The server is held by reference and
// must outlive the session.
struct McpSession::State {
  const McpServer& server;
  std::vector<Tool> tools;
  Json output_schema;
  bool initialized = false;
  // Empty until initialize() succeeds; list_tools and tool_result choose their members by it.
  std::string revision;
  // While a message is answered: the failure of its text, when its envelope
  // could be read all the same.
  const ParseError* unreadable = nullptr;

  Json initialize(const Json& id, const Json& params);
  Json list_tools(const Json& id, const Json& params) const;
  Json call_tool(const Json& id, const Json& params, const json::Document& message) const;
  Json tool_result(const Json& id, const ToolResult& outcome) const;
  Json request(const Json& id, const std::string& method, const Json& params, const json::Document& message);
};

Json McpSession::State::initialize(const Json& id, const Json& params) {
  // A second initialize is refused, so the revision cannot change in the middle of a session.
  if (initialized) return error_json(id, invalid_request, "the session is already initialized");
  const auto version = params.find("protocolVersion");
  if (version == params.end() || !version->is_string()) {
    return error_json(id, invalid_params, "initialize needs params.protocolVersion, a string");
  }
  const std::string& asked = version->get_ref<const std::string&>();
  const auto served = std::find(std::begin(mcp_revisions), std::end(mcp_revisions), asked);
  // A revision that is not served is answered with the first in the list rather than an error,
  // which leaves the client to accept it or leave.
  revision = std::string(served == std::end(mcp_revisions) ? mcp_revisions[0] : *served);
  // Set after the checks, so a client may try again after a refused initialize. Requests are
  // served from here on, without waiting for the client's notification that it is ready.
  initialized = true;
  Json result = Json::object();
  result["protocolVersion"] = revision;
  result["capabilities"] = {{"tools", {{"listChanged", false}}}};
  result["serverInfo"] = {{"name", std::string(server.root->name)},
                          {"version", server.root->version.empty() ? "0" : std::string(server.root->version)}};
  if (!server.root->help.empty()) result["instructions"] = std::string(server.root->help);
  return result_json(id, std::move(result));
}

Json McpSession::State::list_tools(const Json& id, const Json& params) const {
  // One page holds every tool: a cursor can only be one this server never gave.
  if (params.contains("cursor"))
    return error_json(id, invalid_params, "unknown cursor: every tool is on the first page");
  // Clients of earlier revisions get entries without a title or an output schema.
  const bool structured = structured_revision(revision);
  Json list = Json::array();
  for (const Tool& tool : tools) {
    Json entry = Json::object();
    entry["name"] = tool.name;
    if (structured) entry["title"] = tool.title;
    entry["description"] = std::string(tool.command->help);
    entry["inputSchema"] = json::input_schema(*tool.command);
    if (structured) entry["outputSchema"] = output_schema;
    list.push_back(std::move(entry));
  }
  return result_json(id, {{"tools", std::move(list)}});
}

// Finds the tool, rebuilds the message's params as a call object, has read_call turn it into words
// and hands those to the server's own function or to default_call. A wrong tool name is a JSON-RPC
// error; a refused call is a result with isError set.
Json McpSession::State::call_tool(const Json& id, const Json& params, const json::Document& message) const {
  const auto name = params.find("name");
  if (name == params.end() || !name->is_string())
    return error_json(id, invalid_params, "tools/call needs params.name, a string");
  const std::string& wanted = name->get_ref<const std::string&>();
  const auto tool = std::find_if(tools.begin(), tools.end(), [&](const Tool& t) { return t.name == wanted; });
  if (tool == tools.end()) return error_json(id, invalid_params, "unknown tool: " + wanted);
  // The envelope was read from mended text, so the arguments hold replacement characters. The call
  // is refused with the original failure and is not run on altered values.
  if (unreadable != nullptr) {
    ParseError error = as_call_failure(*unreadable);
    bind_to_command(error, *tool->command, server.root->name, tool->path);
    return tool_result(id, {failure_json(error), {}, true});
  }
  // The call as a call object, with the text of its numbers as it came.
  json::Reading call;
  call.document.root["command"] = tool->path;
  // Missing arguments count as none. A value that is not an object is passed on for read_call to
  // judge.
  call.document.root["arguments"] = params.contains("arguments") ? params["arguments"] : Json::object();
  constexpr std::string_view arguments = "/params/arguments/";
  for (const auto& [pointer, text] : message.numbers) {
    // The tree holds these numbers as doubles, so their exact text must travel too, under the
    // pointer it has in a call object: "/params/arguments/period" becomes "/arguments/period".
    if (pointer.starts_with(arguments))
      call.document.numbers.emplace_back(pointer.substr(std::string_view("/params").size()), text);
  }
  const Result<std::vector<std::string>> words = json::read_call(std::move(call), *server.root);
  ToolResult outcome;
  if (!words) {
    outcome = {failure_json(words.error()), {}, true};
  } else if (server.call) {
    // A std::exception thrown in here, other than std::bad_alloc, is answered by answer() as an
    // internal error.
    outcome = server.call(*words);
  } else {
    outcome = default_call(*server.root, *words);
  }
  return tool_result(id, outcome);
}

Json McpSession::State::tool_result(const Json& id, const ToolResult& outcome) const {
  Json result = Json::object();
  // Without a text of its own, the result shows its structured content as text, which also serves
  // clients of earlier revisions.
  const std::string& text = outcome.text.empty() ? outcome.structured : outcome.text;
  result["content"] = Json::array({{{"type", "text"}, {"text", text}}});
  if (structured_revision(revision) && !outcome.structured.empty()) {
    // Parsed without exceptions: text that is not a JSON object is left out of structuredContent
    // instead of failing the answer.
    Json structured = Json::parse(outcome.structured, nullptr, false);
    if (structured.is_object()) result["structuredContent"] = std::move(structured);
  }
  result["isError"] = outcome.is_error;
  return result_json(id, std::move(result));
}

Json McpSession::State::request(const Json& id,
                                const std::string& method,
                                const Json& params,
                                const json::Document& message) {
  // A message that had to be mended goes further only as a tools/call whose fault lies in an
  // argument. Any other gets a parse error, but with its id, since the envelope could be read.
  if (unreadable != nullptr &&
      !(method == "tools/call" && unreadable->pointer && unreadable->pointer->starts_with("/params/arguments/"))) {
    return error_json(id, parse_error, "parse error: " + unreadable->message);
  }
  if (method == "initialize") return initialize(id, params);
  if (method == "ping") return result_json(id, Json::object());
  // The order matters: initialize and ping are served before the session is open, and everything
  // below, unknown methods included, is refused until then.
  if (!initialized) return error_json(id, not_initialized, "the session is not initialized: send initialize first");
  if (method == "tools/list") return list_tools(id, params);
  if (method == "tools/call") return call_tool(id, params, message);
  return error_json(id, method_not_found, "unknown method: " + method);
}

McpSession::McpSession(const McpServer& server)
    : state_(std::make_unique<State>(State{server, {}, {}, false, {}, nullptr})) {
  std::vector<std::string> path;
  // The path starts empty while the shown name starts with the program, so tool names leave the
  // program's name out and titles include it.
  collect_tools(*server.root, path, std::string(server.root->name), state_->tools);
  // With the server's own function its schema is used; text that is not a JSON object falls back
  // to one that accepts any object.
  Json result = server.call ? Json::parse(server.output_schema, nullptr, false) : default_output_schema();
  if (!result.is_object()) result = Json{{"type", "object"}};
  state_->output_schema = output_schema(std::move(result));
}

// Defined here, where State is complete, as destroying it through the smart pointer requires.
McpSession::~McpSession() = default;

// The id is null because a message this long is not parsed at all. serve_mcp calls this directly
// for lines whose bytes it has dropped.
std::string McpSession::answer_oversized() const {
  return json::write(error_json(nullptr,
                                invalid_request,
                                "the message holds more than " + std::to_string(state_->server.max_message) +
                                    " bytes, the most this server reads"));
}

// One message in, at most one line out; none means that nothing is to be sent. The envelope is
// checked from the outside in, and request() sees only a message with an id, a method name and
// object params.
std::optional<std::string> McpSession::answer(std::string_view message) {
  if (message.size() > state_->server.max_message) return answer_oversized();
  try {
    // The JSON reader's bounds: valid UTF-8, nesting at most 64 deep.
    // The numbers' text is kept where a call's arguments stand: "/params/arguments/period".
    json::Reading reading = json::read_document(message, 3);
    // Owns the failure that State points to while the request is answered, so it must live until
    // request() returns.
    std::optional<ParseError> unreadable;
    // Only bad encoding is worth a second reading, since mending changes nothing else. If the
    // mended text fails as well, the first failure stays and is reported below.
    if (reading.failure && reading.failure->kind == ParseErrorKind::InvalidEncoding) {
      json::Reading envelope = json::read_document(mended(message), 3);
      if (!envelope.failure) {
        // Taken out before `reading` is overwritten, which would discard it.
        unreadable = std::move(reading.failure);
        reading = std::move(envelope);
      }
    }
    if (reading.failure)
      return json::write(error_json(nullptr, parse_error, "parse error: " + reading.failure->message));
    const Json& root = reading.document.root;
    if (root.is_array()) {
      return json::write(error_json(nullptr, invalid_request, "batches are not served: send one message a line"));
    }
    if (!root.is_object()) return json::write(error_json(nullptr, invalid_request, "a message is a JSON object"));
    const auto id = root.find("id");
    const bool has_id = id != root.end();
    // A null id is refused as well: it is present but neither a string nor an integer.
    if (has_id && !id->is_string() && !id->is_number_integer()) {
      return json::write(error_json(nullptr, invalid_request, "an id is a string or an integer"));
    }
    const Json id_value = has_id ? *id : Json(nullptr);
    const auto method = root.find("method");
    if (method == root.end()) {
      // A response to a request of ours, which this server never sends.
      if (has_id && (root.contains("result") || root.contains("error"))) return std::nullopt;
      return json::write(error_json(id_value, invalid_request, "a request needs a method"));
    }
    const auto version = root.find("jsonrpc");
    if (version == root.end() || *version != "2.0") {
      return has_id ? std::optional(
                          json::write(error_json(id_value, invalid_request, R"(a message needs "jsonrpc": "2.0")")))
                    : std::nullopt;
    }
    if (!method->is_string()) return json::write(error_json(id_value, invalid_request, "a method is a string"));
    const std::string& name = method->get_ref<const std::string&>();
    const auto params = root.find("params");
    // Params given as an array are refused too, since the methods look their parameters up by
    // name.
    if (params != root.end() && !params->is_object()) {
      return has_id ? std::optional(json::write(error_json(id_value, invalid_params, "params is an object")))
                    : std::nullopt;
    }
    // This comes before the dispatch, so a tools/call without an id runs nothing.
    if (!has_id) return std::nullopt;  // a notification: none needs an answer here
    state_->unreadable = unreadable ? &*unreadable : nullptr;
    // Absent params become an empty object, so the methods can look members up without testing for
    // them.
    Json answer = state_->request(id_value, name, params == root.end() ? Json::object() : *params, reading.document);
    // The failure is a local of this call, so the pointer must not outlast it.
    state_->unreadable = nullptr;
    return json::write(answer);
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base, so that running out of memory ends the server
    // instead of being answered.
    throw;
  } catch (const std::exception& error) {
    // The id is null: the exception may have come before the id was read.
    return json::write(error_json(nullptr, internal_error, std::string("internal error: ") + error.what()));
  }
}

namespace {

// A line through the one way out; false when it could not be written.
bool send(std::FILE* out, const std::string& line) {
  const Outcome safe = write_safe(Outcome{0, line + '\n', {}});
  // Flushed after every line, because a client waits for its answer and output to a pipe is
  // otherwise held back in the buffer. A short write or failed flush counts as a failure.
  return std::fwrite(safe.out.data(), 1, safe.out.size(), out) == safe.out.size() && std::fflush(out) == 0;
}

// An empty line is blank too, and so is the lone carriage return of an empty CRLF line.
bool blank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

}  // namespace

// Returns 0 at the end of the input and 1 once an answer cannot be written. The lines share one
// session, so they are answered in order and an initialize holds for those after it.
int serve_mcp(const McpServer& server, std::FILE* in, std::FILE* out) {
  McpSession session(server);
  std::string line;
  bool oversized = false;
  // Answers the line gathered so far and resets the state for the next. It returns false only for
  // a failed write: a line that needs no answer is a success.
  const auto end_of_line = [&]() {
    std::optional<std::string> answer;
    if (oversized) {
      answer = session.answer_oversized();
    } else if (!blank(line)) {
      if (line.ends_with('\r')) line.pop_back();
      answer = session.answer(line);
    }
    line.clear();
    oversized = false;
    return !answer || send(out, *answer);
  };
  // Byte by byte from the stream's buffer: a message is answered as soon as
  // its line ends, however little follows it.
  for (int c = std::getc(in); c != EOF; c = std::getc(in)) {
    if (c == '\n') {
      if (!end_of_line()) return 1;
    } else if (!oversized) {
      // Tested before the byte is added, so a line of exactly max_message bytes is kept and the
      // next byte makes it oversized. From then on bytes are dropped until the newline, which
      // bounds the memory a long line takes.
      if (line.size() == server.max_message) {
        oversized = true;
        line.clear();
      } else {
        line += static_cast<char>(c);
      }
    }
  }
  // A last line without a newline is answered too. An oversized one has an empty `line`, hence the
  // separate test.
  if ((oversized || !line.empty()) && !end_of_line()) return 1;
  return 0;
}

namespace {

// Works for narrow and wide arguments alike: argv is only passed on to the ordinary run, and
// server mode looks at no more than argc.
template <class Char>
int run_with_server(const Program& program, const McpServer& server, int argc, Char** argv) {
  const std::string_view name = program.root->name;
  const std::string variable = mode_variable(name, "MCP");
  const char* mode = std::getenv(variable.c_str());
  // Unset and empty mean the same: the program runs as an ordinary command line.
  if (mode == nullptr || *mode == '\0') return run_program(program, argc, argv);
  std::string refusal;
  if (std::string_view(mode) != "stdio") {
    refusal = variable + " must be 'stdio', the one transport served, not '" + mode + "'";
  } else if (argc > 1) {
    refusal = variable + "=stdio takes no arguments after the program's name";
  }
  if (!refusal.empty()) {
    // Goes to stderr, as stdout is the protocol's channel. The text may repeat the variable's
    // value, so it passes through terminal_safe first.
    const std::string line = terminal_safe(std::string(name) + ": " + refusal + '\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 2;
  }
#if defined(_WIN32)
  // In text mode Windows would write each newline as CR LF and take a Ctrl-Z byte in the input for
  // its end.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#else
  // By default the signal would end the process; ignored, it lets send() return false and
  // serve_mcp return 1.
  std::signal(SIGPIPE, SIG_IGN);  // a client that went away is a failed write
#endif
  try {
    return serve_mcp(server, stdin, stdout);
  } catch (const std::bad_alloc&) {
    // Reached because answer() rethrows std::bad_alloc; the exit code is the one a refused mode
    // gives.
    const std::string line = std::string(name) + ": out of memory\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 2;
  }
}

}  // namespace

#if defined(_WIN32)
int run_program(const Program& program, const McpServer& server, int argc, wchar_t** argv) {
  return run_with_server(program, server, argc, argv);
}
#else
int run_program(const Program& program, const McpServer& server, int argc, char** argv) {
  return run_with_server(program, server, argc, argv);
}
#endif

}  // namespace kiv::cmdline
