// The program layer: what a program built on the engine gets from its grammar
// and its name alone, on a real command line. Its modes are chosen by
// environment variables named after the program (the root's name: `kiv`
// reads KIV_COMPLETE, `my-tool` MY_TOOL_COMPLETE), so the grammar never grows:
//   <VAR>_COMPLETE=bash|zsh|fish|nu|elvish  shell completion, or its script
//   <VAR>_OUTPUT=text|json                  what the program writes
// and the program's own modes (a description, JSON input) beside them; colour
//   <VAR>_DOCS=man|markdown                 its manual pages and reference
// by NO_COLOR, CLICOLOR_FORCE, CLICOLOR and TERM, and the width by COLUMNS or
// the terminal's. Everything it writes passes one way out (write_safe).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/export.hpp"
#include "kiv/cmdline/parse_error.hpp"

namespace kiv::cmdline {

// Which streams show the terminal's styles (colour and bold).
struct Colour {
  bool out = false;
  bool err = false;
};

// What a program prints, where, and with which exit status.
struct Outcome {
  int status = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
  // How it is written (write_safe): the streams that hold the styles' own
  // sequences, and whether lines hold fields separated by tabs (the answers
  // to a shell's completion).
  Colour styled{};
  bool fields = false;
  // `out` is the program's data (a stored value, a file's name): written to a
  // file or a pipe byte for byte, made terminal_safe only on a terminal.
  // Diagnostics on `err` are made safe everywhere.
  bool data = false;
};

// The one way out: `text` as it may reach a terminal. Newlines stay; tabs
// stay where `fields`; the sequences of Styles::ansi() stay where `styled`;
// every other character that is not printable (C0 and C1 controls, DEL, ESC)
// is written as detail::text::append_readable writes it, and a byte that is not UTF-8
// becomes U+FFFD. Text that is safe comes back as it is. It is the backstop,
// not the escaping: each mode quotes what came from outside before this (so a
// style's sequence that came from outside never gets here).
KIV_CMDLINE_EXPORT std::string terminal_safe(std::string_view text, bool styled = false, bool fields = false);

// The outcome with both streams made terminal_safe, as it styles them.
KIV_CMDLINE_EXPORT Outcome write_safe(Outcome outcome);

// The name of a program's variable for a mode: ("kiv", "COMPLETE") gives
// "KIV_COMPLETE"; a character of the name that cannot stand in a variable's
// name becomes '_'.
KIV_CMDLINE_EXPORT std::string mode_variable(std::string_view program, std::string_view mode);

// What the program writes: text for people, or JSON for agents and scripts.
enum class Output : std::uint8_t { text, json };

// <VAR>_OUTPUT's value: unset or empty, or "text", for text; "json" for JSON;
// nothing for any other value.
KIV_CMDLINE_EXPORT std::optional<Output> output_format(const char* value);

// What an <VAR>_OUTPUT naming no format gives: one line on standard error, status 2.
KIV_CMDLINE_EXPORT Outcome unknown_output(std::string_view program, std::string_view value);

// A mode that reads only JSON and takes no arguments after the program name
// (<VAR>_<mode>=json): one line on standard error and status 2 for another
// format or for arguments; none when the mode may go on.
KIV_CMDLINE_EXPORT std::optional<Outcome> refuse_mode(std::string_view program,
                                                      std::string_view mode,
                                                      std::string_view format,
                                                      std::span<const std::string_view> arguments);

// Whether a stream shows colour, by the common conventions in this order:
// NO_COLOR set and non-empty turns it off; else CLICOLOR_FORCE set, non-empty
// and not "0" turns it on; else CLICOLOR=0 turns it off; else only a terminal
// whose TERM is not "dumb" shows it. A variable set to "" counts as unset
// (null).
KIV_CMDLINE_EXPORT bool wants_colour(
    const char* no_color, const char* clicolor_force, const char* clicolor, const char* term, bool terminal);

// The terminal width to wrap to: COLUMNS when it holds a positive number,
// else `terminal` when known (non-zero), else 100.
KIV_CMDLINE_EXPORT std::size_t wrap_width(const char* columns, std::size_t terminal);

// The registration script of the program named `program` for a shell (bash,
// zsh, fish, nu or elvish), which calls the program with <VAR>_COMPLETE set;
// empty for another shell. The name is a plain word (letters, digits, '.',
// '_', '-').
KIV_CMDLINE_EXPORT std::string completion_script(std::string_view shell, std::string_view program);

// A completion request, made with <VAR>_COMPLETE set to the shell (bash, zsh,
// fish, nu or elvish), for the program whose grammar is `root` (its name the
// program's). With no arguments: the shell's registration script. Else, for
// bash, the command line up to the cursor (COMP_LINE cut at COMP_POINT) and
// the part of its last word that readline replaces; for the others, the
// words of the line, the program's name first and the word under the cursor
// (as far as the cursor) last: as the shell reads them for zsh, fish and
// elvish, as nushell writes them (quotes and all) for nu.
// The answer is one candidate per line: for bash, what replaces that part,
// quoted for bash; else the value, then ":" (zsh, which escapes a colon of
// the value) or a tab (fish, nu, elvish) and the description. When the
// shell's own file completion applies: ":files" and the part of the word
// before the path on the next line; then the path typed so far (bash, nu,
// elvish); then, for bash, the part of the word's value that stays on the
// line; a word that would not reach a terminal as it is (a control
// character but the tab, or bytes that are not UTF-8) gets no answer there.
// Nothing goes to standard error but a variable naming no known shell.
KIV_CMDLINE_EXPORT Outcome complete_for_shell(const CommandDesc& root,
                                              std::string_view shell,
                                              std::span<const std::string_view> arguments);

// What a program shows for a command line that gave no command: a requested
// help (rendered anew for `width`, for the command it names) or version
// ("<name> <version>", the root's), on standard output with status 0; the help
// of a command that was given nothing (HelpOnMissing), or the failure
// (display_string), on standard error with status 2; styled on the streams
// `colour` names. As JSON, each is `to_json` of the failure (for the version,
// with the version line as its message), on the same stream, never styled.
KIV_CMDLINE_EXPORT Outcome answer_failure(const CommandDesc& root,
                                          const ParseError& error,
                                          std::span<const std::string_view> argv,
                                          std::size_t width,
                                          Colour colour,
                                          Output output,
                                          const std::function<std::string(const ParseError&)>& to_json = {});

// <VAR>_DOCS: the program's documents from its grammar (docs.hpp) on
// standard output. "markdown": the Markdown reference; "man": the manual page
// of the command that the words after the program's name name (the root's
// when there are none; "my-tool store check" is my-tool-store-check.1),
// dated `date` (YYYY-MM-DD). Another format, or words that name no visible
// command, give one line on standard error and status 2.
KIV_CMDLINE_EXPORT Outcome documents(const CommandDesc& root,
                                     std::string_view format,
                                     std::span<const std::string_view> words,
                                     std::string_view date);

// Standard input up to `limit` bytes; none when it holds more (what is beyond
// is not read).
using ReadInput = std::function<std::optional<std::string>(std::size_t limit)>;

// A program's modes, for run_program: `run` answers for a command line (the
// program's name first, the width to wrap help to, the streams that show
// colour, the output format); `describe` for <VAR>_DESCRIBE (its value and
// the arguments after the program's name), and `input` for <VAR>_INPUT (its
// value, how to read standard input, the command line, width, colour and
// output), each where the program has that mode.
struct Program {
  const CommandDesc* root = nullptr;
  std::function<Outcome(std::span<const std::string_view> argv, std::size_t width, Colour colour, Output output)> run;
  std::function<Outcome(std::string_view format, std::span<const std::string_view> arguments)> describe;
  std::function<Outcome(std::string_view format,
                        const ReadInput& read_input,
                        std::span<const std::string_view> argv,
                        std::size_t width,
                        Colour colour,
                        Output output)>
      input;
  // The compatibility gate (<VAR>_COMPAT=baseline DIR or check DIR), where
  // the program has it: json_program gives it (compat_mode).
  std::function<Outcome(std::string_view action, std::span<const std::string_view> arguments, Output output)> compat;
  // The documents (<VAR>_DOCS=man or markdown, for the commands named after
  // it, dated `date`), where the program has them: typed_program and
  // json_program give them (documents()); a program without them links none
  // of their code.
  std::function<Outcome(std::string_view format, std::span<const std::string_view> words, std::string_view date)> docs;
};

// The program's whole life from main(): reads the command line (on Windows
// the runtime's UTF-16 split, as WTF-8), the environment and, in its input
// mode, standard input; answers in the mode the environment names; writes
// the outcome through write_safe (on a Windows console as UTF-16), and gives
// the exit status. A write that fails is reported with status 1, an
// exception that escapes a mode in one line with status 2.
// On Windows it takes wmain's arguments.
#if defined(_WIN32)
KIV_CMDLINE_EXPORT int run_program(const Program& program, int argc, wchar_t** argv);
#else
KIV_CMDLINE_EXPORT int run_program(const Program& program, int argc, char** argv);
#endif

}  // namespace kiv::cmdline
