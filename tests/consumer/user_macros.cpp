// A user's file that declares a record of its own with our field macros and
// has a macro of its own under one of their names, then includes the front
// end's headers: both macros are still what the file made them.
#include <string>
#include <tuple>

#include "kiv/cmdline/field_macros.hpp"
#undef KIV_CLI_SUBCOMMANDS
#define KIV_CLI_SUBCOMMANDS(a, b) 42

#include "kiv/cli/parse.hpp"
#include "kiv/cli/render_command.hpp"

static_assert(KIV_CLI_SUBCOMMANDS(x, y) == 42, "the front end's headers took the includer's KIV_CLI_SUBCOMMANDS");

struct Greet {
  std::string name{};
  static constexpr auto grammar =
      kiv::cmdline::grammar({.name = "greet", .variant = "Greet", .help = "Greet someone"}, KIV_CLI_FIELD(Greet, name));
};
static_assert(std::get<0>(Greet::grammar.fields).id == "name");

#include "kiv/cmdline/field_macros_end.hpp"
