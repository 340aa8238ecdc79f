// The program layer's text: the one way out, the modes' refusals, colour and
// width by convention, and shell completion for five shells.
#include "kiv/cmdline/program.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kiv/cmdline/complete.hpp"
#include "kiv/cmdline/detail/text/escape.hpp"
#include "kiv/cmdline/detail/text/utf8.hpp"
#include "kiv/cmdline/docs.hpp"
#include "kiv/cmdline/help.hpp"
#include "kiv/cmdline/matcher.hpp"

namespace kiv::cmdline {

// The registration scripts, with @NAME@, @IDENT@ and @VAR@ for the program's
// name, that name as an identifier, and its variables' prefix (generated from
// src/cmdline/program/completion).
extern const std::string_view bash_script;
extern const std::string_view zsh_script;
extern const std::string_view fish_script;
extern const std::string_view nu_script;
extern const std::string_view elvish_script;

namespace {

// The program's name as an identifier: each character that cannot stand in
// one becomes '_', letters upper-case where `upper`.
std::string identifier(std::string_view program, bool upper) {
  std::string out;
  for (const char c : program) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    out += !alnum ? '_' : upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

}  // namespace

std::string mode_variable(std::string_view program, std::string_view mode) {
  return (identifier(program, true) += '_') += mode;
}

namespace {

// A mode's variable naming nothing the program knows, in one line on standard
// error with status 2: "kiv: KIV_OUTPUT names no format kiv writes: 'x' (use text or json)".
Outcome names_nothing(std::string_view program,
                      std::string_view mode,
                      std::string_view noun,
                      std::string_view verb,
                      std::string_view value,
                      std::string_view choices) {
  std::string err(program);
  (((err += ": ") += mode_variable(program, mode)) += " names no ") += noun;
  (((err += ' ') += program) += ' ') += verb;
  err += ": '";
  detail::text::append_readable_clipped(err, value);
  ((err += "' (") += choices) += ")\n";
  return {2, {}, std::move(err)};
}

}  // namespace

std::optional<Output> output_format(const char* value) {
  if (value == nullptr || *value == '\0' || std::string_view(value) == "text") return Output::text;
  if (std::string_view(value) == "json") return Output::json;
  return std::nullopt;
}

Outcome unknown_output(std::string_view program, std::string_view value) {
  return names_nothing(program, "OUTPUT", "format", "writes", value, "use text or json");
}

std::optional<Outcome> refuse_mode(std::string_view program,
                                   std::string_view mode,
                                   std::string_view format,
                                   std::span<const std::string_view> arguments) {
  if (format != "json") return names_nothing(program, mode, "format", "knows", format, "use json");
  if (!arguments.empty()) {
    return Outcome{2, {}, std::string(program) + ": " + mode_variable(program, mode) + "=json takes no arguments\n"};
  }
  return std::nullopt;
}

Outcome documents(const CommandDesc& root,
                  std::string_view format,
                  std::span<const std::string_view> words,
                  std::string_view date) {
  const std::string program(root.name);
  const std::string variable = program + ": " + mode_variable(program, "DOCS");
  if (format == "markdown") {
    if (!words.empty()) return {2, {}, variable + "=markdown takes no arguments\n"};
    return {0, markdown_reference(root), {}};
  }
  if (format != "man") return names_nothing(program, "DOCS", "document", "writes", format, "use man or markdown");
  std::string name = program;
  for (const std::string_view word : words) (name += '-') += word;
  name += ".1";
  for (Page& page : man_pages(root, date)) {
    if (page.name == name) return {0, std::move(page.text), {}};
  }
  std::string err = variable + "=man: no visible command is named '";
  detail::text::append_readable(err, program);
  for (const std::string_view word : words) detail::text::append_readable_clipped(err += ' ', word);
  return {2, {}, err + "'\n"};
}

namespace {

// A help text rendered anew for the width, for the command the request names.
std::string wrapped_help(const CommandDesc& root,
                         const ParseError& error,
                         std::span<const std::string_view> argv,
                         std::size_t width,
                         const Styles& styles) {
  const CommandDesc* command = find_command(root, error.command);
  if (command == nullptr) return error.message;
  return render_help(*command,
                     command_path(program_name(root, argv), error.command),
                     width,
                     styles,
                     globals_above(root, error.command));
}

}  // namespace

Outcome answer_failure(const CommandDesc& root,
                       const ParseError& error,
                       std::span<const std::string_view> argv,
                       std::size_t width,
                       Colour colour,
                       Output output,
                       const std::function<std::string(const ParseError&)>& to_json) {
  const Styles out_styles = colour.out ? Styles::ansi() : Styles{};
  const Styles err_styles = colour.err ? Styles::ansi() : Styles{};
  const bool json = output == Output::json && to_json;
  switch (error.kind) {
    case ParseErrorKind::HelpRequested:
      if (json) return {0, to_json(error) + '\n', {}};
      return {0, wrapped_help(root, error, argv, width, out_styles) + '\n', {}};
    case ParseErrorKind::VersionRequested: {
      // Scripts read the version line: it names the program as the root
      // command does, however the program was started.
      std::string line = std::string(root.name) + ' ' + std::string(root.version);
      if (!json) return {0, line + '\n', {}};
      ParseError version = error;
      version.message = std::move(line);
      return {0, to_json(version) + '\n', {}};
    }
    case ParseErrorKind::HelpOnMissing:
      // The command line was incomplete: the help stands in for the error.
      if (json) return {2, {}, to_json(error) + '\n'};
      return {2, {}, wrapped_help(root, error, argv, width, err_styles) + '\n'};
    case ParseErrorKind::NoSubcommand:
    case ParseErrorKind::UnknownSubcommand:
    case ParseErrorKind::MissingArgument:
    case ParseErrorKind::UnexpectedArgument:
    case ParseErrorKind::MissingValue:
    case ParseErrorKind::BadValue:
    case ParseErrorKind::ConflictingArguments:
    case ParseErrorKind::InvalidEncoding:
    case ParseErrorKind::OtherFailure: break;
  }
  if (json) return {2, {}, to_json(error) + '\n'};
  return {2, {}, display_string(error, err_styles) + '\n'};
}

std::string completion_script(std::string_view shell, std::string_view program) {
  const std::string_view script = shell == "bash"     ? bash_script
                                  : shell == "zsh"    ? zsh_script
                                  : shell == "fish"   ? fish_script
                                  : shell == "nu"     ? nu_script
                                  : shell == "elvish" ? elvish_script
                                                      : std::string_view{};
  const std::string variable = identifier(program, true);
  const std::string ident = identifier(program, false);
  std::string out;
  for (std::size_t at = 0; at < script.size();) {
    const auto put = [&](std::string_view mark, std::string_view with) {
      if (!script.substr(at).starts_with(mark)) return false;
      out += with;
      at += mark.size();
      return true;
    };
    if (put("@NAME@", program) || put("@IDENT@", ident) || put("@VAR@", variable)) continue;
    out += script[at++];
  }
  return out;
}

namespace {

// Where the quoting stands at a point of a bash line (ansi: within $'...').
enum class Quote : std::uint8_t { none, single, double_, ansi };

// The escape of $'...' that starts at line[at] (after its backslash), as bash
// decodes it, appended to `word`; returns where the escape ends.
std::size_t read_ansi_escape(std::string_view line, std::size_t at, std::string& word) {
  const auto digits = [&](std::size_t from, std::size_t most, unsigned base) {
    char32_t value = 0;
    std::size_t end = from;
    for (; end < line.size() && end < from + most; ++end) {
      const char d = line[end];
      const unsigned digit = d >= '0' && d <= '9'   ? static_cast<unsigned>(d - '0')
                             : d >= 'a' && d <= 'f' ? static_cast<unsigned>(d - 'a' + 10)
                             : d >= 'A' && d <= 'F' ? static_cast<unsigned>(d - 'A' + 10)
                                                    : base;
      if (digit >= base) break;
      value = value * base + digit;
    }
    return std::pair{value, end};
  };
  const char c = line[at];
  if (c >= '0' && c <= '7') {
    const auto [value, end] = digits(at, 3, 8);
    word += static_cast<char>(value & 0xff);
    return end;
  }
  if (c == 'x' || c == 'u' || c == 'U') {
    const auto [value, end] = digits(at + 1, c == 'x' ? 2 : c == 'u' ? 4 : 8, 16);
    if (end == at + 1) {
      (word += '\\') += c;
    } else if (c == 'x') {
      word += static_cast<char>(value);
    } else {
      detail::text::append_utf8(word, value);
    }
    return end;
  }
  if (c == 'c' && at + 1 < line.size()) {
    const char x = line[at + 1];
    word += x == '?' ? '\x7f' : static_cast<char>((x >= 'a' && x <= 'z' ? x - 'a' + 'A' : x) & 0x1f);
    return at + 2;
  }
  static constexpr std::string_view named =
      "a\ab\be\x1b"
      "E\x1b"
      "f\fn\nr\rt\tv\v\\\\''\"\"??";
  for (std::size_t k = 0; k < named.size(); k += 2) {
    if (named[k] == c) {
      word += named[k + 1];
      return at + 1;
    }
  }
  (word += '\\') += c;  // not an escape: the backslash stays
  return at + 1;
}

// A bash command line as far as the cursor, read with bash's quoting: single
// and double quotes, $'...' and $"...", and backslashes; unquoted blanks
// separate words. The last word is the one under the cursor (empty after a
// blank).
struct BashLine {
  std::vector<std::string> words;
  std::size_t last_start = 0;  // where the last word begins in the line
  // At `mark` (an offset into the line): how much of the last word's value lay
  // before it, and the quoting there.
  std::size_t value_at_mark = 0;
  Quote quote_at_mark = Quote::none;
};

BashLine read_bash_line(std::string_view line, std::size_t mark) {
  BashLine out;
  std::string word;
  bool in_word = false;
  Quote quote = Quote::none;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i == mark) {
      out.value_at_mark = in_word ? word.size() : 0;
      out.quote_at_mark = quote;
    }
    if (i == line.size()) break;
    const char c = line[i];
    if (quote == Quote::single) {
      if (c == '\'')
        quote = Quote::none;
      else
        word += c;
      continue;
    }
    if (quote == Quote::ansi) {
      if (c == '\'') {
        quote = Quote::none;
      } else if (c == '\\' && i + 1 < line.size()) {
        i = read_ansi_escape(line, i + 1, word) - 1;
      } else {
        word += c;
      }
      continue;
    }
    if (quote == Quote::double_) {
      if (c == '"') {
        quote = Quote::none;
      } else if (c == '\\' && i + 1 < line.size() &&
                 std::string_view("$`\"\\\n").find(line[i + 1]) != std::string_view::npos) {
        if (line[++i] != '\n') word += line[i];
      } else {
        word += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) out.words.push_back(std::move(word));
      word.clear();
      in_word = false;
      continue;
    }
    if (!in_word) out.last_start = i;
    in_word = true;
    if (c == '$' && i + 1 < line.size() && (line[i + 1] == '\'' || line[i + 1] == '"')) {
      quote = line[++i] == '\'' ? Quote::ansi : Quote::double_;
    } else if (c == '\'') {
      quote = Quote::single;
    } else if (c == '"') {
      quote = Quote::double_;
    } else if (c == '\\') {
      if (i + 1 < line.size() && line[++i] != '\n') word += line[i];
    } else {
      word += c;
    }
  }
  if (!in_word) out.last_start = line.size();
  out.words.push_back(std::move(word));
  // Assignments before the command (`LANG=C kiv ...`) are not its words.
  const auto assignment = [](const std::string& w) {
    const std::size_t eq = w.find('=');
    if (eq == 0 || eq == std::string::npos || (w[0] >= '0' && w[0] <= '9')) return false;
    for (std::size_t i = 0; i < eq; ++i) {
      const char c = w[i];
      if (c != '_' && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9')) return false;
    }
    return true;
  };
  std::size_t skip = 0;
  while (skip + 1 < out.words.size() && assignment(out.words[skip])) ++skip;
  out.words.erase(out.words.begin(), out.words.begin() + static_cast<std::ptrdiff_t>(skip));
  return out;
}

// `text` written for bash to read back as it is, within the quoting `quote`
// (the quote itself is opened and closed by the line and by readline).
std::string bash_quoted(std::string_view text, Quote quote) {
  std::string out;
  const auto control = [&](unsigned char c) {
    static constexpr char digits[] = "01234567";
    std::string code = "$'\\";
    code += digits[(c >> 6) & 7];
    code += digits[(c >> 3) & 7];
    code += digits[c & 7];
    code += '\'';
    switch (quote) {
      case Quote::none: out += code; break;
      case Quote::single: out += "'" + code + "'"; break;
      case Quote::double_: out += "\"" + code + "\""; break;
      case Quote::ansi: out += code.substr(2, 4); break;
    }
  };
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      control(byte);
    } else if (quote == Quote::single) {
      out += c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1);
    } else if (quote == Quote::ansi) {
      if (c == '\'' || c == '\\') out += '\\';
      out += c;
    } else if (quote == Quote::double_) {
      if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
      out += c;
    } else {
      const bool plain = byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         std::string_view("-_./+,:=@%^").find(c) != std::string_view::npos;
      if (!plain) out += '\\';
      out += c;
    }
  }
  return out;
}

// A word as nushell writes it: "double quoted" (with escapes), 'single
// quoted', `backticked`, or bare; a quote left open runs to the end.
std::string nu_word(std::string_view raw) {
  if (raw.empty() || (raw.front() != '"' && raw.front() != '\'' && raw.front() != '`')) return std::string(raw);
  const char quote = raw.front();
  std::string out;
  for (std::size_t i = 1; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == quote) break;
    if (quote == '"' && c == '\\' && i + 1 < raw.size()) {
      const char e = raw[++i];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        default: out += e;
      }
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

Outcome complete_for_shell(const CommandDesc& root,
                           std::string_view shell,
                           std::span<const std::string_view> arguments) {
  const bool bash = shell == "bash";
  const bool zsh = shell == "zsh";
  const bool fish = shell == "fish";
  const bool nu = shell == "nu";
  const bool elvish = shell == "elvish";
  if (!bash && !zsh && !fish && !nu && !elvish) {
    return names_nothing(root.name, "COMPLETE", "shell", "completes for", shell, "use bash, zsh, fish, nu or elvish");
  }
  if (arguments.empty()) return {0, completion_script(shell, root.name), {}};

  // The words as the program would get them, the last as far as the cursor.
  std::vector<std::string> words;
  // bash: what readline replaces (the part of the word after its last word
  // break) is answered for, in the quoting that holds there.
  std::string kept;  // the value of the word before that part
  Quote quote = Quote::none;
  if (bash) {
    // LINE (up to the cursor) and the part of its last word that bash replaces.
    const std::string_view line = arguments[0];
    const std::string_view replaced = arguments.size() > 1 ? arguments[1] : std::string_view{};
    const std::size_t mark = line.ends_with(replaced) ? line.size() - replaced.size() : line.size();
    BashLine read = read_bash_line(line, mark);
    if (mark >= read.last_start) {
      kept = read.words.back().substr(0, read.value_at_mark);
      quote = read.quote_at_mark;
    } else {
      // A break before the word's start (COMP_WORDBREAKS without blanks): the whole word is answered for.
      quote = Quote::none;
    }
    words = std::move(read.words);
  } else {
    for (const std::string_view argument : arguments) words.push_back(nu ? nu_word(argument) : std::string(argument));
  }
  if (words.size() < 2) return {0, {}, {}};
  const std::vector<std::string_view> views(words.begin(), words.end());
  const Completion completion = complete(root, views, views.size() - 1);
  const std::string& current = words.back();

  std::string out;
  if (completion.files) {
    // The shell lists the files: the prefix stays, the rest of the word is a
    // path. The word goes back to the shell as it is, so a word that would
    // not reach a terminal as it is gets no answer (the shell's own applies).
    if (terminal_safe(current, false, true) != current || terminal_safe(kept, false, true) != kept) return {0, {}, {}};
    (out += ":files\n") += completion.prefix + '\n';
    if (!zsh && !fish) out += current.substr(completion.prefix.size()) + '\n';
    if (bash) out += kept + '\n';
    return {0, std::move(out), {}, {}, true};
  }
  for (const Candidate& candidate : completion.candidates) {
    if (bash) {
      if (!candidate.value.starts_with(kept)) continue;
      out += bash_quoted(std::string_view(candidate.value).substr(kept.size()), quote);
    } else if (zsh) {
      // _describe reads "value:description": a colon of the value is escaped.
      for (const char c : candidate.value) {
        if (c == ':') out += '\\';
        out += c;
      }
    } else {
      out += candidate.value;
    }
    if (!bash && !candidate.description.empty()) {
      out += zsh ? ':' : '\t';
      out += candidate.description;
    }
    out += '\n';
  }
  return {0, std::move(out), {}, {}, true};
}

std::string terminal_safe(std::string_view text, bool styled, bool fields) {
  constexpr Styles ansi = Styles::ansi();
  const auto style_at = [&](std::size_t at) -> std::size_t {
    std::size_t size = 0;
    for (const std::string_view own : {ansi.header, ansi.literal, ansi.error, ansi.invalid, ansi.valid, ansi.reset}) {
      if (text.substr(at).starts_with(own)) size = std::max(size, own.size());
    }
    return size;
  };
  std::string out;
  out.reserve(text.size());
  std::size_t plain = 0;  // the start of the run of bytes that need no change
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte >= 0x20 && byte < 0x7F) || byte == '\n' || (byte == '\t' && fields)) {
      ++i;
      continue;
    }
    if (byte == 0x1B && styled) {
      if (const std::size_t size = style_at(i)) {
        i += size;
        continue;
      }
    }
    if (byte >= 0x80) {
      const detail::text::Decoded d = detail::text::decode_utf8(text, i);
      if (d.valid && detail::text::is_printable(d.code_point) && !detail::text::is_encoded_surrogate(text, i)) {
        i += d.size;
        continue;
      }
    }
    // One character (or invalid sequence) to show as text instead.
    out.append(text, plain, i - plain);
    const std::size_t size = byte < 0x80                                   ? 1
                             : detail::text::is_encoded_surrogate(text, i) ? 3
                                                                           : detail::text::decode_utf8(text, i).size;
    detail::text::append_readable(out, text.substr(i, size));
    i += size;
    plain = i;
  }
  if (plain == 0) return std::string(text);
  out.append(text, plain, text.size() - plain);
  return out;
}

Outcome write_safe(Outcome outcome) {
  outcome.out = terminal_safe(outcome.out, outcome.styled.out, outcome.fields);
  outcome.err = terminal_safe(outcome.err, outcome.styled.err, outcome.fields);
  return outcome;
}

bool wants_colour(
    const char* no_color, const char* clicolor_force, const char* clicolor, const char* term, bool terminal) {
  const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
  if (set(no_color)) return false;
  if (set(clicolor_force) && std::string_view(clicolor_force) != "0") return true;
  if (set(clicolor) && std::string_view(clicolor) == "0") return false;
  return terminal && !(set(term) && std::string_view(term) == "dumb");
}

std::size_t wrap_width(const char* columns, std::size_t terminal) {
  if (columns != nullptr) {
    const std::string_view text(columns);
    std::size_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && end == text.data() + text.size() && value > 0) return value;
  }
  return terminal != 0 ? terminal : 100;
}

}  // namespace kiv::cmdline
