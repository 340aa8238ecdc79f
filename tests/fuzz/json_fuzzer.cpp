// Fuzz target for from_json: the input is any bytes, read as a JSON call. The
// outcome must be deterministic; a call that is taken must come back equal
// through to_json and from_json and through its canonical command line; a
// refusal must be a failure (not a request) that displays, marks a part of its
// message, names its place as a JSON pointer and writes as JSON. No word of a
// taken call holds NUL. Whatever the program prints for the call, as text or
// as JSON, leaves a terminal alone and needs nothing of the way out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/app.hpp"
#include "kiv/cli/command_line.hpp"
#include "kiv/cli/json.hpp"
#include "kiv/cli/parse.hpp"
#include "terminal_safety.hpp"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto first = kiv::cli::from_json(input);
  require(first == kiv::cli::from_json(input));
  if (first) {
    const std::string text = kiv::cli::to_json(*first);
    const auto again = kiv::cli::from_json(text);
    require(again && *again == *first);
    require(kiv::cli::to_json(*again) == text);
    const std::vector<std::string> words = kiv::cli::to_command_line(*first);
    for (const std::string& word : words) require(word.find('\0') == std::string::npos);
    const std::vector<std::string_view> argv(words.begin(), words.end());
    const kiv::cli::ParseResult parsed = kiv::cli::parse_command_line(argv);
    require(parsed && parsed.value().command == *first);
    require(!kiv::cli::command_line_json(words).empty());
  } else {
    const kiv::cli::ParseError& error = first.error();
    require(!kiv::cmdline::is_request(error.kind));
    require(error.mark.offset + error.mark.size <= error.message.size());
    require(!kiv::cmdline::display_string(error).empty());
    require(error.pointer.has_value());
    if (!error.corrected_call.empty()) require(kiv::cli::from_json(error.corrected_call).has_value());
    const std::string json = kiv::cli::to_json(error);
    require(json.starts_with("{\"kind\":") && json.ends_with("}"));
  }
  constexpr auto ansi = kiv::cmdline::Styles::ansi();
  const std::string_view program[] = {"kiv"};
  const auto read = [&](std::size_t) { return std::optional<std::string>(input); };
  for (const auto output : {kiv::app::Output::text, kiv::app::Output::json}) {
    for (const bool colour : {false, true}) {
      const kiv::app::Outcome outcome = kiv::app::run_input("json", read, program, 60, {colour, colour}, output);
      for (const std::string* stream : {&outcome.out, &outcome.err}) {
        require(kiv::testing_support::first_unsafe(*stream, colour ? ansi : kiv::cmdline::Styles{}) ==
                std::string::npos);
        require(kiv::app::terminal_safe(*stream, colour) == *stream);
      }
    }
  }
  return 0;
}
