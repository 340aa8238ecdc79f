// The one-line structural rendering of parsed commands:
//   Live { command: Start { id: "waffle", period: Some(600) } }
#pragma once

#include <string>

#include "kiv/cli/commands.hpp"
#include "kiv/cli/export.hpp"
#include "kiv/cmdline/render.hpp"

namespace kiv::cli {

KIV_CLI_EXPORT std::string render_command(const Commands& command);

// The same rendering for a single field value (text, optional, number, flag, path, list).
using cmdline::render_value;

}  // namespace kiv::cli
