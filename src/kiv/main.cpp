// kiv: parses its command line and prints what it understood. What each
// command does when the tool runs it lies beyond this front end.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/app.hpp"

#if defined(_WIN32)
#include <windows.h>
// windows.h first
#include <shellapi.h>

#include "kiv/cli/text/wtf8.hpp"
#else
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

#if defined(_WIN32)

// The UTF-16 command line, each word in the front end's byte form; unpaired
// surrogates are kept (WTF-8), so a path may hold them.
std::vector<std::string> arguments(int, char**) {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    const std::wstring_view word(words[i]);
    out.push_back(kiv::cmdline::text::wtf8_from_utf16(std::u16string(word.begin(), word.end())));
  }
  LocalFree(words);
  return out;
}

std::size_t terminal_width() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  for (const DWORD stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (GetConsoleScreenBufferInfo(GetStdHandle(stream), &info)) {
      return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    }
  }
  return 0;
}

void prepare_output() { SetConsoleOutputCP(CP_UTF8); }

#else

std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::size_t terminal_width() {
  winsize size{};
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  }
  return 0;
}

void prepare_output() { std::signal(SIGPIPE, SIG_IGN); }  // a closed pipe shows up as EPIPE instead

#endif

// Writes all of `text` and flushes; false when the stream refuses it.
bool write_all(std::FILE* stream, const std::string& text) {
  if (text.empty()) return true;
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  prepare_output();
  const std::vector<std::string> words = arguments(argc, argv);
  const std::vector<std::string_view> args(words.begin(), words.end());
  const auto outcome = kiv::app::run(args, kiv::app::wrap_width(std::getenv("COLUMNS"), terminal_width()));

  if (!write_all(stdout, outcome.out)) {
    // A reader that went away (`kiv --help | head -c1`) is no fault of ours.
    if (errno == EPIPE) return outcome.status;
    std::fprintf(stderr, "kiv: error writing to standard output: %s\n", std::strerror(errno));
    return 1;
  }
  write_all(stderr, outcome.err);
  return outcome.status;
}
