// One client's session with the Model Context Protocol server: each message
// read with the JSON reader's bounds, its envelope checked, its request
// dispatched, its answer written through the one JSON writer.
#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "cmdline/json/call.hpp"
#include "cmdline/mcp/rpc.hpp"
#include "cmdline/mcp/tools.hpp"
#include "kiv/cmdline/json.hpp"
#include "kiv/cmdline/matcher.hpp"
#include "kiv/cmdline/mcp.hpp"

namespace kiv::cmdline::mcp {

namespace {

// A call's argument values stand three objects deep in a message,
// "/params/arguments/<member>": the text of the numbers there is kept for
// the call's reading, as a call of its own keeps it at "/arguments/<member>".
constexpr std::size_t arguments_depth = 3;
constexpr std::string_view params_pointer = "/params";
constexpr std::string_view arguments_object = "/params/arguments";
constexpr std::string_view arguments_pointer = "/params/arguments/";

// The one revision that has batches.
constexpr std::string_view batch_revision = "2025-03-26";

// A failure of the message's text at "/params/arguments/...", as the call's
// own reading names it: at "/arguments/...".
ParseError as_call_failure(ParseError error) {
  if (error.pointer) error.pointer->erase(0, params_pointer.size());
  if (const std::size_t at = error.message.find("'/params/arguments"); at != std::string::npos) {
    const std::size_t cut = at + 1;  // where "/params" stood
    error.message.erase(cut, params_pointer.size());
    MessageSpan& mark = error.mark;
    if (mark.offset >= cut + params_pointer.size()) {
      mark.offset -= params_pointer.size();
    } else if (mark.offset + mark.size > cut) {
      mark.size -= std::min(mark.size, params_pointer.size());  // the quoted pointer, less "/params"
    }
  }
  return error;
}

// A message read: its JSON, and the failure of text in it that is not UTF-8
// (or escapes half a surrogate pair) when the rest could be read with that
// text mended, so that it fails the one call whose arguments hold it.
struct ReadMessage {
  json::Reading reading;
  std::optional<ParseError> unreadable;
};
ReadMessage read_message(std::string_view text) {
  ReadMessage out{json::read_document(text, arguments_depth), std::nullopt};
  if (out.reading.failure && out.reading.failure->kind == ParseErrorKind::InvalidEncoding) {
    json::Reading mended = json::read_document(json::mend_encoding(text), arguments_depth);
    if (!mended.failure) {
      out.unreadable = std::move(out.reading.failure);
      out.reading = std::move(mended);
    }
  }
  return out;
}

// Whether the arguments of a call, a value's text or a member's name, hold
// the failure at `pointer`.
bool in_arguments(const std::optional<std::string>& pointer) {
  return pointer && (pointer->starts_with(arguments_pointer) || *pointer == arguments_object);
}

// Whether the negotiated revision has structured content and output schemas.
bool structured_revision(std::string_view revision) { return revision >= "2025-06-18"; }

// The revision that has tool annotations.
constexpr std::string_view annotations_revision = "2025-03-26";

// Whether the server's tools only check their calls: no call or action of
// the program's own behind them.
bool checks_only(const Server& server) { return !server.call && !server.act; }

// What the instructions and each tool say of a server that only checks.
std::string checks_only_note(const CommandDesc& root) {
  return "Each tool checks a command of " + std::string(root.name) +
         " and returns its canonical command line and the command it stands for; none runs anything.";
}
constexpr std::string_view tool_checks_only_note =
    "Checks the command and returns its canonical command line and the command it stands for; runs nothing.";

// A tool's annotations: a server that only checks changes nothing, the same
// each time, and reaches nothing beyond itself; else what the command declares.
Json annotations(const Server& server, const CommandDesc& command) {
  Json out = Json::object();
  if (checks_only(server)) {
    out = {{"readOnlyHint", true}, {"destructiveHint", false}, {"idempotentHint", true}, {"openWorldHint", false}};
    return out;
  }
  const auto hint = [&](const char* name, Hint value) {
    if (value != Hint::unset) out[name] = value == Hint::yes;
  };
  hint("readOnlyHint", command.read_only);
  hint("destructiveHint", command.destructive);
  hint("idempotentHint", command.idempotent);
  hint("openWorldHint", command.open_world);
  return out;
}

// The context of a call answered at once: no progress sent, never cancelled.
class InlineContext final : public ActionContext {
 public:
  explicit InlineContext(std::string body) : body_(std::move(body)) {}
  void progress(std::uint64_t /*done*/, std::uint64_t /*total*/, std::string_view /*message*/) override {}
  [[nodiscard]] bool cancelled() const override { return false; }
  std::string body() override { return body_; }

 private:
  std::string body_;
};

bool starts_batch(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '[';
}

}  // namespace

struct Session::State {
  const Server& server;
  std::vector<Tool> tools;
  bool initialized = false;
  std::string revision{};
  bool later = false;
  std::optional<PendingCall> pending{};
  std::vector<std::string> cancelled{};

  std::optional<Json> reply(std::string_view text);
  std::optional<std::string> reply_to_batch(std::string_view text);
  Json request(const Json& id,
               const std::string& method,
               const Json& params,
               const json::Document& message,
               const ParseError* unreadable);
  Json initialize(const Json& id, const Json& params);
  [[nodiscard]] Json list_tools(const Json& id, const Json& params) const;
  Json call_tool(const Json& id, const Json& params, const json::Document& message, const ParseError* unreadable);
  [[nodiscard]] Json tool_result(const Json& id, const Tool& tool, ToolResult outcome) const;
};

// The answer to one message, none for a notification or a response. Its id,
// read from its text alone, answers for it whatever else fails to be read.
std::optional<Json> Session::State::reply(std::string_view text) {
  const rpc::IdScanner scanned = rpc::scan_id(text);
  const Json scanned_id = scanned.id();
  auto [reading, unreadable] = read_message(text);
  if (reading.failure) return rpc::error(scanned_id, rpc::parse_error, "parse error: " + reading.failure->message);
  const Json& root = reading.document.root;
  if (!root.is_object()) return rpc::error(nullptr, rpc::invalid_request, "a message is a JSON object");
  const auto method = root.find("method");
  if (method == root.end()) {
    // A response to a request of ours, which this server never sends.
    if (root.contains("result") || root.contains("error")) return std::nullopt;
    return rpc::error(scanned_id, rpc::invalid_request, "a request needs a method");
  }
  // The reader, unlike the scanner, knows a name written with escapes
  // ("\u0069d"): an id read only so is taken when it is a string, whose
  // value is what was written; a number's text is the scanner's to judge.
  const auto read_id = root.find("id");
  const bool notification = !scanned.present() && read_id == root.end();
  const Json id = !scanned.present() && read_id != root.end() && read_id->is_string() ? *read_id : scanned_id;
  const auto version = root.find("jsonrpc");
  if (version == root.end() || *version != "2.0") {
    if (notification) return std::nullopt;
    return rpc::error(id, rpc::invalid_request, R"(a message needs "jsonrpc": "2.0")");
  }
  if (!method->is_string()) return rpc::error(id, rpc::invalid_request, "a method is a string");
  const std::string& name = method->get_ref<const std::string&>();
  if (unreadable && !(name == "tools/call" && in_arguments(unreadable->pointer))) {
    return rpc::error(id, rpc::parse_error, "parse error: " + unreadable->message);
  }
  const auto params = root.find("params");
  if (params != root.end() && !params->is_object()) {
    if (notification) return std::nullopt;
    return rpc::error(id, rpc::invalid_params, "params is an object");
  }
  if (notification) {
    // None needs an answer; a cancellation is noted for the call it names.
    if (name == "notifications/cancelled" && params != root.end() && params->contains("requestId")) {
      cancelled.push_back(json::write((*params)["requestId"]));
    }
    return std::nullopt;
  }
  if (id.is_null()) return rpc::error(nullptr, rpc::invalid_request, "an id is a string or an integer");
  return request(
      id, name, params == root.end() ? Json::object() : *params, reading.document, unreadable ? &*unreadable : nullptr);
}

// A batch, taken from a client of the revision that has them: its messages
// answered in order, in one array; none when none needs an answer.
std::optional<std::string> Session::State::reply_to_batch(std::string_view text) {
  if (!initialized || revision != batch_revision) {
    return json::write(rpc::error(
        nullptr,
        rpc::invalid_request,
        "batches are served only under revision " + std::string(batch_revision) + ": send one message a line"));
  }
  const std::optional<std::vector<std::string_view>> elements = rpc::batch_elements(text);
  if (!elements) {
    const json::Reading reading = json::read_document(text);
    const std::string why = reading.failure ? reading.failure->message : "the batch is not a JSON array";
    return json::write(rpc::error(nullptr, rpc::parse_error, "parse error: " + why));
  }
  if (elements->empty()) return json::write(rpc::error(nullptr, rpc::invalid_request, "a batch holds a message"));
  std::string out;
  // The calls of a batch are answered in it, at once.
  const bool was_later = std::exchange(later, false);
  struct Restore {
    bool& later;
    bool was;
    ~Restore() { later = was; }
  } restore{later, was_later};
  for (const std::string_view element : *elements) {
    const std::optional<Json> answer =
        starts_batch(element) ? rpc::error(nullptr, rpc::invalid_request, "a batch holds no batch") : reply(element);
    if (answer && !answer->is_discarded()) (out += out.empty() ? '[' : ',') += json::write(*answer);
  }
  if (out.empty()) return std::nullopt;
  return out + ']';
}

Json Session::State::request(const Json& id,
                             const std::string& method,
                             const Json& params,
                             const json::Document& message,
                             const ParseError* unreadable) {
  if (method == "initialize") return initialize(id, params);
  if (method == "ping") return rpc::result(id, Json::object());
  if (!initialized) {
    return rpc::error(id, rpc::invalid_request, "the session is not initialized: send initialize first");
  }
  if (method == "tools/list") return list_tools(id, params);
  if (method == "tools/call") return call_tool(id, params, message, unreadable);
  return rpc::error(id, rpc::method_not_found, "unknown method: " + method);
}

Json Session::State::initialize(const Json& id, const Json& params) {
  if (initialized) return rpc::error(id, rpc::invalid_request, "the session is already initialized");
  const auto version = params.find("protocolVersion");
  if (version == params.end() || !version->is_string()) {
    return rpc::error(id, rpc::invalid_params, "initialize needs params.protocolVersion, a string");
  }
  const std::string& asked = version->get_ref<const std::string&>();
  const auto served = std::find(std::begin(revisions), std::end(revisions), asked);
  revision = std::string(served == std::end(revisions) ? revisions[0] : *served);
  initialized = true;
  Json result = Json::object();
  result["protocolVersion"] = revision;
  result["capabilities"] = {{"tools", {{"listChanged", false}}}};
  result["serverInfo"] = {{"name", std::string(server.root->name)},
                          {"version", server.root->version.empty() ? "0" : std::string(server.root->version)}};
  std::string instructions(server.root->help);
  if (checks_only(server)) (instructions += instructions.empty() ? "" : "\n\n") += checks_only_note(*server.root);
  if (!instructions.empty()) result["instructions"] = std::move(instructions);
  return rpc::result(id, std::move(result));
}

Json Session::State::list_tools(const Json& id, const Json& params) const {
  // One page holds every tool: a cursor can only be one this server never gave.
  if (params.contains("cursor")) {
    return rpc::error(id, rpc::invalid_params, "unknown cursor: every tool is on the first page");
  }
  const bool structured = structured_revision(revision);
  Json list = Json::array();
  for (const Tool& tool : tools) {
    Json entry = Json::object();
    entry["name"] = tool.name;
    if (structured) entry["title"] = tool.title;
    std::string description(tool.command->help);
    if (checks_only(server)) (description += description.empty() ? "" : "\n\n") += tool_checks_only_note;
    entry["description"] = std::move(description);
    entry["inputSchema"] = tool.input_schema;
    if (structured) entry["outputSchema"] = tool.output_schema;
    if (revision >= annotations_revision) {
      if (Json hints = annotations(server, *tool.command); !hints.empty()) entry["annotations"] = std::move(hints);
    }
    list.push_back(std::move(entry));
  }
  return rpc::result(id, {{"tools", std::move(list)}});
}

Json Session::State::call_tool(const Json& id,
                               const Json& params,
                               const json::Document& message,
                               const ParseError* unreadable) {
  const auto name = params.find("name");
  if (name == params.end() || !name->is_string()) {
    return rpc::error(id, rpc::invalid_params, "tools/call needs params.name, a string");
  }
  const std::string& wanted = name->get_ref<const std::string&>();
  const auto tool = std::find_if(tools.begin(), tools.end(), [&](const Tool& t) { return t.name == wanted; });
  if (tool == tools.end()) return rpc::error(id, rpc::invalid_params, "unknown tool: " + wanted);
  const auto fails = [&](ParseError error) {
    bind_to_command(error, *tool->command, server.root->name, tool->path);
    return tool_result(id, *tool, {failure_json(error), {}, true});
  };
  if (unreadable != nullptr) return fails(as_call_failure(*unreadable));
  const auto arguments = params.find("arguments");
  if (arguments != params.end() && !arguments->is_object()) {
    return fails(json::wrong_type("/arguments", "an object", *arguments));
  }
  // The call as a call object, with the text of its numbers as it came.
  json::Reading call;
  call.document.root["command"] = tool->path;
  call.document.root["arguments"] = arguments == params.end() ? Json::object() : *arguments;
  std::string body;
  if (Json& given = call.document.root["arguments"]; !tool->command->body.empty() && given.contains("body")) {
    if (!given["body"].is_string()) return fails(json::wrong_type("/arguments/body", "a string", given["body"]));
    body = given["body"].get<std::string>();
    given.erase("body");
  }
  for (const auto& [pointer, text] : message.numbers) {
    if (pointer.starts_with(arguments_pointer)) {
      call.document.numbers.emplace_back(pointer.substr(params_pointer.size()), text);
    }
  }
  const Result<std::vector<std::string>> words = json::read_call(std::move(call), *server.root);
  if (!words) return tool_result(id, *tool, {failure_json(words.error()), {}, true});
  if (!server.act)
    return tool_result(id, *tool, server.call ? server.call(*words) : default_call(*server.root, *words));
  const auto meta = params.find("_meta");
  std::string token;
  if (meta != params.end() && meta->is_object() && meta->contains("progressToken")) {
    const Json& given = (*meta)["progressToken"];
    if (given.is_string() || given.is_number_integer()) token = json::write(given);
  }
  PendingCall pending_call{
      json::write(id), std::move(token), std::move(body), [this, id, tool, words = *words](ActionContext& context) {
        return json::write(tool_result(id, *tool, server.act(words, context)));
      }};
  if (later) {
    pending = std::move(pending_call);
    return Json(Json::value_t::discarded);
  }
  // Answered at once, with a context that reports nothing and is never cancelled.
  InlineContext context(pending_call.body);
  return Json::parse(pending_call.run(context));
}

// A tool's result: its JSON as text for every client, and as structured
// content, which its output schema describes, for those that take it. A
// failure goes out as its text alone: the output schema does not describe it.
Json Session::State::tool_result(const Json& id, const Tool& tool, ToolResult outcome) const {
  Json structured;
  if (!outcome.is_error) {
    structured = Json::parse(outcome.structured, nullptr, false);
    if (!structured.is_object()) {
      outcome = {{},
                 "the result of the tool " + tool.name + " is not a JSON object, which its output schema says it is",
                 true};
    }
  }
  Json result = Json::object();
  const std::string& text = outcome.text.empty() ? outcome.structured : outcome.text;
  result["content"] = Json::array({{{"type", "text"}, {"text", text}}});
  if (!outcome.is_error && structured_revision(revision)) result["structuredContent"] = std::move(structured);
  result["isError"] = outcome.is_error;
  return rpc::result(id, std::move(result));
}

Session::Session(const Server& server) : state_(std::make_unique<State>(State{server, {}})) {
  Tools found = collect_tools(server);
  if (!found.problems.empty()) {
    std::string all;
    for (const std::string& problem : found.problems) (all += all.empty() ? "" : "\n") += problem;
    throw std::invalid_argument(all);
  }
  state_->tools = std::move(found.tools);
}

Session::~Session() = default;

std::string Session::answer_oversized(std::string_view id) const {
  return json::write(rpc::error(rpc::id_value(id),
                                rpc::invalid_request,
                                "the message holds more than " + std::to_string(state_->server.max_message) +
                                    " bytes, the most this server reads"));
}

void Session::calls_later(bool later) { state_->later = later; }

std::optional<Session::PendingCall> Session::take_pending() { return std::exchange(state_->pending, std::nullopt); }

std::vector<std::string> Session::take_cancelled() { return std::exchange(state_->cancelled, {}); }

std::optional<std::string> Session::answer(std::string_view message) {
  if (message.size() > state_->server.max_message) return answer_oversized(rpc::scan_id(message).id_text());
  try {
    if (starts_batch(message)) return state_->reply_to_batch(message);
    std::optional<Json> answer = state_->reply(message);
    if (!answer || answer->is_discarded()) return std::nullopt;
    return json::write(*answer);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    return json::write(
        rpc::error(rpc::scan_id(message).id(), rpc::internal_error, std::string("internal error: ") + error.what()));
  }
}

}  // namespace kiv::cmdline::mcp
