// The command line as data, for any command tree (target kiv::cmdline_json):
// a description of the tree with a JSON Schema for each command, commands and
// failures written as JSON, and commands read from JSON, as the parser's own.
//
//   const auto command = kiv::cmdline::from_json<Commands>(root, R"({"command": ["add"], "arguments": {"text":
//   ["hi"]}})"); std::string json = kiv::cmdline::to_json(*command);
//
// A command as JSON (a call) is an object with two members:
//   "command"    the names from the root down, canonical names only: ["live", "start"];
//   "arguments"  an object with one member per argument of that command, named by
//                its id ("session_id"): a flag is a boolean, a number an integer,
//                a text a string, a trailing list an array of strings, an absent
//                optional null; a path is a string, or {"bytes_hex": "2f746d70ff"}
//                (the bytes of its command-line word, two hex digits each) when
//                it is not valid UTF-8 (POSIX) or holds an unpaired surrogate
//                (Windows, whose paths' words are WTF-8).
// Writing gives every member; reading also takes an object that leaves out
// members that are not required (an absent optional, a flag that is off, an
// empty list, or an argument with a default, which then takes its default),
// and numbers written with a fraction or an exponent whose value is whole.
//
// Everything here is text in and text out (UTF-8); nothing of the JSON library
// reaches this header. Every text written holds no control character, DEL,
// C1 control, U+2028, U+2029 or other character that is not printable raw:
// each is a \u escape, so the JSON decodes to exactly the text it encodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "kiv/cmdline/action.hpp"
#include "kiv/cmdline/command_line.hpp"
#include "kiv/cmdline/compat.hpp"
#include "kiv/cmdline/descriptor.hpp"
#include "kiv/cmdline/detail/path_bytes.hpp"
#include "kiv/cmdline/export.hpp"
#include "kiv/cmdline/field.hpp"
#include "kiv/cmdline/parse_error.hpp"
#include "kiv/cmdline/program.hpp"
#include "kiv/cmdline/render.hpp"
#include "kiv/cmdline/typed.hpp"

namespace kiv::cmdline {

// The name and version of the description's layout (not the program's): the
// version grows when a member is renamed, removed or changes meaning.
struct DescriptionFormat {
  std::string_view name = "kiv-cli-description";
  int version = 1;
};

// One JSON document (indented, UTF-8, no final newline) for the tree under
// `root`: the format and its version, the program's name, version and help, a
// schema of the call object that from_json reads, and every visible command
// (groups too) with its path, help, usage, subcommands and arguments in
// declaration order, and for a command that can be called, an input_schema: a
// JSON Schema (draft 2020-12) of its "arguments" object. Hidden commands and
// aliases are not in it.
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT std::string describe_json(const CommandDesc& root, DescriptionFormat format = {});

// A string as JSON ("..."), written as everything here is; bytes that are not
// UTF-8 are written as U+FFFD.
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT std::string json_string(std::string_view text);

// A command-line word as JSON: a string, or {"bytes_hex": "..."} (two
// lower-case hex digits a byte) when it is not UTF-8.
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT std::string json_word(std::string_view bytes);

// Command-line words as a JSON array on one line, each as json_word writes
// it, so that a caller can start the program with exactly these words:
//   ["kiv","send","--reply-to=me","--","-t"]
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT std::string words_json(std::span<const std::string> words);

// The call that a command line stands for (argv, the program's name first),
// on one line, every argument present; or the failure that parsing it gives.
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT Result<std::string> command_line_json(const CommandDesc& root,
                                                                            std::span<const std::string_view> argv);

// The canonical command line (the program's name, root.name, first) of the
// command that a call stands for along the tree under `root`, hidden
// commands too: its names, every option with a value as --name=value (a
// default too) and every flag that is on, then the positionals, after a lone
// "--" when one of them could pass for an option. Or a ParseError of the kind
// the command line would give for the same fault, whose `pointer` is the JSON
// pointer at fault ('/arguments/timeout'), which its message names too: an
// unknown command path (UnknownSubcommand) or one that stops at a group
// (NoSubcommand), an unknown member (UnexpectedArgument), a missing required
// member (MissingArgument), a value of the wrong type, a number that is
// negative, not whole or out of range, or a string that holds NUL, which no
// command-line word can (BadValue), an empty path (MissingValue), conflicting
// members or a member given twice (ConflictingArguments), text that is not
// valid Unicode: bytes that are not UTF-8 or an unpaired surrogate escape
// (InvalidEncoding), JSON that is malformed or nested deeper than 64 levels,
// or a tree past the engine's capacity (OtherFailure). The failure is bound
// to the command reached, as the parser's are. A misspelt member name or
// command name, or a command named at the wrong level, gets the command
// line's tip and suggestion (the name meant, or the whole path: "kiv live
// start"), and `corrected_call`, the call with it applied, when that call is
// taken. Reading takes time linear in the size of the text. It never throws
// but std::bad_alloc.
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT Result<std::vector<std::string>> json_command_line(const CommandDesc& root,
                                                                                         std::string_view call);

// A failure or a help or version request as one line of JSON:
//   {"kind": "UnknownSubcommand", "message": "...", "command": ["live"],
//    "word": 2, "pointer": null, "suggestion": "start",
//    "corrected": ["kiv", "live", "start", "w"], "usage": "Usage: kiv live <COMMAND>"}
// "command" is the command path reached, "word" the index in argv of the word
// at fault, "pointer" the JSON pointer at fault in a call (null for a command
// line's failure), "suggestion" what a tip proposes (the word meant, or the
// whole path of a subcommand given at the wrong level: "kiv live start") and
// "corrected" the command with it applied: for a command line, its words as
// words_json writes them, when those words parse; for a call, the call
// object, when it is taken (each null where there is none), "usage" the usage
// line (null when there is none). For a request the message is the text to
// show.
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT std::string failure_json(const ParseError& error);

// The one-line refusal of an input larger than `max_bytes` for the program's
// input mode (<NAME>_INPUT=json), as text or as failure_json gives it.
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT Outcome refuse_input(std::string_view program,
                                                           std::size_t max_bytes,
                                                           Output output);

// An action's value (action.hpp) as one line of JSON; text that is not UTF-8
// is written with U+FFFD, a number that is not finite as null.
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT std::string json_text(const Value& value);

// A path as a JSON call gives one: its text where it is UTF-8, else
// {"bytes_hex": "..."}.
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT Value path_value(const std::filesystem::path& path);

// ---- Typed records ----------------------------------------------------------

namespace detail {

inline std::string value_json(const std::string& text) { return json_string(text); }
inline std::string value_json(bool flag) { return flag ? "true" : "false"; }
inline std::string value_json(std::uint64_t number) { return word_of(number); }
inline std::string value_json(std::uint32_t number) { return word_of(number); }
inline std::string value_json(const std::filesystem::path& path) { return json_word(detail::path_to_bytes(path)); }
inline std::string value_json(const std::vector<std::string>& list) {
  std::string out = "[";
  for (const std::string& item : list) (out += out.size() > 1 ? "," : "") += json_string(item);
  return out += ']';
}
inline std::string value_json(const std::vector<std::filesystem::path>& list) {
  std::string out = "[";
  for (const std::filesystem::path& item : list) (out += out.size() > 1 ? "," : "") += value_json(item);
  return out += ']';
}
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, std::uint64_t> &&
         !std::is_same_v<T, std::uint32_t>) std::string value_json(T number) {
  return word_of(number);
}
template <class T>
requires std::is_floating_point_v<T> std::string value_json(T number) { return word_of(number); }
template <NamedEnum E>
std::string value_json(E value) {
  return json_string(word_of(value));
}
template <CustomValue T>
requires(!NamedEnum<T>) std::string value_json(const T& value) {
  return json_string(std::string(value_traits<T>::word(value)));
}
template <class V>
std::string value_json(const std::map<std::string, V>& pairs) {
  std::string out = "[";
  for (const auto& pair : pairs) {
    (out += out.size() > 1 ? "," : "") += json_string(value_traits<std::pair<std::string, V>>::word(pair));
  }
  return out += ']';
}
template <class T>
std::string value_json(const std::vector<T>& list) {
  std::string out = "[";
  for (const T& item : list) (out += out.size() > 1 ? "," : "") += value_json(item);
  return out += ']';
}
template <class T>
std::string value_json(const std::optional<T>& value) {
  return value ? value_json(*value) : "null";
}

template <class V>
requires requires { typename V::variant_type; }
void append_call(const V& variant, std::string& names, std::string& arguments);

// A record's arguments, then those of the command under it: a call gives
// the arguments of every command on its path side by side. `named` false
// for a program's root record, whose name is no name of the call.
template <class R>
requires requires { R::grammar; }
void append_call(const R& record, std::string& names, std::string& arguments, bool named = true) {
  if (named) (names += names.size() > 1 ? "," : "") += json_string(R::grammar.command.name);
  const std::array<bool, field_count<R>> skipped = left_out(record);
  std::size_t index = 0;
  std::apply(
      [&](const auto&... f) {
        [[maybe_unused]] const auto member = [&](const auto& field) {
          using F = std::remove_cvref_t<decltype(field)>;
          // field() has refused a member of another type already; a
          // default left out is the reader's to give.
          if (skipped[index++]) return;
          if constexpr (F::type::supported) {
            (((arguments += arguments.size() > 1 ? "," : "") += json_string(F::id)) += ':') +=
                value_json(record.*(field.member));
          }
        };
        (member(f), ...);
      },
      R::grammar.fields);
  if constexpr (has_nested<R>) append_call(record.*(R::grammar.nested.member), names, arguments);
}

template <class V>
requires requires { typename V::variant_type; }
void append_call(const V& variant, std::string& names, std::string& arguments) {
  std::visit([&](const auto& record) { append_call(record, names, arguments); },
             static_cast<const typename V::variant_type&>(variant));
}

}  // namespace detail

// A command as a call on one line, every argument present; text that is not
// UTF-8, which no parse gives, is written with U+FFFD. V is the variant of
// the root's subcommands, or the root's own record (parse<V>).
template <class V>
requires(
    requires { typename V::variant_type; } || requires { V::grammar; }) std::string to_json(const V& command) {
  std::string names = "[";
  std::string arguments = "{";
  if constexpr (requires { typename V::variant_type; }) {
    detail::append_call(command, names, arguments);
  } else {
    detail::append_call(command, names, arguments, false);
  }
  return R"({"command":)" + names + R"(],"arguments":)" + arguments + "}}";
}

// The canonical command line (the program's name first) that parses back to
// `command`: a variant of the subcommands of `root`, or its root's record.
template <class V>
requires(
    requires { typename V::variant_type; } ||
    requires { V::grammar; }) std::vector<std::string> to_command_line(const CommandDesc& root, const V& command) {
  std::vector<std::string> words{std::string(root.name)};
  if constexpr (requires { typename V::variant_type; }) {
    append_command_line(words, command);
  } else {
    detail::append_record_words(words, command);
  }
  return words;
}

// The command that a call stands for, along the tree under `root`, whose
// subcommands are the alternatives of V (subcommands_of<V>); its failures are
// json_command_line's.
template <class V>
Result<V> from_json(const CommandDesc& root, std::string_view call) {
  Result<std::vector<std::string>> words = json_command_line(root, call);
  if (!words) return std::move(words.error());
  const std::vector<std::string_view> argv(words->begin(), words->end());
  return parse<V>(root, argv);
}

// The program layer over `root` (which outlives it) for V with its JSON
// modes: a command line that parses prints the command's rendering
// (render_value), or its call with <NAME>_OUTPUT=json; <NAME>_DESCRIBE=json
// prints describe_json(root); <NAME>_INPUT=json reads a call from standard
// input (at most `max_input` bytes) and answers as for its canonical command
// line, which it prints first as words_json writes it; <NAME>_COMPAT is the
// compatibility gate (compat_mode: "baseline DIR" or "check DIR").
template <class V>
Program json_program(const CommandDesc& root, std::size_t max_input = std::size_t{4} << 20) {
  detail::check_root_holds<V>(root);
  auto run = [&root](std::span<const std::string_view> argv, std::size_t width, Colour colour, Output output) {
    const Result<V> command = parse<V>(root, argv);
    Outcome outcome{};
    if (!command) {
      outcome = answer_failure(root, command.error(), argv, width, colour, output, &failure_json);
    } else {
      outcome = {0, (output == Output::json ? to_json(*command) : render_value(*command)) + '\n', {}};
    }
    outcome.styled = colour;
    return outcome;
  };
  return Program{
      .root = &root,
      .run = run,
      .describe =
          [&root](std::string_view format, std::span<const std::string_view> arguments) {
            if (auto refused = refuse_mode(root.name, "DESCRIBE", format, arguments)) return *refused;
            return Outcome{0, describe_json(root) + '\n', {}};
          },
      .input =
          [&root, run, max_input](std::string_view format,
                                  const ReadInput& read_input,
                                  std::span<const std::string_view> argv,
                                  std::size_t width,
                                  Colour colour,
                                  Output output) {
            if (auto refused = refuse_mode(root.name, "INPUT", format, argv.empty() ? argv : argv.subspan(1))) {
              return *refused;
            }
            const std::optional<std::string> input = read_input(max_input);
            if (!input) return refuse_input(root.name, max_input, output);
            const Result<V> command = from_json<V>(root, *input);
            if (!command) {
              Outcome outcome = answer_failure(root, command.error(), argv, width, colour, output, &failure_json);
              outcome.styled = colour;
              return outcome;
            }
            const std::vector<std::string> words = to_command_line(root, *command);
            const std::vector<std::string_view> views(words.begin(), words.end());
            Outcome outcome = run(views, width, colour, output);
            outcome.out.insert(0, words_json(words) + '\n');
            return outcome;
          },
      .compat = [&root](std::string_view action,
                        std::span<const std::string_view> arguments,
                        Output output) { return compat_mode(root, action, arguments, output); },
      .docs = [&root](std::string_view format,
                      std::span<const std::string_view> words,
                      std::string_view date) { return documents(root, format, words, date); },
  };
}

}  // namespace kiv::cmdline
