// What an application's doors share: the context of an action run from the
// process's own streams, and the answers an action's outcome gives.
#include "kiv/cmdline/application.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>

#include "cmdline/json/document.hpp"
#include "kiv/cmdline/detail/text/escape.hpp"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kiv::cmdline::detail {

namespace {

// Set by SIGINT while an action runs.
volatile std::sig_atomic_t interrupted = 0;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

extern "C" void on_interrupt(int /*signal*/) { interrupted = 1; }

bool stderr_is_terminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

class ProcessContext final : public ActionContext {
 public:
  ProcessContext(const CommandDesc* command, std::optional<std::string> body)
      : reads_body_(command != nullptr && !command->body.empty()),
        body_(std::move(body)),
        terminal_(stderr_is_terminal()) {
    interrupted = 0;
    previous_ = std::signal(SIGINT, on_interrupt);
  }
  ProcessContext(const ProcessContext&) = delete;
  ProcessContext& operator=(const ProcessContext&) = delete;
  ~ProcessContext() override {
    std::signal(SIGINT, previous_ == SIG_ERR ? SIG_DFL : previous_);
    if (shown_) std::fputs("\r\x1b[K", stderr);  // the progress line, cleared
  }

  void progress(std::uint64_t done, std::uint64_t total, std::string_view message) override {
    if (!terminal_) return;
    std::string line = "\r\x1b[K";
    line += total > 0 ? std::to_string(done) + '/' + std::to_string(total) : std::to_string(done);
    if (!message.empty()) {
      line += ' ';
      // What a line of a terminal shows of it: its start, made safe.
      text::append_readable_clipped(line, message.substr(0, 60));
    }
    // The message is made safe as it is added; the line's own sequences stay.
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    shown_ = true;
  }

  [[nodiscard]] bool cancelled() const override { return interrupted != 0; }

  std::string body() override {
    if (!reads_body_) return {};
    if (!body_) {
      // Read with stdio, not iostreams, whose set-up every start of the program would pay.
      body_.emplace();
      char chunk[4096];
      for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) body_->append(chunk, got);
    }
    return *body_;
  }

 private:
  bool reads_body_;
  std::optional<std::string> body_;
  bool terminal_;
  bool shown_ = false;
  void (*previous_)(int) = nullptr;
};

}  // namespace

std::unique_ptr<ActionContext> process_context(const CommandDesc* command, std::optional<std::string> given_body) {
  return std::make_unique<ProcessContext>(command, std::move(given_body));
}

Outcome action_answer(std::string_view program, const ActionOutcome& outcome, Output output) {
  if (const auto* result = std::get_if<ActionResult>(&outcome)) {
    if (output == Output::json) return Outcome{0, json_text(result->data) + '\n', {}};
    std::string text = result->text;
    if (!text.empty() && !text.ends_with('\n')) text += '\n';
    return Outcome{.status = 0, .out = std::move(text), .err = {}, .styled = {}, .fields = false, .data = true};
  }
  const auto& failure = std::get<ActionFailure>(outcome);
  if (output == Output::json) {
    const Value shown{Value::Object{{"kind", failure.kind}, {"message", failure.message}}};
    return Outcome{1, {}, json_text(shown) + '\n'};
  }
  return Outcome{1, {}, std::string(program) + ": " + failure.message + '\n'};
}

// The result's JSON, as structured content and as the text every client gets;
// a failure's kind and message likewise.
mcp::ToolResult tool_answer(const ActionOutcome& outcome) {
  if (const auto* result = std::get_if<ActionResult>(&outcome)) return {json_text(result->data), {}, false};
  const auto& failure = std::get<ActionFailure>(outcome);
  return {json_text(Value{Value::Object{{"kind", failure.kind}, {"message", failure.message}}}), {}, true};
}

CallBody take_body(const CommandDesc& root, std::string_view call) {
  CallBody out{std::string(call), std::nullopt};
  json::Reading reading = json::read_document(call);
  if (reading.failure || !reading.document.root.is_object()) return out;
  json::Json& document = reading.document.root;
  const auto names = document.find("command");
  const auto arguments = document.find("arguments");
  if (names == document.end() || !names->is_array() || arguments == document.end() || !arguments->is_object()) {
    return out;
  }
  std::vector<std::string> path;
  for (const json::Json& name : *names) {
    if (!name.is_string()) return out;
    path.push_back(name.get<std::string>());
  }
  const CommandDesc* command = find_command(root, path);
  const auto body = arguments->find("body");
  if (command == nullptr || command->body.empty() || body == arguments->end() || !body->is_string()) return out;
  out.body = body->get<std::string>();
  arguments->erase(body);
  out.call = json::write(document);
  return out;
}

}  // namespace kiv::cmdline::detail
