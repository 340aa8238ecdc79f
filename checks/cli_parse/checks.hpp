// The parse checks of the kiv command line.
#pragma once

#include <span>

#include "registry.hpp"

namespace kiv::checks {

// Every check, in ascending byte order of the names.
std::span<const CheckRecord> registration_table();

}  // namespace kiv::checks
