// cli_parse: the parse checks of the kiv command line, run by GoogleTest.
#include <gtest/gtest.h>

#include "checks.hpp"
#include "registry.hpp"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  kiv::checks::register_checks(kiv::checks::registration_table());
  return RUN_ALL_TESTS();
}
