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

// Which streams show the terminal's styles (colour and bold).
struct Colour {
  bool out = false;
  bool err = false;
};

// Parses argv (program name first) and says what to print: the rendering of
// the command, a requested help or version text, or the failure. Help texts
// are wrapped to `width` columns; help and failures are styled on the streams
// `colour` names. A rendered command is never styled.
Outcome run(std::span<const std::string_view> argv, std::size_t width, Colour colour = {});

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
// line. Nothing goes to standard error but a KIV_COMPLETE naming no known
// shell.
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
