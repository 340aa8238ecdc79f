/*
 * Turns a typed command back into words: the root's name first, then what append_command_line
 * adds.
 */
#include "kiv/cli/command_line.hpp"

#include "kiv/cli/root.hpp"
#include "kiv/cmdline/command_line.hpp"

namespace kiv::cli {

std::vector<std::string> to_command_line(const Commands& command) {
  std::vector<std::string> words{std::string(build_command_tree().name)};
  cmdline::append_command_line(words, command);
  return words;
}

}  // namespace kiv::cli
