// Parses its own arguments as a kiv command line and prints the rendering,
// or the failure's message.
#include <cstdio>
#include <string_view>
#include <vector>

#include "kiv/cli/parse.hpp"
#include "kiv/cli/render_command.hpp"

// The headers a user includes leave no macros of the grammar's declarations behind.
#if defined(KIV_CLI_FIELD) || defined(KIV_CLI_SUBCOMMANDS)
#error "kiv's field macros leaked into a user's file"
#endif

int main(int argc, char** argv) {
  std::vector<std::string_view> words{"kiv"};
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  const auto result = kiv::cli::parse_command_line(words);
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().message.c_str());
    return 2;
  }
  std::printf("%s\n", kiv::cli::render_command(*result.value().command).c_str());
  return 0;
}
