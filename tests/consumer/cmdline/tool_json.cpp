// Parses its own arguments with the tool's grammar and prints the command as
// JSON, read back from the JSON it wrote; or the failure's message.
#include <cstdio>
#include <string_view>
#include <vector>

#include "kiv/cmdline/json.hpp"
#include "kiv/cmdline/typed.hpp"
#include "tool.hpp"

int main(int argc, char** argv) {
  std::vector<std::string_view> words{"tool"};
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  const auto command = kiv::cmdline::parse<tool::Commands>(tool::root, words);
  if (!command) {
    std::fprintf(stderr, "%s\n", command.error().message.c_str());
    return 2;
  }
  const auto back = kiv::cmdline::from_json<tool::Commands>(tool::root, kiv::cmdline::to_json(*command));
  if (!back) return 1;
  std::printf("%s\n", kiv::cmdline::to_json(*back).c_str());
  return 0;
}
