// The kiv program between its command line and its output streams: what it
// prints, where, and with which exit status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiv::app {

// Which streams show the terminal's styles (colour and bold).
struct Colour {
  bool out = false;
  bool err = false;
};

struct Outcome {
  int status = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
  // How it is written (write_safe): the streams that hold the styles' own
  // sequences, and whether lines hold fields separated by tabs (the answers
  // to a shell's completion).
  Colour styled{};
  bool fields = false;
};

// The one way out: `text` as it may reach a terminal. Newlines stay; tabs
// stay where `fields`; the sequences of cmdline::Styles::ansi() stay where
// `styled`; every other character that is not printable (C0 and C1 controls,
// DEL, ESC) is written as cmdline::text::append_readable writes it, and a
// byte that is not UTF-8 becomes U+FFFD. Text that is safe comes back as it is.
// It is the backstop, not the escaping: each mode quotes what came from
// outside before this (so a style's sequence that came from outside never
// gets here), and the tests hold every mode to needing nothing of it.
std::string terminal_safe(std::string_view text, bool styled = false, bool fields = false);

// The outcome with both streams made terminal_safe, as it styles them; the
// program writes nothing else.
Outcome write_safe(Outcome outcome);

// What the program writes: text for people, or JSON for agents and scripts
// (KIV_OUTPUT=json).
enum class Output : std::uint8_t { text, json };

// KIV_OUTPUT's value: unset or empty, or "text", for text; "json" for JSON;
// nothing for any other value.
std::optional<Output> output_format(const char* value);

// What a KIV_OUTPUT naming no format gives: one line on standard error, status 2.
Outcome unknown_output(std::string_view value);

// Parses argv (program name first) and says what to print: the rendering of
// the command, a requested help or version text, or the failure. Help texts
// are wrapped to `width` columns; help and failures are styled on the streams
// `colour` names. A rendered command is never styled.
// As JSON, with the same streams and statuses: the command as kiv::cli::to_json
// writes it; a help or version request, or a failure, as the one-line object
// of kiv::cli::to_json(ParseError), its text unwrapped and never styled.
Outcome run(std::span<const std::string_view> argv,
            std::size_t width,
            Colour colour = {},
            Output output = Output::text);

// KIV_DESCRIBE=json: the description of the grammar (kiv::cli::describe) on
// standard output, status 0. Another format, or arguments after the program
// name, give one line on standard error and status 2.
Outcome describe(std::string_view format, std::span<const std::string_view> arguments);

// The most that KIV_INPUT=json reads from standard input: far above any real
// call object (a few KiB), far below what would strain the machine.
inline constexpr std::size_t max_input = std::size_t{4} << 20;  // 4 MiB

// Standard input up to `limit` bytes; none when it holds more (what is beyond
// is not read).
using ReadInput = std::function<std::optional<std::string>(std::size_t limit)>;

// KIV_INPUT=json: one command as JSON (kiv::cli::from_json), read by
// `read_input` (at most max_input bytes; more is refused in one line, status
// 2), answered as if kiv had been called with its canonical command
// line: those words first, on one line of standard output as a JSON array
// (kiv::cli::command_line_json), then what run() gives for them. A command that
// from_json refuses is a failure as run() shows one, status 2. Another format,
// or arguments after the program name, give one line on standard error and
// status 2, and nothing is read.
Outcome run_input(std::string_view format,
                  const ReadInput& read_input,
                  std::span<const std::string_view> argv,
                  std::size_t width,
                  Colour colour = {},
                  Output output = Output::text);

// Whether a stream shows colour, by the common conventions in this order:
// NO_COLOR set and non-empty turns it off; else CLICOLOR_FORCE set, non-empty
// and not "0" turns it on; else CLICOLOR=0 turns it off; else only a terminal
// whose TERM is not "dumb" shows it. A variable set to "" counts as unset
// (null).
bool wants_colour(
    const char* no_color, const char* clicolor_force, const char* clicolor, const char* term, bool terminal);

// A completion request, made with KIV_COMPLETE set to the shell (bash, zsh,
// fish, nu or elvish). With no arguments: the shell's registration script.
// Else, for bash, the command line up to the cursor (COMP_LINE cut at
// COMP_POINT) and the part of its last word that readline replaces; for the
// others, the words of the line, the program's name first and the word under
// the cursor (as far as the cursor) last: as the shell reads them for zsh,
// fish and elvish, as nushell writes them (quotes and all) for nu.
// The answer is one candidate per line: for bash, what replaces that part,
// quoted for bash; else the value, then ":" (zsh, which escapes a colon of
// the value) or a tab (fish, nu, elvish) and the description. When the
// shell's own file completion applies: ":files" and the part of the word
// before the path on the next line; then the path typed so far (bash, nu,
// elvish); then, for bash, the part of the word's value that stays on the
// line; a word that would not reach a terminal as it is (a control
// character but the tab, or bytes that are not UTF-8) gets no answer there.
// Nothing goes to standard error but a KIV_COMPLETE naming no known shell.
Outcome complete(std::string_view shell, std::span<const std::string_view> arguments);

// The registration scripts (src/kiv/completion).
extern const std::string_view bash_script;
extern const std::string_view zsh_script;
extern const std::string_view fish_script;
extern const std::string_view nu_script;
extern const std::string_view elvish_script;

// The terminal width to wrap to: COLUMNS when it holds a positive number,
// else `terminal` when known (non-zero), else 100.
std::size_t wrap_width(const char* columns, std::size_t terminal);

}  // namespace kiv::app
