// The C++ side of json_schema_test.py, which checks kiv's JSON with a real
// JSON Schema validator:
//   json_check describe-all       the description, hidden commands too
//   json_check generate N SEED    N parsed commands of every variant as JSON, one a line
//   json_check read               reads one call a line from standard input and
//                                 answers each on one line: {"command": to_json of
//                                 what from_json gave} or {"error": the failure};
//                                 {"mismatch": ...} when the canonical command
//                                 line does not parse back to the same command
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/json/schema.hpp"
#include "kiv/cli/command_line.hpp"
#include "kiv/cli/json.hpp"
#include "kiv/cli/parse.hpp"
#include "kiv/cli/root.hpp"
#include "value_generator.hpp"

namespace {

kiv::cli::ParseResult parse_words(const std::vector<std::string>& words) {
  const std::vector<std::string_view> argv(words.begin(), words.end());
  return kiv::cli::parse_command_line(argv);
}

int generate(std::size_t count, std::uint64_t seed) {
  kiv::testing_support::ValueGenerator generator(seed);
  for (std::size_t i = 0; i < count;) {
    const std::vector<std::string> words = kiv::cli::to_command_line(generator.command());
    // No program is given a word that holds NUL.
    if (std::any_of(words.begin(), words.end(), [](const std::string& w) { return w.find('\0') != w.npos; })) continue;
    ++i;
    const auto parsed = parse_words(words);
    if (!parsed) {
      std::cerr << "json_check: a generated command did not parse: " << parsed.error() << "\n";
      return 1;
    }
    std::cout << kiv::cli::to_json(*parsed.value().command) << "\n";
  }
  return 0;
}

int read() {
  int status = 0;
  for (std::string line; std::getline(std::cin, line);) {
    const auto command = kiv::cli::from_json(line);
    if (!command) {
      std::cout << R"({"error":)" << kiv::cli::to_json(command.error()) << "}\n";
      continue;
    }
    const auto again = parse_words(kiv::cli::to_command_line(*command));
    if (!again || again.value().command != *command) {
      std::cout << R"({"mismatch":)" << kiv::cli::to_json(*command) << "}\n";
      status = 1;
      continue;
    }
    std::cout << R"({"command":)" << kiv::cli::to_json(*command) << "}\n";
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "describe-all") {
    const kiv::cmdline::json::Json description = kiv::cmdline::json::describe_tree(
        kiv::cli::build_command_tree(), {kiv::cli::description_format, kiv::cli::description_format_version}, true);
    std::cout << description.dump() << "\n";
    return 0;
  }
  if (args.size() == 3 && args[0] == "generate") {
    return generate(std::stoul(std::string(args[1])), std::stoull(std::string(args[2])));
  }
  if (args.size() == 1 && args[0] == "read") return read();
  std::fputs("usage: json_check describe-all | generate N SEED | read\n", stderr);
  return 2;
}
