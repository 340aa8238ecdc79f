// The MCP server over standard input and output: one message a line in, one
// answer a line out, and the program's mode variable that starts it.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cmdline/json/document.hpp"
#include "cmdline/mcp/rpc.hpp"
#include "kiv/cmdline/detail/text/escape.hpp"
#include "kiv/cmdline/json.hpp"
#include "kiv/cmdline/mcp.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#endif

namespace kiv::cmdline {

namespace {

// A line through the one way out; false when it could not be written.
bool write_line(std::FILE* out, const std::string& line) {
  const Outcome safe = write_safe(Outcome{0, line + '\n', {}});
  return std::fwrite(safe.out.data(), 1, safe.out.size(), out) == safe.out.size() && std::fflush(out) == 0;
}

bool blank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

}  // namespace

namespace {

// The one writer of a session's lines, for the thread that reads and those
// that run calls.
class Lines {
 public:
  explicit Lines(std::FILE* out) : out_(out) {}
  bool send(const std::string& line) {
    const std::lock_guard lock(mutex_);
    ok_ = ok_ && write_line(out_, line);
    return ok_;
  }
  [[nodiscard]] bool ok() {
    const std::lock_guard lock(mutex_);
    return ok_;
  }

 private:
  std::mutex mutex_;
  std::FILE* out_;
  bool ok_ = true;
};

// The context of a tool call run on a thread of its own: progress
// notifications where the call gave a token (each further than the last),
// and a flag that notifications/cancelled sets.
class CallContext final : public ActionContext {
 public:
  CallContext(Lines& lines, std::string token, std::string body, std::shared_ptr<std::atomic<bool>> cancelled)
      : lines_(lines), token_(std::move(token)), body_(std::move(body)), cancelled_(std::move(cancelled)) {}

  void progress(std::uint64_t done, std::uint64_t total, std::string_view message) override {
    if (token_.empty() || (sent_ && done <= last_)) return;
    sent_ = true;
    last_ = done;
    std::string line = R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progressToken":)" + token_ +
                       R"(,"progress":)" + std::to_string(done);
    if (total > 0) line += R"(,"total":)" + std::to_string(total);
    if (!message.empty()) line += R"(,"message":)" + cmdline::json_string(message);
    lines_.send(line + "}}");
  }
  [[nodiscard]] bool cancelled() const override { return cancelled_->load(); }
  std::string body() override { return body_; }

 private:
  Lines& lines_;
  std::string token_;
  std::string body_;
  std::shared_ptr<std::atomic<bool>> cancelled_;
  bool sent_ = false;
  std::uint64_t last_ = 0;
};

// The answer to a call that did not start: a failure of the tool, which the
// client may call again.
std::string not_started(const std::string& id, const std::string& why) {
  const ParseError failure{.kind = ParseErrorKind::OtherFailure, .message = why + "; nothing was done: call again"};
  json::Json result = json::Json::object();
  result["content"] = json::Json::array({{{"type", "text"}, {"text", failure_json(failure)}}});
  result["isError"] = true;
  return json::write(mcp::rpc::result(json::read_document(id).document.root, std::move(result)));
}

// The calls running, each on its thread, by the id of its request, at most
// `most` at once.
class Calls {
 public:
  explicit Calls(std::size_t most) : most_(std::max<std::size_t>(most, 1)) {}

  void start(mcp::Session::PendingCall call, Lines& lines) {
    const std::lock_guard lock(mutex_);
    reap();
    if (running_.size() >= most_) {
      lines.send(not_started(
          call.id, "the server runs " + std::to_string(most_) + " calls at once, its most, and they run still"));
      return;
    }
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto done = std::make_shared<std::atomic<bool>>(false);
    const std::string id = call.id;
    running_.push_back({call.id, cancelled, done, {}});
    try {
      start_thread(running_.back(), lines, std::move(call), cancelled, done);
    } catch (const std::exception& error) {  // std::system_error, or std::bad_alloc for the thread's state
      running_.pop_back();
      lines.send(not_started(id, std::string("the server could not start a thread for the call: ") + error.what()));
    }
  }
  void cancel(const std::string& id) {
    const std::lock_guard lock(mutex_);
    for (Running& call : running_) {
      if (call.id == id) call.cancelled->store(true);
    }
  }
  // Waits for every call to end.
  void finish() {
    const std::lock_guard lock(mutex_);
    for (Running& call : running_) call.thread.join();
    running_.clear();
  }
  ~Calls() { finish(); }

 private:
  struct Running {
    std::string id;
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::shared_ptr<std::atomic<bool>> done;
    std::thread thread;
  };
  // Starts the call's thread (std::system_error when none can start, and
  // then the call has not begun).
  static void start_thread(Running& running,
                           Lines& lines,
                           mcp::Session::PendingCall call,
                           const std::shared_ptr<std::atomic<bool>>& cancelled,
                           const std::shared_ptr<std::atomic<bool>>& done) {
    running.thread = std::thread([&lines, call = std::move(call), cancelled, done]() mutable {
      CallContext context(lines, std::move(call.progress_token), std::move(call.body), cancelled);
      std::string answer;
      try {
        answer = call.run(context);
      } catch (const std::exception& error) {
        answer = json::write(mcp::rpc::error(json::read_document(call.id).document.root,
                                             mcp::rpc::internal_error,
                                             std::string("internal error: ") + error.what()));
      }
      // Ended before its answer goes: a client that calls again on the
      // answer finds room for the call.
      done->store(true);
      lines.send(answer);
    });
  }
  // Joins the calls that ended.
  void reap() {
    std::erase_if(running_, [](Running& call) {
      if (!call.done->load()) return false;
      call.thread.join();
      return true;
    });
  }
  std::size_t most_;
  std::mutex mutex_;
  std::vector<Running> running_;
};

}  // namespace

int mcp::serve(const Server& server, std::FILE* in, std::FILE* out) {
  Session session(server);
  session.calls_later(static_cast<bool>(server.act));
  Lines lines(out);
  Calls calls(server.max_calls);
  std::string line;
  // Past the bound a line is not kept, only scanned for its id as it passes.
  std::optional<mcp::rpc::IdScanner> oversized;
  const auto end_of_line = [&]() {
    std::optional<std::string> answer;
    if (oversized) {
      answer = session.answer_oversized(oversized->id_text());
    } else if (!blank(line)) {
      if (line.ends_with('\r')) line.pop_back();
      answer = session.answer(line);
    }
    line.clear();
    oversized.reset();
    for (const std::string& id : session.take_cancelled()) calls.cancel(id);
    if (auto call = session.take_pending()) calls.start(std::move(*call), lines);
    return !answer || lines.send(*answer);
  };
  // Byte by byte from the stream's buffer: a message is answered as soon as
  // its line ends, however little follows it.
  for (int c = std::getc(in); c != EOF; c = std::getc(in)) {
    const char byte = static_cast<char>(c);
    if (byte == '\n') {
      if (!end_of_line()) break;
    } else if (oversized) {
      oversized->feed({&byte, 1});
    } else if (line.size() >= server.max_message && !(byte == '\r' && line.size() == server.max_message)) {
      // Past the bound, but for the '\r' of a "\r\n" end, which is no part of the message.
      oversized.emplace();
      oversized->feed(line);
      oversized->feed({&byte, 1});
      line.clear();
      line.shrink_to_fit();
    } else {
      line += byte;
    }
  }
  if (lines.ok() && (oversized || !line.empty())) end_of_line();
  calls.finish();
  return lines.ok() ? 0 : 1;
}

namespace {

// A line on standard error, safe for a terminal.
void complain(std::string_view program, const std::string& what) {
  const std::string line = terminal_safe(std::string(program) + ": " + what + '\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

template <class Char>
int run_with_server(const Program& program, const mcp::Server& server, int argc, Char** argv) {
  const std::string_view name = program.root->name;
  const std::string variable = mode_variable(name, "MCP");
  const char* mode = std::getenv(variable.c_str());
  if (mode == nullptr || *mode == '\0') return run_program(program, argc, argv);
  if (std::string_view(mode) != "stdio") {
    std::string refusal = variable + " must be 'stdio', the one transport served, not '";
    detail::text::append_readable_clipped(refusal, mode);
    complain(name, refusal + '\'');
    return 2;
  }
  if (argc > 1) {
    complain(name, variable + "=stdio takes no arguments after the program's name");
    return 2;
  }
  const std::vector<std::string> problems = mcp::check_server(server);
  for (const std::string& problem : problems) complain(name, "cannot serve MCP: " + problem);
  if (!problems.empty()) return 2;
  // The protocol's streams kept apart: what an action starts does not serve
  // again (the mode variable is gone) nor read the protocol's input (its
  // standard input is the null device), and a stray write to standard output
  // goes to standard error, never between the protocol's lines.
  std::fflush(stdout);
#if defined(_WIN32)
  _putenv_s(variable.c_str(), "");
  const int protocol_in = _dup(_fileno(stdin));
  const int protocol_out = _dup(_fileno(stdout));
  _dup2(_fileno(stderr), _fileno(stdout));
  if (const int null = _open("NUL", _O_RDONLY); null >= 0) {
    _dup2(null, _fileno(stdin));
    _close(null);
  }
  _setmode(protocol_in, _O_BINARY);
  _setmode(protocol_out, _O_BINARY);
  std::FILE* in = _fdopen(protocol_in, "rb");
  std::FILE* out = _fdopen(protocol_out, "wb");
#else
  unsetenv(variable.c_str());
  std::signal(SIGPIPE, SIG_IGN);  // a client that went away is a failed write
  const int protocol_in = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  const int protocol_out = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  if (const int null = open("/dev/null", O_RDONLY | O_CLOEXEC); null >= 0) {
    dup2(null, STDIN_FILENO);
    close(null);
  }
  std::FILE* in = protocol_in >= 0 ? fdopen(protocol_in, "rb") : nullptr;
  std::FILE* out = protocol_out >= 0 ? fdopen(protocol_out, "wb") : nullptr;
#endif
  if (in == nullptr || out == nullptr) {
    complain(name, "cannot keep the protocol's streams apart");
    return 2;
  }
  try {
    const int status = mcp::serve(server, in, out);
    std::fclose(in);
    std::fclose(out);
    return status;
  } catch (const std::bad_alloc&) {
    complain(name, "out of memory");
    return 2;
  }
}

}  // namespace

#if defined(_WIN32)
int run_program(const Program& program, const mcp::Server& server, int argc, wchar_t** argv) {
  return run_with_server(program, server, argc, argv);
}
#else
int run_program(const Program& program, const mcp::Server& server, int argc, char** argv) {
  return run_with_server(program, server, argc, argv);
}
#endif

}  // namespace kiv::cmdline
