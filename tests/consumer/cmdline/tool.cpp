// Parses its own arguments with the tool's grammar and prints the command's
// rendering, or the failure's message.
#include "tool.hpp"

#include <cstdio>
#include <string_view>
#include <vector>

#include "kiv/cmdline/typed.hpp"

int main(int argc, char** argv) {
  std::vector<std::string_view> words{"tool"};
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  const auto command = kiv::cmdline::parse<tool::Commands>(tool::root, words);
  if (!command) {
    std::fprintf(stderr, "%s\n", command.error().message.c_str());
    return 2;
  }
  std::printf("%s\n", kiv::cmdline::render_value(*command).c_str());
  return 0;
}
