/*
 * Renders a command through the engine's render_value, adding nothing of its own.
 */
#include "kiv/cli/render_command.hpp"

namespace kiv::cli {

std::string render_command(const Commands& command) { return cmdline::render_value(command); }

}  // namespace kiv::cli
