// Heap allocations of a parse, counted by a replaced global operator new.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "../bench/check_vectors.hpp"
#include "bk.hpp"
#include "kiv/cli/parse.hpp"
#include "kiv/cli/root.hpp"
#include "kiv/cmdline/typed.hpp"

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

// The engine's own work on a line (its lists, the values of repeated
// options, the checks of relations) needs no heap where the words of the line
// can stand for themselves: a parse of bk allocates for the vectors of the
// value it returns, and for values it has to gather.
TEST(Allocation, ABkParseAllocatesForTheVectorsItReturnsAndValuesItGathers) {
  struct Case {
    std::vector<std::string_view> words;
    std::size_t allocations;
  };
  const std::vector<Case> cases = {
      {{"bk", "prune", "--keep-daily", "7"}, 0},  // a group of which one is required
      {{"bk", "-q", "restore", "--target", "d", "--overwrite", "x"}, 0},
      {{"bk", "snapshot", "create", "--sign", "--key", "k", "p"}, 1},  // the paths
      {{"bk", "snapshot", "create", "p", "q"}, 1},
      {{"bk", "snapshot", "create", "p", "-n", "q"}, 2},  // a list's words apart: gathered
      {{"bk", "snapshot", "create", "p", "--", "q"}, 2},
      {{"bk", "snapshot", "create", "-t", "a", "p"}, 2},  // the tags, a word of the line
      {{"bk", "snapshot", "create", "-ta", "p"}, 3},      // part of a word: gathered
      {{"bk", "snapshot", "create", "-t", "a", "--tag", "b", "p"}, 3},
  };
  const kiv::cmdline::Environment& none = kiv::cmdline::no_environment();
  for (const Case& c : cases) {
    EXPECT_EQ(allocations_of([&] { (void)kiv::cmdline::parse<bk::Bk>(bk::root, c.words, none); }), c.allocations)
        << c.words[1] << ' ' << c.words.back();
  }
}

}  // namespace
