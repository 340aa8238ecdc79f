// The runner's treatment of marks and failures, seen from outside its process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#if defined(_WIN32)
#define popen _popen
#define pclose _pclose
#else
#include <sys/wait.h>
#endif

namespace {

struct FixtureRun {
  std::string output;
  int status;
};

FixtureRun run_fixture(const std::string& arguments) {
  // The quotes keep a path with spaces as one word; 2>&1 joins stderr to the pipe, which popen
  // opens on stdout alone.
  const std::string command = std::string("\"") + CHECK_RUNNER_FIXTURE + "\" " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  // With no pipe there is no output, and -1 stands apart from any exit code.
  if (pipe == nullptr) return {"", -1};
  std::string output;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  int status = pclose(pipe);
#if !defined(_WIN32)
  // POSIX pclose gives a wait status, not an exit code: an exit with 1 usually arrives as 256 and
  // becomes 1 here, while death by a signal becomes -1.
  status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  return {output, status};
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CheckRunner, AFailingCheckDoesNotStopTheOthersAndTheRunFails) {
  const FixtureRun run = run_fixture("");
  EXPECT_NE(run.status, 0);
  EXPECT_TRUE(contains(run.output, "check_runner_fixture.cpp:")) << run.output;
  EXPECT_TRUE(contains(run.output, "assertion failed: deferred")) << run.output;
  // The table puts fails before passes, so this line shows that the run went on after the failure.
  EXPECT_TRUE(contains(run.output, "[       OK ] fixture.passes")) << run.output;
  EXPECT_TRUE(contains(run.output, "[  FAILED  ] fixture.fails")) << run.output;
}

TEST(CheckRunner, MarksAreHonoured) {
  // A colon separates patterns, and the star takes both should_fail checks.
  const FixtureRun run = run_fixture("--gtest_filter=fixture.ignored:fixture.should_fail_*");
  EXPECT_TRUE(contains(run.output, "[  SKIPPED ] fixture.ignored")) << run.output;
  EXPECT_TRUE(contains(run.output, "[       OK ] fixture.should_fail_and_does")) << run.output;
  EXPECT_TRUE(contains(run.output, "[  FAILED  ] fixture.should_fail_but_passes")) << run.output;
  EXPECT_TRUE(contains(run.output, "check passed but should have failed")) << run.output;
}

TEST(CheckRunner, AFilterRunsOneCheckAlone) {
  const FixtureRun run = run_fixture("--gtest_filter=fixture.passes");
  // Exit code 0 shows that the failing checks were filtered out.
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(contains(run.output, "1 test from 1 test suite ran")) << run.output;
}

}  // namespace
