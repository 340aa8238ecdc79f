// A program whose commands act: its grammar's records, one action over them,
// and every door to that action from the grammar alone (target
// kiv::cmdline_json):
//
//   static const auto app = cmdline::application<Bk>(root, bk::act);
//   return cmdline::run_program(app, argc, argv);
//
// The command line, a JSON call (<NAME>_INPUT=json) and a tool call
// (<NAME>_MCP=stdio) reach the same action with the same typed command. Its
// result goes out as text, as JSON (<NAME>_OUTPUT=json), or as a tool's
// structured content; its own failure with exit status 1 (2 stays the
// command line's), or as a tool result with isError.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kiv/cmdline/action.hpp"
#include "kiv/cmdline/json.hpp"
#include "kiv/cmdline/mcp.hpp"

namespace kiv::cmdline {

namespace detail {

// The context of an action run from the command line or a JSON call: a
// progress line on standard error where it is a terminal, SIGINT asking the
// action to stop while it runs, and its body from standard input (or the
// call's "body") for a command that declares one.
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT std::unique_ptr<ActionContext> process_context(
    const CommandDesc* command, std::optional<std::string> given_body = std::nullopt);

// What the program prints for an action's outcome: its text (or its JSON,
// one line) on standard output with status 0; its failure on standard
// error, "<program>: <message>" or {"kind": ..., "message": ...}, status 1.
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT Outcome action_answer(std::string_view program,
                                                            const ActionOutcome& outcome,
                                                            Output output);

// The tool result of an action's outcome.
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT mcp::ToolResult tool_answer(const ActionOutcome& outcome);

// A call's "body" member, taken out of the call of a command that declares
// one: the call without it, and the body; the call as it is otherwise.
struct CallBody {
  std::string call;
  std::optional<std::string> body;
};
[[nodiscard]] KIV_CMDLINE_JSON_EXPORT CallBody take_body(const CommandDesc& root, std::string_view call);

// The names of the commands a typed value selects, below the root.
template <class V>
void append_names(const V& value, std::vector<std::string>& names) {
  if constexpr (requires { typename V::variant_type; }) {
    std::visit([&](const auto& record) { append_names(record, names); },
               static_cast<const typename V::variant_type&>(value));
  } else {
    if constexpr (!has_nested<V>) {
      names.emplace_back(V::grammar.command.name);
    } else {
      names.emplace_back(V::grammar.command.name);
      append_names(value.*(V::grammar.nested.member), names);
    }
  }
}

// The command of `root` that a typed value selects.
template <class V>
const CommandDesc* selected_command(const CommandDesc& root, const V& value) {
  std::vector<std::string> names;
  if constexpr (requires { typename V::variant_type; }) {
    append_names(value, names);
  } else if constexpr (has_nested<V>) {
    append_names(value.*(V::grammar.nested.member), names);
  }  // a program of one command: the root itself
  return find_command(root, names);
}

}  // namespace detail

// A program and its tools, over one action.
struct Application {
  Program program;
  mcp::Server server;
};

// The application of the commands under `root` (which outlives it) that
// parse into V (the variant of the root's subcommands, or its root record),
// each run by `action`.
template <class V>
Application application(const CommandDesc& root, Action<V> action, std::size_t max_input = std::size_t{4} << 20) {
  Program program = json_program<V>(root, max_input);
  // The command line: parsed, then acted on.
  program.run = [&root, action](
                    std::span<const std::string_view> argv, std::size_t width, Colour colour, Output output) {
    const Result<V> command = parse<V>(root, argv);
    Outcome outcome{};
    if (!command) {
      outcome = answer_failure(root, command.error(), argv, width, colour, output, &failure_json);
      outcome.styled = colour;
      return outcome;
    }
    const std::unique_ptr<ActionContext> context = detail::process_context(detail::selected_command(root, *command));
    return detail::action_answer(root.name, action(*command, *context), output);
  };
  // A JSON call: read, its body taken, then acted on.
  program.input = [&root, action, max_input](std::string_view format,
                                             const ReadInput& read_input,
                                             std::span<const std::string_view> argv,
                                             std::size_t width,
                                             Colour colour,
                                             Output output) {
    if (auto refused = refuse_mode(root.name, "INPUT", format, argv.empty() ? argv : argv.subspan(1))) return *refused;
    const std::optional<std::string> input = read_input(max_input);
    if (!input) return refuse_input(root.name, max_input, output);
    detail::CallBody call = detail::take_body(root, *input);
    const Result<V> command = from_json<V>(root, call.call);
    if (!command) {
      Outcome outcome = answer_failure(root, command.error(), argv, width, colour, output, &failure_json);
      outcome.styled = colour;
      return outcome;
    }
    const std::unique_ptr<ActionContext> context =
        detail::process_context(detail::selected_command(root, *command), std::move(call.body));
    Outcome outcome = detail::action_answer(root.name, action(*command, *context), output);
    outcome.out.insert(0, words_json(to_command_line(root, *command)) + '\n');
    return outcome;
  };
  mcp::Server server{.root = &root};
  server.act = [&root, action](std::span<const std::string> words, ActionContext& context) {
    const std::vector<std::string_view> argv(words.begin(), words.end());
    const Result<V> command = parse<V>(root, argv);
    if (!command) return mcp::ToolResult{failure_json(command.error()), {}, true};
    return detail::tool_answer(action(*command, context));
  };
  return {std::move(program), std::move(server)};
}

// run_program() with the application's program and tools.
#if defined(_WIN32)
inline int run_program(const Application& app, int argc, wchar_t** argv) {
  return run_program(app.program, app.server, argc, argv);
}
#else
inline int run_program(const Application& app, int argc, char** argv) {
  return run_program(app.program, app.server, argc, argv);
}
#endif

}  // namespace kiv::cmdline
