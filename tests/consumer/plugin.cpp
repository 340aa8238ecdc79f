/*
 * Renders a host program's arguments as a kiv command line, whatever the host is called: "kiv"
 * takes the place of argv[0].
 */
#include "plugin.hpp"

#include <string_view>
#include <vector>

#include "kiv/cli/parse.hpp"
#include "kiv/cli/render_command.hpp"

std::string plugin_render(int argc, char** argv) {
  std::vector<std::string_view> words{"kiv"};
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  const auto result = kiv::cli::parse_command_line(words);
  if (!result) return "error: " + result.error().message;
  return kiv::cli::render_command(*result.value().command);
}
