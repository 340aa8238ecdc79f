// Parses its own arguments as a kiv command line and prints the command as
// JSON, read back from the JSON it wrote; or the failure as JSON.
#include <cstdio>
#include <string_view>
#include <vector>

#include "kiv/cli/json.hpp"
#include "kiv/cli/parse.hpp"

int main(int argc, char** argv) {
  std::vector<std::string_view> words{"kiv"};
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  const auto result = kiv::cli::parse_command_line(words);
  if (!result) {
    std::fprintf(stderr, "%s\n", kiv::cli::to_json(result.error()).c_str());
    return 2;
  }
  const auto back = kiv::cli::from_json(kiv::cli::to_json(*result.value().command));
  if (!back) return 1;
  std::printf("%s\n", kiv::cli::to_json(*back).c_str());
  return 0;
}
