// The MCP server over standard input and output: one message a line in, one
// answer a line out, and the program's mode variable that starts it.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "cmdline/mcp/rpc.hpp"
#include "kiv/cmdline/detail/text/escape.hpp"
#include "kiv/cmdline/mcp.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#endif

namespace kiv::cmdline {

namespace {

// A line through the one way out; false when it could not be written.
bool send(std::FILE* out, const std::string& line) {
  const Outcome safe = write_safe(Outcome{0, line + '\n', {}});
  return std::fwrite(safe.out.data(), 1, safe.out.size(), out) == safe.out.size() && std::fflush(out) == 0;
}

bool blank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

}  // namespace

int mcp::serve(const Server& server, std::FILE* in, std::FILE* out) {
  Session session(server);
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
    return !answer || send(out, *answer);
  };
  // Byte by byte from the stream's buffer: a message is answered as soon as
  // its line ends, however little follows it.
  for (int c = std::getc(in); c != EOF; c = std::getc(in)) {
    const char byte = static_cast<char>(c);
    if (byte == '\n') {
      if (!end_of_line()) return 1;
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
  if ((oversized || !line.empty()) && !end_of_line()) return 1;
  return 0;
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
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#else
  std::signal(SIGPIPE, SIG_IGN);  // a client that went away is a failed write
#endif
  try {
    return mcp::serve(server, stdin, stdout);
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
