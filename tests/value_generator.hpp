// Seeded generation of command values of every variant, with the texts,
// numbers and lists that are hardest to carry on a command line. Compiled
// once (value_generator.cpp): walking the 45 records' fields is the heaviest
// template work a test could ask for.
#pragma once

#include <cstdint>
#include <random>

#include "kiv/cli/commands.hpp"

namespace kiv::testing_support {

class ValueGenerator {
 public:
  explicit ValueGenerator(std::uint64_t seed) : rng_(seed) {}

  // A command of any variant, every one as likely as any other at each level.
  cli::Commands command();

 private:
  std::mt19937_64 rng_;
};

}  // namespace kiv::testing_support
