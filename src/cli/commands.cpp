/*
 * Defines the copy, move and destruction of two command holders, all defaulted, and an equality
 * for each that is decided wholly by their variant_type part.
 */
#include "kiv/cli/commands.hpp"

namespace kiv::cli {

Commands::Commands(const Commands& other) = default;
Commands::Commands(Commands&& other) noexcept = default;
Commands& Commands::operator=(const Commands& other) = default;
Commands& Commands::operator=(Commands&& other) noexcept = default;
Commands::~Commands() = default;
bool operator==(const Commands& a, const Commands& b) {
  // The cast picks the comparison of variant_type. Writing a == b here would choose this same
  // function again and recurse without end.
  return static_cast<const Commands::variant_type&>(a) == static_cast<const Commands::variant_type&>(b);
}

LiveCommands::LiveCommands(const LiveCommands& other) = default;
LiveCommands::LiveCommands(LiveCommands&& other) noexcept = default;
LiveCommands& LiveCommands::operator=(const LiveCommands& other) = default;
LiveCommands& LiveCommands::operator=(LiveCommands&& other) noexcept = default;
LiveCommands::~LiveCommands() = default;
bool operator==(const LiveCommands& a, const LiveCommands& b) {
  return static_cast<const LiveCommands::variant_type&>(a) == static_cast<const LiveCommands::variant_type&>(b);
}

}  // namespace kiv::cli
