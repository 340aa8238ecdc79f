// Record grammars at the engine's capacities (descriptor.hpp), or one past
// one of them: compiled by the capacity_* tests, which expect a grammar past
// a capacity to fail to compile, naming the capacity, and one at it to compile.
//   PAST_ARGS:  a command with max_args + 1 arguments (else max_args)
//   PAST_DEPTH: commands max_depth + 1 levels deep, the root the first (else max_depth)
#include <string>
#include <variant>

#include "kiv/cmdline/describe.hpp"
#include "kiv/cmdline/field.hpp"
#include "kiv/cmdline/field_macros.hpp"

namespace {

namespace cmdline = kiv::cmdline;

struct Wide {
  std::string a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p;
#ifdef PAST_ARGS
  std::string q;
#endif

  static constexpr auto grammar =
      cmdline::grammar({.name = "wide", .variant = "Wide", .help = "As many arguments as a command takes"},
                       KIV_CLI_FIELD(Wide, a).option(),
                       KIV_CLI_FIELD(Wide, b).option(),
                       KIV_CLI_FIELD(Wide, c).option(),
                       KIV_CLI_FIELD(Wide, d).option(),
                       KIV_CLI_FIELD(Wide, e).option(),
                       KIV_CLI_FIELD(Wide, f).option(),
                       KIV_CLI_FIELD(Wide, g).option(),
                       KIV_CLI_FIELD(Wide, h).option(),
                       KIV_CLI_FIELD(Wide, i).option(),
                       KIV_CLI_FIELD(Wide, j).option(),
                       KIV_CLI_FIELD(Wide, k).option(),
                       KIV_CLI_FIELD(Wide, l).option(),
                       KIV_CLI_FIELD(Wide, m).option(),
                       KIV_CLI_FIELD(Wide, n).option(),
                       KIV_CLI_FIELD(Wide, o).option(),
#ifdef PAST_ARGS
                       KIV_CLI_FIELD(Wide, q).option(),
#endif
                       KIV_CLI_FIELD(Wide, p).option());
};

// Leaf under Third under Second: with the root above and the variant that
// holds Second, four levels; PAST_DEPTH puts Fourth between Third and Leaf.
struct Leaf {
  static constexpr auto grammar = cmdline::grammar({.name = "leaf", .variant = "Leaf", .help = "The deepest"});
};
template <class... Records>
struct Of : std::variant<Records...> {
  using variant_type = std::variant<Records...>;
};
#ifdef PAST_DEPTH
struct Fourth {
  Of<Leaf> command;
  static constexpr auto grammar = cmdline::grammar({.name = "fourth", .variant = "Fourth", .help = "One more"},
                                                   KIV_CLI_SUBCOMMANDS(Fourth, command));
};
using UnderThird = Of<Fourth>;
#else
using UnderThird = Of<Leaf>;
#endif
struct Third {
  UnderThird command;
  static constexpr auto grammar =
      cmdline::grammar({.name = "third", .variant = "Third", .help = "Third"}, KIV_CLI_SUBCOMMANDS(Third, command));
};
struct Second {
  Of<Third> command;
  static constexpr auto grammar =
      cmdline::grammar({.name = "second", .variant = "Second", .help = "Second"}, KIV_CLI_SUBCOMMANDS(Second, command));
};

// The subcommands of a root: the descriptors are made at compile time.
[[maybe_unused]] constexpr auto& wide_root = cmdline::subcommands_of<Of<Wide>>;
[[maybe_unused]] constexpr auto& deep_root = cmdline::subcommands_of<Of<Second>>;

}  // namespace

#include "kiv/cmdline/field_macros_end.hpp"
