// A program of typed records from its declarations alone: the command line
// parsed into the variant of the root's subcommands, and a program layer
// (program.hpp) that prints the one-line rendering of what it parsed.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "kiv/cmdline/describe.hpp"
#include "kiv/cmdline/display.hpp"
#include "kiv/cmdline/extract.hpp"
#include "kiv/cmdline/matcher.hpp"
#include "kiv/cmdline/parse_error.hpp"
#include "kiv/cmdline/program.hpp"
#include "kiv/cmdline/render.hpp"

namespace kiv::cmdline {

// Parses argv (the program's name first) against `root` into V: the record
// of the command given, where V is the variant of the root's subcommands
// (subcommands_of<V>); or the root's own record, where V is one (root_of<V>),
// with the root's options and the record of the command given. Or the
// failure, with its tips and repairs, bound as the matcher binds its own.
// Arguments declared with an environment variable read it from `env`.
template <class V>
Result<V> parse(const CommandDesc& root,
                std::span<const std::string_view> argv,
                const Environment& env = process_environment()) {
  MatchResult match;
  if (auto failure = cmdline::match(root, argv, match, env)) return std::move(*failure);
  V out;
  std::optional<ParseError> failure = [&] {
    if constexpr (requires { typename V::variant_type; }) {
      return extract_variant_into(match.root(), out);
    } else {
      return extract_record_into(match.root(), out);
    }
  }();
  if (failure) {
    bind_to_command(*failure, root, program_name(root, argv), {});
    return std::move(*failure);
  }
  return out;
}

namespace detail {

// Refuses, when a program is built, a root whose own arguments V cannot
// hold: a variant of the subcommands' records keeps none of the root's, so
// they would be parsed and dropped. A root record (root_of<R>) holds them.
template <class V>
void check_root_holds(const CommandDesc& root) {
  if constexpr (requires { typename V::variant_type; }) {
    if (root.args.empty()) return;
    std::string names;
    for (const ArgDesc& arg : root.args) (names += names.empty() ? "" : ", ") += arg_display(arg);
    throw std::invalid_argument("the root " + std::string(root.name) + " declares arguments (" + names +
                                ") that a variant of its subcommands' records cannot hold: declare them in a "
                                "root record, with the subcommands as its last field, and build the program "
                                "on that record (root_of<R>)");
  }
}

}  // namespace detail

// The program layer over `root` (which outlives it) for V: a command line
// that parses prints the command's rendering (render_value) and ends with
// status 0; the rest as answer_failure() shows it. Text only: it has no JSON
// modes.
template <class V>
Program typed_program(const CommandDesc& root) {
  detail::check_root_holds<V>(root);
  return Program{
      .root = &root,
      .run =
          [&root](std::span<const std::string_view> argv, std::size_t width, Colour colour, Output output) {
            const Result<V> command = parse<V>(root, argv);
            Outcome outcome = command ? Outcome{0, render_value(*command) + '\n', {}}
                                      : answer_failure(root, command.error(), argv, width, colour, output);
            outcome.styled = colour;
            return outcome;
          },
      .describe = {},
      .input = {},
      .compat = {},
      .docs = [&root](std::string_view format,
                      std::span<const std::string_view> words,
                      std::string_view date) { return documents(root, format, words, date); },
  };
}

}  // namespace kiv::cmdline
