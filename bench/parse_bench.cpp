// Cost of a whole parse (tree build, match, extraction) and of its parts, and
// of reading a command as JSON.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actions.hpp"
#include "bk.hpp"
#include "check_vectors.hpp"
#include "kiv/cli/json.hpp"
#include "kiv/cli/parse.hpp"
#include "kiv/cli/render_command.hpp"
#include "kiv/cli/root.hpp"
#include "kiv/cmdline/application.hpp"
#include "kiv/cmdline/mcp.hpp"
#include "kiv/cmdline/typed.hpp"
#include "repository.hpp"

namespace {

using kiv::bench::check_vectors;

void parse_one(benchmark::State& state, const std::vector<std::string_view>* argv) {
  for (auto _ : state) benchmark::DoNotOptimize(kiv::cli::parse_command_line(*argv));
}

// One parse per iteration, cycling through all the check vectors.
void BM_ParseMix(benchmark::State& state) {
  const auto& vectors = check_vectors();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kiv::cli::parse_command_line(vectors[i].argv));
    i = i + 1 == vectors.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_ParseMix);

void BM_BuildCommandTree(benchmark::State& state) {
  for (auto _ : state) {
    auto tree = kiv::cli::build_command_tree();
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_BuildCommandTree);

// The rendering of each successful check result, one per iteration.
void BM_RenderCommand(benchmark::State& state) {
  std::vector<kiv::cli::Commands> commands;
  for (const auto& v : check_vectors()) {
    if (auto result = kiv::cli::parse_command_line(v.argv)) commands.push_back(*result.value().command);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kiv::cli::render_command(commands[i]));
    i = i + 1 == commands.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_RenderCommand);

void BM_HelpRequest(benchmark::State& state) {
  const std::vector<std::string_view> argv = {"kiv", "--help"};
  for (auto _ : state) benchmark::DoNotOptimize(kiv::cli::parse_command_line(argv));
}
BENCHMARK(BM_HelpRequest);

// A trailing list of state.range(0) words.
void BM_TrailingList(benchmark::State& state) {
  std::vector<std::string_view> argv = {"kiv", "live", "context-save", "selfid"};
  argv.resize(argv.size() + static_cast<std::size_t>(state.range(0)), "word");
  for (auto _ : state) benchmark::DoNotOptimize(kiv::cli::parse_command_line(argv));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TrailingList)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);

// Reading a JSON call whose "arguments" hold state.range(0) members (none of
// them the command's: the whole object is read before the first is refused).
void BM_FromJsonMembers(benchmark::State& state) {
  std::string call = R"({"command":["whoami"],"arguments":{)";
  for (std::int64_t i = 0; i < state.range(0); ++i) call += (i == 0 ? "\"m" : ",\"m") + std::to_string(i) + "\":1";
  call += "}}";
  for (auto _ : state) benchmark::DoNotOptimize(kiv::cli::from_json(call));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FromJsonMembers)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// A tools/call round trip inside one MCP server: the message read, the call
// checked and turned into its command line, the command parsed back and the
// answer written.
void BM_McpToolsCall(benchmark::State& state) {
  static constexpr kiv::cmdline::CommandDesc tree = kiv::cli::build_command_tree();
  const kiv::cmdline::mcp::Server server{.root = &tree};
  kiv::cmdline::mcp::Session session(server);
  const auto initialized =
      session.answer(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})");
  if (!initialized) state.SkipWithError("initialize gave no answer");
  const std::string call =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"live_start","arguments":{"id":"w-1","period":30}}})";
  for (auto _ : state) benchmark::DoNotOptimize(session.answer(call));
}
BENCHMARK(BM_McpToolsCall)->Unit(benchmark::kMicrosecond);

// Lines of ten words, the one of kiv's grammar, the other of bk's (ranges,
// a counted global, options once per value, a negative number, a list that
// stops at options), to compare: a parse into typed records should cost the
// same whatever the grammar declares.
constexpr std::array<std::string_view, 10> kiv_line = {
    "kiv", "poll", "myid", "listen", "--setup", "--live", "--timeout", "600", "--session-id", "s"};
constexpr std::array<std::string_view, 10> bk_line = {
    "bk", "-vv", "snapshot", "create", "-t", "a", "--nice", "-5", "p", "q"};

void BM_SameLengthKiv(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kiv::cli::parse_command_line(kiv_line));
}
BENCHMARK(BM_SameLengthKiv);

void BM_SameLengthBk(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kiv::cmdline::parse<bk::Bk>(bk::root, bk_line));
}
BENCHMARK(BM_SameLengthBk);

// The two lines, matched only: what is left is the extraction into each
// program's own types.
void BM_SameLengthMatchKiv(benchmark::State& state) {
  static constexpr kiv::cmdline::CommandDesc tree = kiv::cli::build_command_tree();
  for (auto _ : state) {
    kiv::cmdline::MatchResult match;
    benchmark::DoNotOptimize(kiv::cmdline::match(tree, kiv_line, match));
  }
}
BENCHMARK(BM_SameLengthMatchKiv);

void BM_SameLengthMatchBk(benchmark::State& state) {
  for (auto _ : state) {
    kiv::cmdline::MatchResult match;
    benchmark::DoNotOptimize(kiv::cmdline::match(bk::root, bk_line, match, kiv::cmdline::process_environment()));
  }
}
BENCHMARK(BM_SameLengthMatchBk);

// The value BM_SameLengthBk parses, built by hand: what bk's own types cost
// (its paths, its vectors), which no parser of that line avoids.
void BM_SameLengthBkByHand(benchmark::State& state) {
  for (auto _ : state) {
    bk::Bk value;
    value.repo = std::string(".");
    value.verbose = 2;
    bk::snapshot::Create& create = value.command.emplace<bk::Snapshot>().command.emplace<bk::snapshot::Create>();
    create.tag.reserve(1);
    create.tag.emplace_back(bk_line[5]);
    create.level = 3;
    create.nice = -5;
    create.paths.reserve(2);
    create.paths.emplace_back(std::string(bk_line[8]));
    create.paths.emplace_back(std::string(bk_line[9]));
    kiv::cmdline::Result<bk::Bk> result(std::move(value));
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_SameLengthBkByHand);

// An MCP tools/call of `bk snapshot list` over a repository of 1,000
// snapshots, inside one server: the call read, the action run (every
// manifest read), the answer written.
void BM_McpBkListOf1000(benchmark::State& state) {
  const std::filesystem::path work = std::filesystem::temp_directory_path() / "kiv_bench_bk_list";
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work / "src");
  std::ofstream(work / "src" / "file") << "a file";
  bk::repository::init(work / "repo", "zstd", 1024);
  bk::repository::Quiet quiet;
  std::int64_t time = 1700000000;
  for (int i = 0; i < 1000; ++i) {
    bk::repository::create(
        work / "repo", {work / "src"}, {"t" + std::to_string(i % 7)}, {}, false, quiet, [&] { return time += 3600; });
  }
  static const kiv::cmdline::Application app = kiv::cmdline::application<bk::Bk>(bk::root, bk::act);
  kiv::cmdline::mcp::Session session(app.server);
  (void)session.answer(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})");
  const std::string call =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"snapshot_list","arguments":{"repo":")" +
      (work / "repo").string() + R"("}}})";
  for (auto _ : state) benchmark::DoNotOptimize(session.answer(call));
  std::filesystem::remove_all(work);
}
BENCHMARK(BM_McpBkListOf1000)->Unit(benchmark::kMillisecond);

const bool registered = [] {
  for (const auto& v : check_vectors()) {
    benchmark::RegisterBenchmark(("BM_Parse/" + std::string(v.name)).c_str(), parse_one, &v.argv);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
