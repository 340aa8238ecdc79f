// kiv: parses its command line and prints what it understood. What each
// command does when the tool runs it lies beyond this front end.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/app.hpp"

namespace {

// Columns of the terminal behind the descriptor, or 0 when it is none.
std::size_t terminal_width(int fd) {
  winsize size{};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// Writes all of `text` and flushes; false when the stream refuses it.
bool write_all(std::FILE* stream, const std::string& text) {
  if (text.empty()) return true;
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe shows up as EPIPE instead
  const std::vector<std::string_view> args(argv, argv + argc);
  std::size_t terminal = terminal_width(STDOUT_FILENO);
  if (terminal == 0) terminal = terminal_width(STDERR_FILENO);
  const auto outcome = kiv::app::run(args, kiv::app::wrap_width(std::getenv("COLUMNS"), terminal));

  if (!write_all(stdout, outcome.out)) {
    // A reader that went away (`kiv --help | head -c1`) is no fault of ours.
    if (errno == EPIPE) return outcome.status;
    std::fprintf(stderr, "kiv: error writing to standard output: %s\n", std::strerror(errno));
    return 1;
  }
  write_all(stderr, outcome.err);
  return outcome.status;
}
