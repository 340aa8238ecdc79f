// A small tool's grammar on the engine alone, nothing of kiv's: its records,
// the variant of its commands, and its root.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "kiv/cmdline/describe.hpp"
#include "kiv/cmdline/field.hpp"
#include "kiv/cmdline/validate.hpp"

namespace tool {

namespace cmdline = kiv::cmdline;

struct Greet {
  std::string name{};
  std::optional<std::string> greeting{};
  bool loud = false;

  // Without option(), name is a positional word, while greeting and loud are named options; a line
  // without a greeting leaves nullopt.
  static constexpr auto grammar =
      cmdline::grammar({.name = "greet", .variant = "Greet", .help = "Greet someone"},
                       KIV_CMDLINE_FIELD(Greet, name).help("Whom to greet"),
                       KIV_CMDLINE_FIELD(Greet, greeting).option().short_name('g').help("What to say"),
                       KIV_CMDLINE_FIELD(Greet, loud).option().help("Say it loudly"));
};

struct Count {
  std::uint32_t to = 0;

  // The declared default is the text 3, while a Count built directly in code starts at 0.
  static constexpr auto grammar =
      cmdline::grammar({.name = "count", .variant = "Count", .help = "Count up"},
                       KIV_CMDLINE_FIELD(Count, to).option().default_value("3").help("Where to stop"));
};

// Holds one command's record at a time; variant_type must repeat the base's list, in the same
// order.
struct Commands : std::variant<Greet, Count> {
  using variant_type = std::variant<Greet, Count>;
};

constexpr cmdline::CommandDesc root{
    .name = "tool",
    .help = "A tool of one's own",
    .version = "1.0.0",
    .subcommands = cmdline::subcommands_of<Commands>,
};
// Checked while compiling, so a declaration that breaks a rule stops the build of each file that
// includes this header.
static_assert(cmdline::validate(root).empty(), "the tool's grammar breaks a rule of the engine");

}  // namespace tool
