// The canonical command line of a command: what the tool hands to the
// processes it starts for itself.
#pragma once

#include <string>
#include <vector>

#include "kiv/cli/commands.hpp"
#include "kiv/cli/export.hpp"

namespace kiv::cli {

// "kiv" and the words that parse back to a value equal to `command`. Every
// value a parse can give has them; others (an empty path, two conflicting
// flags both on) give words that the parser refuses.
KIV_CLI_EXPORT std::vector<std::string> to_command_line(const Commands& command);

}  // namespace kiv::cli
