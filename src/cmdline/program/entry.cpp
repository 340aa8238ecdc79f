// The program layer's entry: the command line, the environment, standard
// input and output of a real process, on POSIX systems and on Windows.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "kiv/cmdline/program.hpp"

#if defined(_WIN32)
#include "cmdline/program/windows.hpp"
#include "kiv/cmdline/detail/text/wtf8.hpp"
#else
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#endif

namespace kiv::cmdline {
namespace {

enum class Written { all, closed, failed };

struct Stream {
  Written written = Written::all;
  int error = 0;  // the system's error number when written == failed
};

#if defined(_WIN32)

// The runtime's own split of the command line (wmain), each word in the front
// end's byte form; unpaired surrogates are kept (WTF-8), so a path may hold them.
std::vector<std::string> arguments(int argc, wchar_t** argv) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    const std::wstring_view word(argv[i]);
    out.push_back(detail::text::wtf8_from_utf16(std::u16string(word.begin(), word.end())));
  }
  // The program is known by its file name without the extension, however it
  // was started: kiv, kiv.exe, KIV.EXE or a full path.
  if (!out.empty()) {
    std::string& program = out.front();
    constexpr std::string_view extension = ".exe";
    if (program.size() > extension.size()) {
      bool same = true;
      for (std::size_t i = 0; i < extension.size(); ++i) {
        const char c = program[program.size() - extension.size() + i];
        same = same && (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == extension[i];
      }
      if (same) program.resize(program.size() - extension.size());
    }
  }
  return out;
}

// One column short of the console's width: the classic console adds an empty
// line after a line that fills its last column.
std::size_t terminal_width() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  for (const DWORD stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (GetConsoleScreenBufferInfo(GetStdHandle(stream), &info)) {
      const auto columns = static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
      return columns > 1 ? columns - 1 : columns;
    }
  }
  return 0;
}

void prepare_output() {}

constexpr DWORD standard_output = STD_OUTPUT_HANDLE;
constexpr DWORD standard_error = STD_ERROR_HANDLE;

bool output_is_terminal() {
  DWORD mode = 0;
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// A console that takes virtual-terminal sequences, which are turned on for
// as long as kiv runs: the console's mode is restored as it was.
class ConsoleModes {
 public:
  ConsoleModes() = default;
  ConsoleModes(const ConsoleModes&) = delete;
  ConsoleModes& operator=(const ConsoleModes&) = delete;
  ~ConsoleModes() {
    for (const Saved& saved : saved_) {
      if (saved.changed) SetConsoleMode(saved.handle, saved.mode);
    }
  }

  bool terminal(DWORD which) {
    Saved& saved = saved_[which == STD_OUTPUT_HANDLE ? 0 : 1];
    saved.handle = GetStdHandle(which);
    if (saved.handle == nullptr || saved.handle == INVALID_HANDLE_VALUE || !GetConsoleMode(saved.handle, &saved.mode)) {
      return false;
    }
    if ((saved.mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    saved.changed = SetConsoleMode(saved.handle, saved.mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    return saved.changed;
  }

 private:
  struct Saved {
    HANDLE handle = nullptr;
    DWORD mode = 0;
    bool changed = false;
  };
  Saved saved_[2];
};

// A console gets UTF-16 through WriteConsoleW, whatever its code page; files
// and pipes get the bytes as they are.
Stream write_all(DWORD which, const std::string& text) {
  if (text.empty()) return {};
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return {Written::closed};
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    const std::u16string units = detail::text::utf16_from_wtf8(text);
    const std::wstring wide(units.begin(), units.end());
    for (std::size_t at = 0; at < wide.size();) {
      std::size_t size = std::min<std::size_t>(wide.size() - at, 8192);
      // A chunk never ends between the two halves of a surrogate pair.
      if (at + size < wide.size() && wide[at + size - 1] >= 0xD800 && wide[at + size - 1] <= 0xDBFF) --size;
      const auto chunk = static_cast<DWORD>(size);
      DWORD done = 0;
      if (!WriteConsoleW(handle, wide.data() + at, chunk, &done, nullptr) || done == 0) {
        return {Written::failed, static_cast<int>(GetLastError())};
      }
      at += done;
    }
    return {};
  }
  for (std::size_t at = 0; at < text.size();) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 1U << 20));
    DWORD done = 0;
    if (!WriteFile(handle, text.data() + at, chunk, &done, nullptr) || done == 0) {
      const DWORD error = GetLastError();
      // A pipe whose reader went away: ERROR_NO_DATA from Windows, and
      // ERROR_PIPE_NOT_CONNECTED or ERROR_BROKEN_PIPE from Wine.
      if (error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_BROKEN_PIPE) {
        return {Written::closed};
      }
      return {Written::failed, static_cast<int>(error)};
    }
    at += done;
  }
  return {};
}

Stream write_out(const std::string& text) { return write_all(STD_OUTPUT_HANDLE, text); }
Stream write_err(const std::string& text) { return write_all(STD_ERROR_HANDLE, text); }

// Standard input to its end, as bytes (a pipe or a file; no text-mode
// translation); none when it holds more than `limit` bytes.
std::optional<std::string> read_input(std::size_t limit) {
  std::string text;
  const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return text;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;  // the writer closed its end
      throw std::system_error(static_cast<int>(error), std::system_category(), "error reading standard input");
    }
    if (got == 0) break;
    if (got > limit - text.size()) return std::nullopt;
    text.append(buffer, got);
  }
  return text;
}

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

constexpr int standard_output = STDOUT_FILENO;
constexpr int standard_error = STDERR_FILENO;

bool output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

class ConsoleModes {
 public:
  [[nodiscard]] bool terminal(int fd) const { return isatty(fd) == 1; }
};

Stream write_all(std::FILE* stream, const std::string& text) {
  if (text.empty()) return {};
  if (std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0) return {};
  if (errno == EPIPE) return {Written::closed};
  return {Written::failed, errno};
}

Stream write_out(const std::string& text) { return write_all(stdout, text); }
Stream write_err(const std::string& text) { return write_all(stderr, text); }

// Standard input to its end, as bytes; none when it holds more than `limit` bytes.
std::optional<std::string> read_input(std::size_t limit) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got > 0) {
      if (static_cast<std::size_t>(got) > limit - text.size()) return std::nullopt;
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "error reading standard input");
    }
  }
  return text;
}

#endif

// Prints the outcome and gives the exit status. Everything a program prints
// passes through here, made safe for a terminal (write_safe); a program's
// data (Outcome::data) only where standard output is one.
int finish(std::string_view program, Outcome outcome) {
  if (outcome.data && !output_is_terminal()) {
    outcome.err = terminal_safe(outcome.err, outcome.styled.err, outcome.fields);
  } else {
    outcome = write_safe(std::move(outcome));
  }
  const Stream out = write_out(outcome.out);
  // A reader that went away (`kiv --help | head -c1`) is no fault of ours.
  if (out.written == Written::failed) {
    const std::string reason = std::error_code(out.error, std::system_category()).message();
    write_err(terminal_safe(std::string(program) + ": error writing to standard output: " + reason + "\n"));
    return 1;
  }
  write_err(outcome.err);
  return outcome.status;
}

// Today (UTC) as YYYY-MM-DD, or the day of SOURCE_DATE_EPOCH when it holds a
// number, as for a reproducible build.
std::string today() {
  long long seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
    char* end = nullptr;
    const long long value = std::strtoll(epoch, &end, 10);
    if (*end == '\0' && value >= 0) seconds = value;
  }
  const std::chrono::year_month_day day{
      std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds{std::chrono::seconds{seconds}})};
  char text[64];  // room for any int and two unsigned
  std::snprintf(text,
                sizeof text,
                "%04d-%02u-%02u",
                static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  return text;
}

const char* environment(std::string_view program, std::string_view mode) {
  return std::getenv(mode_variable(program, mode).c_str());
}

// A mode's variable set for a door the program does not have: refused, so
// that nothing runs as a command line in its place.
Outcome without_mode(std::string_view program, std::string_view mode, std::string_view door) {
  return {2,
          {},
          std::string(program) + ": " + mode_variable(program, mode) + " is set, but " + std::string(program) +
              " has no " + std::string(door) + "\n"};
}

// Everything is printed after parsing, so a failure leaves nothing half-printed.
int run_words(const Program& program, const std::vector<std::string>& words) {
  prepare_output();
  const std::string_view name = program.root->name;
  const std::vector<std::string_view> args(words.begin(), words.end());
  const std::span<const std::string_view> after_program = std::span(args).subspan(args.empty() ? 0 : 1);
  const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
  // A shell asking what may come next (<VAR>_COMPLETE), answered before parsing.
  const char* shell = environment(name, "COMPLETE");
  if (set(shell)) return finish(name, complete_for_shell(*program.root, shell, after_program));
  // The grammar described (<VAR>_DESCRIBE), for agents and scripts.
  const char* describe = environment(name, "DESCRIBE");
  if (program.describe && set(describe)) return finish(name, program.describe(describe, after_program));
  // The documents (<VAR>_DOCS): manual pages and the Markdown reference.
  const char* docs = environment(name, "DOCS");
  if (set(docs)) {
    if (!program.docs) return finish(name, without_mode(name, "DOCS", "documents"));
    return finish(name, program.docs(docs, after_program, today()));
  }
  const char* output_name = environment(name, "OUTPUT");
  const std::optional<Output> output = output_format(output_name);
  if (!output) return finish(name, unknown_output(name, output_name));
  // The compatibility gate (<VAR>_COMPAT): a baseline written, or the tree checked.
  const char* compat = environment(name, "COMPAT");
  if (set(compat)) {
    if (!program.compat) return finish(name, without_mode(name, "COMPAT", "compatibility gate"));
    return finish(name, program.compat(compat, after_program, *output));
  }
  ConsoleModes consoles;
  const auto colour = [&](bool terminal) {
    return wants_colour(
        std::getenv("NO_COLOR"), std::getenv("CLICOLOR_FORCE"), std::getenv("CLICOLOR"), std::getenv("TERM"), terminal);
  };
  const Colour styles{colour(consoles.terminal(standard_output)), colour(consoles.terminal(standard_error))};
  const std::size_t width = wrap_width(std::getenv("COLUMNS"), terminal_width());
  // A command on standard input (<VAR>_INPUT) instead of the command line.
  const char* input = environment(name, "INPUT");
  if (program.input && set(input)) return finish(name, program.input(input, read_input, args, width, styles, *output));
  return finish(name, program.run(args, width, styles, *output));
}

// What escapes a mode is reported in one line, with the status of a failure.
int report(std::string_view program, const char* what) {
  write_err(terminal_safe(std::string(program) + ": " + what + "\n"));
  return 2;
}

template <class Char>
int run_main(const Program& program, int argc, Char** argv) {
  try {
    return run_words(program, arguments(argc, argv));
  } catch (const std::bad_alloc&) {
    return report(program.root->name, "out of memory");
  } catch (const std::exception& error) {
    return report(program.root->name, error.what());
  }
}

}  // namespace

#if defined(_WIN32)
int run_program(const Program& program, int argc, wchar_t** argv) { return run_main(program, argc, argv); }
#else
int run_program(const Program& program, int argc, char** argv) { return run_main(program, argc, argv); }
#endif

}  // namespace kiv::cmdline
