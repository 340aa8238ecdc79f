// The kiv program between its command line and its output streams: what it
// prints, where, and with which exit status.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kiv::app {

struct Outcome {
  int status = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

// Parses argv (program name first) and says what to print: the rendering of
// the command, a requested help or version text, or the failure. Help texts
// are wrapped to `width` columns.
Outcome run(std::span<const std::string_view> argv, std::size_t width);

// A completion request, made with KIV_COMPLETE set to the shell (bash, zsh or
// fish). With no arguments: the shell's registration script. Else the
// arguments are the index of the word under the cursor and the words of the
// line, the program's name first; the answer is one candidate per line (the
// value for bash, "value:description" for zsh, "value<TAB>description" for
// fish), or ":files" and the word's prefix on the next line when the shell's
// own file completion applies. Nothing goes to standard error but a
// KIV_COMPLETE naming no known shell.
Outcome complete(std::string_view shell, std::span<const std::string_view> arguments);

// The registration scripts (src/kiv/completion).
extern const std::string_view bash_script;
extern const std::string_view zsh_script;
extern const std::string_view fish_script;

// The terminal width to wrap to: COLUMNS when it holds a positive number,
// else `terminal` when known (non-zero), else 100.
std::size_t wrap_width(const char* columns, std::size_t terminal);

}  // namespace kiv::app
