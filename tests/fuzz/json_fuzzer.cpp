// Fuzz target for from_json: the input is any bytes, read as a JSON call. The
// outcome must be deterministic; a call that is taken must come back equal
// through to_json and from_json and through its canonical command line; a
// refusal must be a failure (not a request) that displays, marks a part of its
// message and writes as JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/cli/command_line.hpp"
#include "kiv/cli/json.hpp"
#include "kiv/cli/parse.hpp"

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
    const std::vector<std::string_view> argv(words.begin(), words.end());
    const kiv::cli::ParseResult parsed = kiv::cli::parse_command_line(argv);
    require(parsed && parsed.value().command == *first);
    require(!kiv::cli::command_line_json(words).empty());
  } else {
    const kiv::cli::ParseError& error = first.error();
    require(!kiv::cmdline::is_request(error.kind));
    require(error.mark.offset + error.mark.size <= error.message.size());
    require(!kiv::cmdline::display_string(error).empty());
    const std::string json = kiv::cli::to_json(error);
    require(json.starts_with("{\"kind\":") && json.ends_with("}"));
  }
  return 0;
}
