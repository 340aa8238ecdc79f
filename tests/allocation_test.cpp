// Heap allocations of a parse, counted by a replaced global operator new.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "../bench/check_vectors.hpp"
#include "kiv/cli/parse.hpp"
#include "kiv/cli/root.hpp"

namespace {
thread_local std::size_t allocations = 0;
}  // namespace

// The replacements pair malloc with free; GCC cannot see that through inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

template <class F>
std::size_t allocations_of(F&& f) {
  const std::size_t before = allocations;
  f();
  return allocations - before;
}

TEST(Allocation, BuildingTheTreeAllocatesNothing) {
  EXPECT_EQ(allocations_of([] {
              const auto tree = kiv::cli::build_command_tree();
              ASSERT_EQ(tree.subcommands.size(), 29U);
            }),
            0U);
}

// Short texts live inside their strings; only lists and long texts need the heap.
TEST(Allocation, AParseAllocatesOnlyForTheListsAndLongTextsItReturns) {
  for (const auto& vector : kiv::bench::check_vectors()) {
    const bool has_list = vector.name == "parse_live_amend_signoff" || vector.name == "parse_live_context_save";
    const bool fails = vector.name == "reject_unknown_subcommand";  // the failure carries its message
    const std::size_t n = allocations_of([&] { (void)kiv::cli::parse_command_line(vector.argv); });
    if (fails) {
      EXPECT_GT(n, 0U);
    } else {
      EXPECT_EQ(n, has_list ? 1U : 0U) << vector.name;
    }
  }
  EXPECT_EQ(allocations_of([] {
              (void)kiv::cli::parse_command_line({"kiv", "setup", "an-id-longer-than-fifteen"});
            }),
            1U);
}

}  // namespace
