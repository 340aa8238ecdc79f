// The kiv program run as a separate process: its standard output, standard
// error and exit status for a table of command lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ProcessRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs kiv with `words` after the program name, COLUMNS=80.
ProcessRun run_kiv(const std::vector<std::string>& words, bool close_stdout = false) {
  // Named for this process: CTest runs the cases as parallel processes.
  const std::string stem = testing::TempDir() + "kiv_" + std::to_string(getpid());
  const std::string out_path = stem + "_out.txt";
  const std::string err_path = stem + "_err.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipe_fds[2] = {-1, -1};
  if (close_stdout) {
    // A pipe whose reading end is already closed, as after `| head -c1`.
    if (pipe(pipe_fds) != 0) return {};
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  std::vector<std::string> argv_storage{KIV_PROGRAM};
  argv_storage.insert(argv_storage.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : argv_storage) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::string columns = "COLUMNS=80";
  std::vector<char*> env{columns.data(), nullptr};

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, KIV_PROGRAM, &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (close_stdout) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
  }
  if (spawned != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  ProcessRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = close_stdout ? std::string() : slurp(out_path);
  run.err = slurp(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  return run;
}

struct Case {
  std::vector<std::string> words;
  int status;
  std::string out;  // exact
  std::string err;  // exact
};

const std::string root_help_start = "Carrier kiv messaging for Claude Code\n\nUsage: kiv <COMMAND>\n\nCommands:\n";

class KivProgram : public testing::TestWithParam<Case> {};

TEST_P(KivProgram, PrintsWhereItShouldAndExitsWithItsStatus) {
  const Case& c = GetParam();
  const ProcessRun run = run_kiv(c.words);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    KivProgram,
    testing::Values(
        Case{{"setup", "testid"}, 0, "Setup { id: \"testid\", mode: \"listen\" }\n", ""},
        Case{{"poll", "me", "--timeout", "7", "--session-id=s", "--once"},
             0,
             "Poll { id: \"me\", mode: \"listen\", setup: false, live: false, psyche: false, timeout: 7, session_id: "
             "Some(\"s\"), pulse_interval: None, once: true }\n",
             ""},
        Case{{"_psyche-wrapper", "me", "600", "4294967295", "main"},
             0,
             "PsycheWrapper { self_id: \"me\", period: 600, gen: 4294967295, session_name: \"main\" }\n",
             ""},
        Case{{"new-alarm", "s", "5m", "--message-file", "f.txt", "wake", "up"},
             0,
             "NewAlarm { self_id: \"s\", time_spec: \"5m\", message_file: Some(\"f.txt\"), message: [\"wake\", \"up\"] "
             "}\n",
             ""},
        Case{{"live", "amend-signoff", "p", "caf\xc3\xa9", "\xe2\x80\x8b"},
             0,
             "Live { command: AmendSignoff { self_id: \"p\", message: [\"caf\xc3\xa9\", \"\\u{200b}\"] } }\n",
             ""},
        Case{{"whoami"}, 0, "Whoami\n", ""},
        Case{{"-V"}, 0, "kiv 1.10.15\n", ""},
        Case{{"help", "live", "start"},
             0,
             "Start a live agent\n\nUsage: kiv live start [OPTIONS] <ID>\n\nArguments:\n  <ID>\n\nOptions:\n"
             "      --period <PERIOD>\n  -h, --help             Print help\n",
             ""},
        Case{{"poll"},
             2,
             "",
             "error: the following required argument was not provided: <ID>\n\nUsage: kiv poll [OPTIONS] <ID> "
             "[MODE]\n\nFor more information, try 'kiv poll --help'.\n"},
        Case{
            {"foobar"},
            2,
            "",
            "error: unrecognized subcommand 'foobar'\n\nUsage: kiv <COMMAND>\n\nFor more information, try '--help'.\n"},
        Case{{"sned", "x"},
             2,
             "",
             "error: unrecognized subcommand 'sned'\n\n  tip: a similar subcommand exists: 'send'\n\nUsage: kiv "
             "<COMMAND>\n\nFor more information, try '--help'.\n"},
        Case{
            {"live", "list", "--offline", "--all"},
            2,
            "",
            "error: the argument '--offline' cannot be used with '--all'\n\nUsage: kiv live list [OPTIONS]\n\nFor more "
            "information, try 'kiv live list --help'.\n"},
        Case{{"live", "pulse-wait", "12x"},
             2,
             "",
             "error: invalid value '12x' for '<SECONDS>': invalid digit found in string\n\nUsage: kiv live pulse-wait "
             "<SECONDS>\n\nFor more information, try 'kiv live pulse-wait --help'.\n"},
        Case{{"poll", "me", "--timeout", "18446744073709551616"},
             2,
             "",
             "error: invalid value '18446744073709551616' for '--timeout <TIMEOUT>': number too large to fit in target "
             "type\n\nUsage: kiv poll [OPTIONS] <ID> [MODE]\n\nFor more information, try 'kiv poll --help'.\n"},
        Case{{"send", "\xff"},
             2,
             "",
             "error: invalid UTF-8 was detected in the value of '<TARGET>'\n\nUsage: kiv send [OPTIONS] <TARGET> "
             "[FROM]\n\nFor more information, try 'kiv send --help'.\n"}));

TEST(KivProgramHelp, RequestedHelpGoesToStandardOutput) {
  const ProcessRun run = run_kiv({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.starts_with(root_help_start)) << run.out;
  EXPECT_EQ(run.err, "");
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80U) << line;
}

TEST(KivProgramHelp, NothingGivenShowsTheHelpOnStandardErrorAsAFailure) {
  const ProcessRun root = run_kiv({});
  EXPECT_EQ(root.status, 2);
  EXPECT_EQ(root.out, "");
  EXPECT_EQ(root.err, run_kiv({"--help"}).out);

  const ProcessRun live = run_kiv({"live"});
  EXPECT_EQ(live.status, 2);
  EXPECT_EQ(live.out, "");
  EXPECT_TRUE(live.err.starts_with("Live agent subcommands\n\nUsage: kiv live <COMMAND>\n")) << live.err;
}

TEST(KivProgramHelp, AClosedStandardOutputIsNoCrash) {
  const ProcessRun run = run_kiv({"--help"}, true);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

}  // namespace
