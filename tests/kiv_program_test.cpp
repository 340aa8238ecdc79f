// The kiv program run as a separate process: its standard output, standard
// error and exit status for a table of command lines. On Windows the process
// is started from a raw command line with CreateProcessW, as a shell does, and
// its pipes are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "hostile.hpp"
#include "kiv/app.hpp"
#include "kiv/cli/root.hpp"
#include "kiv/cmdline/detail/text/escape.hpp"
#include "terminal_safety.hpp"

#if defined(_WIN32)
#include <thread>

#include "cmdline/program/windows.hpp"
#else
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;
#endif

namespace {

std::string slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Where kiv's standard output goes: a file read back, a pipe whose reader
// has gone, or a device that refuses every write (POSIX only).
enum class Stdout : std::uint8_t { file, closed, full };

struct ProcessRun {
  int status = -1;
  std::string out;
  std::string err;
};

#if defined(_WIN32)

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  return out;
}

// A word quoted so that the C runtime splits it back unchanged: 2n backslashes
// before a quote stand for n, 2n+1 for n and a literal quote.
std::wstring quote_word(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

std::string read_all(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

// Runs KIV_PROGRAM with `command_line` as it stands (its first word names
// the program), COLUMNS=80 and `environment` ("NAME=value" each), `input` on
// standard input, standard output and error on pipes.
ProcessRun run_raw(const std::wstring& command_line,
                   Stdout to = Stdout::file,
                   const std::vector<std::string>& environment = {},
                   const std::string& input = {}) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr;
  HANDLE out_write = nullptr;
  HANDLE err_read = nullptr;
  HANDLE err_write = nullptr;
  HANDLE in_read = nullptr;
  HANDLE in_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0) || !CreatePipe(&err_read, &err_write, &inherit, 0) ||
      !CreatePipe(&in_read, &in_write, &inherit, 0)) {
    return {};
  }
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  // A pipe whose reading end is already closed, as after `| true`.
  const bool close_stdout = to == Stdout::closed;
  if (close_stdout) CloseHandle(out_read);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process{};
  SetEnvironmentVariableW(L"COLUMNS", L"80");
  std::vector<std::wstring> names;
  for (const std::string& variable : environment) {
    const std::size_t eq = variable.find('=');
    names.push_back(widen(variable.substr(0, eq)));
    SetEnvironmentVariableW(names.back().c_str(), widen(variable.substr(eq + 1)).c_str());
  }
  std::wstring line = command_line;
  const std::wstring program = widen(KIV_PROGRAM);
  // Wine's CreateProcessW now and then fails at once under load; a few tries
  // before the run counts as not started, and then why it did not.
  BOOL started = FALSE;
  DWORD start_error = 0;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(50 * attempt);
    started =
        CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    if (!started) start_error = GetLastError();
  }
  for (const std::wstring& name : names) SetEnvironmentVariableW(name.c_str(), nullptr);
  CloseHandle(out_write);
  CloseHandle(err_write);
  CloseHandle(in_read);
  ProcessRun run;
  if (started) {
    std::thread writer([&] {
      DWORD done = 0;
      if (!input.empty()) WriteFile(in_write, input.data(), static_cast<DWORD>(input.size()), &done, nullptr);
      CloseHandle(in_write);
    });
    std::thread err_reader([&] { run.err = read_all(err_read); });
    if (!close_stdout) run.out = read_all(out_read);
    err_reader.join();
    writer.join();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    run.status = static_cast<int>(status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  } else {
    CloseHandle(in_write);
    run.err = "CreateProcessW failed, error " + std::to_string(start_error) + "\n";
  }
  if (!close_stdout) CloseHandle(out_read);
  CloseHandle(err_read);
  return run;
}

// Runs kiv with `words` after the program name, each quoted for the runtime.
ProcessRun run_kiv(const std::vector<std::string>& words,
                   Stdout to = Stdout::file,
                   const std::vector<std::string>& environment = {},
                   const std::string& input = {}) {
  std::wstring line = L"kiv";
  for (const std::string& word : words) line += L" " + quote_word(widen(word));
  return run_raw(line, to, environment, input);
}

// Runs kiv with `words`, `environment` added to COLUMNS=80, `input` on standard input.
ProcessRun run_kiv_with(const std::vector<std::string>& words,
                        const std::vector<std::string>& environment,
                        const std::string& input) {
  return run_kiv(words, Stdout::file, environment, input);
}

#else

// Strings with the null-terminated array of pointers that exec takes; stays
// where it is made, so the pointers hold.
class CStrings {
 public:
  explicit CStrings(std::vector<std::string> strings) : strings_(std::move(strings)) {
    for (std::string& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  CStrings(const CStrings&) = delete;
  CStrings& operator=(const CStrings&) = delete;
  char** data() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// KIV_PROGRAM and `words` after it.
CStrings program_words(const std::vector<std::string>& words) {
  std::vector<std::string> all{KIV_PROGRAM};
  all.insert(all.end(), words.begin(), words.end());
  return CStrings(std::move(all));
}

// Runs kiv with `words` after the program name, COLUMNS=80 unless `environment` says otherwise,
// `input` on standard input.
ProcessRun run_kiv(const std::vector<std::string>& words,
                   Stdout to = Stdout::file,
                   std::vector<std::string> environment = {"COLUMNS=80"},
                   const std::string& input = {}) {
  // Named for this process: CTest runs the cases as parallel processes.
  const std::string stem = testing::TempDir() + "kiv_" + std::to_string(getpid());
  const std::string out_path = stem + "_out.txt";
  const std::string err_path = stem + "_err.txt";
  const std::string in_path = stem + "_in.txt";
  std::ofstream(in_path, std::ios::binary) << input;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in_path.c_str(), O_RDONLY, 0);
  int pipe_fds[2] = {-1, -1};
  const bool close_stdout = to == Stdout::closed;
  if (close_stdout) {
    // A pipe whose reading end is already closed, as after `| head -c1`.
    if (pipe(pipe_fds) != 0) return {};
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  } else if (to == Stdout::full) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  CStrings argv = program_words(words);
  CStrings env(std::move(environment));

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
  run.out = to == Stdout::file ? slurp(out_path) : std::string();
  run.err = slurp(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  unlink(in_path.c_str());
  return run;
}

// Runs kiv with `words`, `environment` added to COLUMNS=80, `input` on standard input.
ProcessRun run_kiv_with(const std::vector<std::string>& words,
                        std::vector<std::string> environment,
                        const std::string& input) {
  environment.emplace_back("COLUMNS=80");
  return run_kiv(words, Stdout::file, std::move(environment), input);
}

#endif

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

std::vector<Case> program_cases() {
  std::vector<Case> cases{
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
      Case{{"foobar"},
           2,
           "",
           "error: unrecognized subcommand 'foobar'\n\nUsage: kiv <COMMAND>\n\nFor more information, try '--help'.\n"},
      Case{{"sned", "x"},
           2,
           "",
           "error: unrecognized subcommand 'sned'\n\n  tip: a similar subcommand exists: 'send'\n\nUsage: kiv "
           "<COMMAND>\n\nFor more information, try '--help'.\n"},
      Case{{"live", "list", "--offline", "--all"},
           2,
           "",
           "error: the argument '--offline' cannot be used with '--all'\n\nUsage: kiv live list [OPTIONS]\n\nFor more "
           "information, try 'kiv live list --help'.\n"},
      Case{{"live", "pulse-wait", "12x"},
           2,
           "",
           "error: invalid value '12x' for '<SECONDS>': expected a whole number from 0 to "
           "18446744073709551615\n\nUsage: kiv live pulse-wait "
           "<SECONDS>\n\nFor more information, try 'kiv live pulse-wait --help'.\n"},
      Case{{"poll", "me", "--timeout", "18446744073709551616"},
           2,
           "",
           "error: invalid value '18446744073709551616' for '--timeout <TIMEOUT>': expected a whole number from 0 to "
           "18446744073709551615"
           "\n\nUsage: kiv poll [OPTIONS] <ID> [MODE]\n\nFor more information, try 'kiv poll --help'.\n"},
      // Words a terminal would act on are shown escaped.
      Case{{"send", "t", "--bogus\x1b]0;pwned\x07"},
           2,
           "",
           "error: unexpected argument '--bogus\\u{1b}]0;pwned\\u{7}' found\n\nUsage: kiv send [OPTIONS] <TARGET> "
           "[FROM]\n\nFor more information, try 'kiv send --help'.\n"},
      Case{{"\x1b[31mX"},
           2,
           "",
           "error: unrecognized subcommand '\\u{1b}[31mX'\n\nUsage: kiv <COMMAND>\n\nFor more information, try "
           "'--help'.\n"},
      Case{{"live", "pulse-wait", "1\r2"},
           2,
           "",
           "error: invalid value '1\\r2' for '<SECONDS>': expected a whole number from 0 to "
           "18446744073709551615\n\nUsage: kiv live "
           "pulse-wait <SECONDS>\n\nFor more information, try 'kiv live pulse-wait --help'.\n"},
      Case{{"s\xc3\xa9nd"},
           2,
           "",
           "error: unrecognized subcommand 's\xc3\xa9nd'\n\n  tip: a similar subcommand exists: 'send'\n\nUsage: kiv "
           "<COMMAND>\n\nFor more information, try '--help'.\n"},
      Case{{"send", "t\xc3\xabst", "--reply-to", "\xe6\x97\xa5\xe6\x9c\xac"},
           0,
           "Send { target: \"t\xc3\xabst\", from: None, reply_to: Some(\"\xe6\x97\xa5\xe6\x9c\xac\"), deferred: false "
           "}\n",
           ""}};
#if !defined(_WIN32)
  // A UTF-16 command line cannot hold invalid UTF-8.
  cases.push_back(
      Case{{"send", "\xff"},
           2,
           "",
           "error: invalid UTF-8 was detected in the value of '<TARGET>'\n\nUsage: kiv send [OPTIONS] <TARGET> "
           "[FROM]\n\nFor more information, try 'kiv send --help'.\n"});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, KivProgram, testing::ValuesIn(program_cases()));

// The version kiv prints is the project's, as CMake has it (generated into
// kiv/cli/version.hpp; here given by the build on its own).
TEST(KivProgramVersion, IsTheProjectVersion) {
  for (const char* flag : {"--version", "-V"}) {
    const ProcessRun run = run_kiv({flag});
    EXPECT_EQ(run.out, "kiv " KIV_PROJECT_VERSION "\n") << flag;
    EXPECT_EQ(run.status, 0) << flag;
  }
}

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

TEST(KivProgramHelp, AClosedStandardOutputEndsItQuietlyWithItsStatus) {
  const ProcessRun help = run_kiv({"--help"}, Stdout::closed);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  const ProcessRun command = run_kiv({"whoami"}, Stdout::closed);
  EXPECT_EQ(command.status, 0);
  EXPECT_EQ(command.err, "");
}

// Output that could not be written is a failure, said on standard error.
TEST(KivProgramHelp, AWriteThatFailsIsReportedAndFails) {
#if defined(_WIN32)
  GTEST_SKIP() << "no device that refuses writes";
#else
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  const ProcessRun help = run_kiv({"--help"}, Stdout::full);
  EXPECT_EQ(help.status, 1);
  EXPECT_EQ(
      help.err,
      "kiv: error writing to standard output: " + std::error_code(ENOSPC, std::system_category()).message() + "\n");
#endif
}

// The JSON modes, for agents and scripts: KIV_OUTPUT, KIV_INPUT and KIV_DESCRIBE.
struct JsonCase {
  std::vector<std::string> words;
  std::vector<std::string> environment;
  std::string input;
  int status;
  std::string out;  // exact
  std::string err;  // exact
};

class KivProgramJson : public testing::TestWithParam<JsonCase> {};

TEST_P(KivProgramJson, PrintsWhereItShouldAndExitsWithItsStatus) {
  const JsonCase& c = GetParam();
  const ProcessRun run = run_kiv_with(c.words, c.environment, c.input);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
}

std::vector<JsonCase> json_cases() {
  const std::string output = "KIV_OUTPUT=json";
  const std::string input = "KIV_INPUT=json";
  // The first word the program was given, first of a corrected line too.
#if defined(_WIN32)
  const std::string program = R"("kiv")";
#else
  const std::string program = '"' + std::string(KIV_PROGRAM) + '"';  // a build path: nothing for JSON to escape
#endif
  std::vector<JsonCase> cases{
      {{"send", "t", "--reply-to", "m\xc3\xa9"},
       {output},
       "",
       0,
       R"({"command":["send"],"arguments":{"target":"t","from":null,"reply_to":"mé","deferred":false}})"
       "\n",
       ""},
      {{"_psyche-wrapper", "me", "18446744073709551615", "4294967295", "-"},
       {output},
       "",
       0,
       R"({"command":["_psyche-wrapper"],"arguments":{"self_id":"me","period":18446744073709551615,"gen":4294967295,"session_name":"-"}})"
       "\n",
       ""},
      {{"whoami"}, {"KIV_OUTPUT=text"}, "", 0, "Whoami\n", ""},
      {{"sned", "x"},
       {output},
       "",
       2,
       "",
       R"({"kind":"UnknownSubcommand","message":"unrecognized subcommand 'sned'","command":[],"word":1,"pointer":null,"suggestion":"send","corrected":[)" +
           program + R"(,"send","x"],"usage":"Usage: kiv <COMMAND>"})" + "\n"},
      {{"live", "poll", "x", "--timeout=5"},
       {output},
       "",
       2,
       "",
       R"({"kind":"UnknownSubcommand","message":"unrecognized subcommand 'poll'","command":["live"],"word":2,"pointer":null,"suggestion":"kiv poll","corrected":[)" +
           program + R"(,"poll","x","--timeout=5"],"usage":"Usage: kiv live <COMMAND>"})" + "\n"},
      {{"live", "start", "w", "--period", "-1"},
       {output},
       "",
       2,
       "",
       R"({"kind":"MissingValue","message":"a value is required for '--period <PERIOD>' but none was supplied","command":["live","start"],"word":4,"pointer":null,"suggestion":null,"corrected":null,"usage":"Usage: kiv live start [OPTIONS] <ID>"})"
       "\n"},
      {{"-V"},
       {output},
       "",
       0,
       R"({"kind":"VersionRequested","message":"kiv 1.10.15","command":[],"word":null,"pointer":null,"suggestion":null,"corrected":null,"usage":"Usage: kiv <COMMAND>"})"
       "\n",
       ""},
      {{"help", "whoami"},
       {output},
       "",
       0,
       R"({"kind":"HelpRequested","message":"Identify which active perch belongs to this session\n\nUsage: kiv whoami\n\nOptions:\n  -h, --help  Print help","command":["whoami"],"word":null,"pointer":null,"suggestion":null,"corrected":null,"usage":"Usage: kiv whoami"})"
       "\n",
       ""},
      {{"whoami"},
       {"KIV_OUTPUT=xml"},
       "",
       2,
       "",
       "kiv: KIV_OUTPUT names no format kiv writes: 'xml' (use text or json)\n"},
      {{},
       {input},
       R"({"command": ["live", "start"], "arguments": {"id": "-w", "period": 600}})",
       0,
       R"(["kiv","live","start","--period=600","--","-w"])"
       "\n"
       R"(Live { command: Start { id: "-w", period: Some(600) } })"
       "\n",
       ""},
      {{},
       {input, output},
       R"({"command": ["live", "amend-signoff"], "arguments": {"self_id": "p", "message": ["a b", "--x=\"y\"", "caf\u00e9"]}})",
       0,
       R"(["kiv","live","amend-signoff","--","p","a b","--x=\"y\"","café"])"
       "\n"
       R"({"command":["live","amend-signoff"],"arguments":{"self_id":"p","message":["a b","--x=\"y\"","café"]}})"
       "\n",
       ""},
      {{},
       {input},
       R"({"command": ["poll"], "arguments": {"id": "a", "timeout": -1}})",
       2,
       "",
       "error: invalid value at '/arguments/timeout': -1 is negative; expected a whole number from 0 to "
       "18446744073709551615\n\nUsage: kiv poll [OPTIONS] <ID> [MODE]\n\nFor more information, try 'kiv poll "
       "--help'.\n"},
      {{},
       {input, output},
       R"({"command": ["live", "strat"]})",
       2,
       "",
       R"({"kind":"UnknownSubcommand","message":"unrecognized subcommand 'strat' at '/command/1'","command":["live"],"word":null,"pointer":"/command/1","suggestion":"start","corrected":null,"usage":"Usage: kiv live <COMMAND>"})"
       "\n"},
      {{"whoami"}, {input}, "{}", 2, "", "kiv: KIV_INPUT=json takes no arguments\n"},
      {{}, {"KIV_INPUT=yaml"}, "{}", 2, "", "kiv: KIV_INPUT names no format kiv knows: 'yaml' (use json)\n"},
      {{"whoami"}, {"KIV_DESCRIBE=json"}, "", 2, "", "kiv: KIV_DESCRIBE=json takes no arguments\n"},
      {{}, {"KIV_DESCRIBE=yaml"}, "", 2, "", "kiv: KIV_DESCRIBE names no format kiv knows: 'yaml' (use json)\n"},
  };
  // A path that is not Unicode: its word in hex, on the line of words and in the command.
#if defined(_WIN32)
  const std::string path_hex = "61eda080";
  const std::string shown = "a\\u{d800}";
#else
  const std::string path_hex = "61ff";
  const std::string shown = "a\\xFF";
#endif
  cases.push_back(
      {{},
       {input},
       R"({"command": ["new-alarm"], "arguments": {"self_id": "s", "time_spec": "5m", "message_file": {"bytes_hex": ")" +
           path_hex + R"("}}})",
       0,
       R"(["kiv","new-alarm",{"bytes_hex":"2d2d6d6573736167652d66696c653d)" + path_hex + R"("},"s","5m"])" + "\n" +
           R"(NewAlarm { self_id: "s", time_spec: "5m", message_file: Some(")" + shown + R"("), message: [] })" + "\n",
       ""});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Modes, KivProgramJson, testing::ValuesIn(json_cases()));

TEST(KivProgramJsonModes, TheDescriptionIsTheCommittedOne) {
  const ProcessRun run = run_kiv_with({}, {"KIV_DESCRIBE=json"}, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, slurp(KIV_DESCRIPTION)) << "regenerate " KIV_DESCRIPTION " with `make docs`";
}

TEST(KivProgramJsonModes, NothingGivenShowsTheHelpAsAFailure) {
  const ProcessRun run = run_kiv_with({}, {"KIV_OUTPUT=json"}, "");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with(R"({"kind":"HelpOnMissing","message":"Carrier kiv messaging for Claude Code\n\n)"))
      << run.err;
}

#if !defined(_WIN32)

// Runs kiv with standard output, and standard error too unless
// `error_to_file`, on a pseudo-terminal `columns` wide, with `environment`;
// gives what the terminal received (out) and what the file did (err).
ProcessRun run_kiv_on_terminal(const std::vector<std::string>& words,
                               unsigned short columns,
                               std::vector<std::string> environment = {"NO_COLOR=1"},
                               bool error_to_file = false) {
  int terminal = -1;
  int side = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  if (openpty(&terminal, &side, nullptr, nullptr, &size) != 0) return {};
  const std::string err_path = testing::TempDir() + "kiv_tty_" + std::to_string(getpid()) + "_err.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, side, STDOUT_FILENO);
  if (error_to_file) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  } else {
    posix_spawn_file_actions_adddup2(&actions, side, STDERR_FILENO);
  }
  posix_spawn_file_actions_addclose(&actions, terminal);
  CStrings argv = program_words(words);
  CStrings env(std::move(environment));
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, KIV_PROGRAM, &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(side);
  ProcessRun run;
  if (spawned == 0) {
    char buffer[4096];
    for (ssize_t got = 0; (got = read(terminal, buffer, sizeof buffer)) > 0;) run.out.append(buffer, buffer + got);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  close(terminal);
  std::erase(run.out, '\r');  // the terminal's newline translation
  if (error_to_file) {
    run.err = slurp(err_path);
    unlink(err_path.c_str());
  }
  return run;
}

// Without COLUMNS, help is wrapped to the terminal's width, and to 100
// columns when there is no terminal.
TEST(KivProgramWidth, TheTerminalElseAHundredColumns) {
  const std::vector<std::string> words{"help", "list"};
  EXPECT_EQ(run_kiv_on_terminal(words, 50).out, run_kiv(words, Stdout::file, {"COLUMNS=50"}).out);
  EXPECT_NE(run_kiv(words, Stdout::file, {"COLUMNS=50"}).out, run_kiv(words, Stdout::file, {"COLUMNS=100"}).out);
  EXPECT_EQ(run_kiv(words, Stdout::file, {}).out, run_kiv(words, Stdout::file, {"COLUMNS=100"}).out);
}

bool styled(const std::string& text) { return text.find('\x1b') != std::string::npos; }

// Colour by the conventions, in their order, on a terminal and on a file.
TEST(KivProgramColour, FollowsTheEnvironmentAndTheStream) {
  struct Row {
    std::vector<std::string> environment;
    bool on_terminal;
    bool on_file;
  };
  const std::vector<Row> rows = {
      {{}, true, false},
      {{"TERM=xterm-256color"}, true, false},
      {{"TERM=dumb"}, false, false},
      {{"NO_COLOR=1"}, false, false},
      {{"NO_COLOR="}, true, false},
      {{"NO_COLOR=1", "CLICOLOR_FORCE=1"}, false, false},
      {{"CLICOLOR_FORCE=1"}, true, true},
      {{"CLICOLOR_FORCE=1", "TERM=dumb"}, true, true},
      {{"CLICOLOR_FORCE=0"}, true, false},
      {{"CLICOLOR_FORCE="}, true, false},
      {{"CLICOLOR=0"}, false, false},
      {{"CLICOLOR=0", "CLICOLOR_FORCE=1"}, true, true},
      {{"CLICOLOR=1"}, true, false},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& variable : row.environment) shown += variable + ' ';
    EXPECT_EQ(styled(run_kiv_on_terminal({"sned"}, 80, row.environment).out), row.on_terminal) << shown;
    EXPECT_EQ(styled(run_kiv({"sned"}, Stdout::file, row.environment).err), row.on_file) << shown;
    EXPECT_EQ(styled(run_kiv({"--help"}, Stdout::file, row.environment).out), row.on_file) << shown;
  }
}

// On a terminal, colour marks the whole word at fault, whatever it holds, and
// nothing the word holds reaches the terminal as a sequence it acts on.
TEST(KivProgramColour, MarksTheWholeWordAndOnlyTheStylesReachTheTerminal) {
  const ProcessRun apostrophe = run_kiv_on_terminal({"don't"}, 80, {"CLICOLOR_FORCE=1"});
  EXPECT_TRUE(
      apostrophe.out.starts_with("\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33mdon't\x1b[0m'\n"))
      << apostrophe.out;
  const ProcessRun title = run_kiv_on_terminal({"send", "t", "--bogus\x1b]0;pwned\x07"}, 80, {"CLICOLOR_FORCE=1"});
  EXPECT_NE(title.out.find("'\x1b[33m--bogus\\u{1b}]0;pwned\\u{7}\x1b[0m'"), std::string::npos) << title.out;
  for (const std::vector<std::string>& words : {std::vector<std::string>{"send", "t", "--bogus\x1b]0;pwned\x07"},
                                                std::vector<std::string>{"\x1b[31mX"},
                                                std::vector<std::string>{"poll",
                                                                         "x",
                                                                         "--timeout",
                                                                         "\x1b[2J\xc2\x9b"
                                                                         "5"}}) {
    for (const std::vector<std::string>& environment :
         {std::vector<std::string>{"NO_COLOR=1"}, std::vector<std::string>{"CLICOLOR_FORCE=1"}}) {
      const ProcessRun run = run_kiv_on_terminal(words, 80, environment);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(kiv::testing_support::first_unsafe(run.out, kiv::cmdline::Styles::ansi()), std::string::npos)
          << testing::PrintToString(run.out);
    }
  }
}

// Each stream decides for itself; a rendered command is never styled.
TEST(KivProgramColour, EachStreamDecidesAlone) {
  const ProcessRun split = run_kiv_on_terminal({"sned"}, 80, {}, true);
  EXPECT_FALSE(styled(split.err)) << split.err;
  EXPECT_TRUE(split.err.starts_with("error: unrecognized subcommand 'sned'")) << split.err;
  EXPECT_TRUE(styled(run_kiv_on_terminal({"--help"}, 80, {}, true).out));
  EXPECT_FALSE(styled(run_kiv_on_terminal({"whoami"}, 80, {}).out));
}

// KIV_COMPLETE set to the empty text is as good as unset: kiv parses its
// command line as ever.
TEST(KivProgramCompletion, AnEmptyKivCompleteCountsAsUnset) {
  for (const std::vector<std::string>& words : {std::vector<std::string>{"whoami"}, std::vector<std::string>{}}) {
    const ProcessRun unset = run_kiv(words);
    const ProcessRun empty = run_kiv(words, Stdout::file, {"COLUMNS=80", "KIV_COMPLETE="});
    EXPECT_EQ(empty.status, unset.status);
    EXPECT_EQ(empty.out, unset.out);
    EXPECT_EQ(empty.err, unset.err);
  }
}

// A value whose first byte is past ASCII is set, as any other non-empty value.
TEST(KivProgramCompletion, AValueBeginningPastAsciiIsSet) {
  const ProcessRun run = run_kiv({"whoami"}, Stdout::file, {"COLUMNS=80", "KIV_COMPLETE=\xc3\xa9"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "kiv: KIV_COMPLETE names no shell kiv completes for: '\xc3\xa9' (use bash, zsh, fish, nu or elvish)\n");
}

#endif

#if !defined(_WIN32)

// Runs kiv with `words` and `environment`, standard input from the file
// `input` (or this process's), in a child limited to `kib` KiB of address
// space (0: no limit).
ProcessRun run_kiv_in_child(const std::vector<std::string>& words,
                            const std::vector<std::string>& environment,
                            const char* input,
                            rlim_t kib) {
  const std::string stem = testing::TempDir() + "kiv_child_" + std::to_string(getpid());
  const std::string out_path = stem + "_out.txt";
  const std::string err_path = stem + "_err.txt";
  CStrings argv = program_words(words);
  CStrings env(environment);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = input == nullptr ? STDIN_FILENO : open(input, O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
        dup2(err, STDERR_FILENO) < 0) {
      _exit(127);
    }
    const rlimit limit{kib * 1024, kib * 1024};
    if (kib != 0 && setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    execve(KIV_PROGRAM, argv.data(), env.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ProcessRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = slurp(out_path);
  run.err = slurp(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  return run;
}

#endif

#if !defined(_WIN32) && !defined(KIV_SANITIZED)

// Out of memory, kiv says so in one line and fails with status 2, printing
// nothing on standard output; it never ends in std::terminate. The limit that
// makes parsing a huge list run out depends on the build, so the test walks
// down through limits until it sees that happen.
TEST(KivProgramLimits, RunningOutOfMemoryIsOneLineAndStatusTwo) {
  std::vector<std::string> words{"live", "context-save", "s"};
  for (int i = 0; i < 30000; ++i) words.push_back(std::to_string(i));
  const ProcessRun free_run = run_kiv(words);
  ASSERT_EQ(free_run.status, 0);
  bool ran_out = false;
  for (rlim_t kib = 16384; kib >= 1024 && !ran_out; kib -= 256) {
    const ProcessRun run = run_kiv_in_child(words, {}, nullptr, kib);
    if (run.status == 0) {
      EXPECT_EQ(run.out, free_run.out) << kib << " KiB";
      continue;
    }
    if (run.status == 127 || run.status == 128 + SIGSEGV) break;  // too little to start, or to grow its stack
    EXPECT_EQ(run.status, 2) << kib << " KiB: " << run.err;
    EXPECT_EQ(run.err, "kiv: out of memory\n") << kib << " KiB";
    EXPECT_EQ(run.out, "") << kib << " KiB";
    ran_out = true;
  }
  EXPECT_TRUE(ran_out) << "no limit made kiv run out of memory";
}

#endif

#if !defined(_WIN32)

// Every door of the program, each with generated hostile input: argv words
// with text or JSON output, a JSON call on standard input with either
// output, the value of each environment variable that chooses a mode,
// completion for each shell, and the MCP server's messages (a tool call with
// a hostile name and arguments, and a hostile line); now and then with colour
// forced. What reaches
// either stream holds nothing a terminal acts on: no control character but
// the newline (and the tab between a completion answer's fields), nothing
// that is not UTF-8, and no escape sequence but the styles' own.
TEST(KivProgramDoors, NothingATerminalActsOnLeavesTheProgram) {
  const kiv::cmdline::CommandDesc tree = kiv::cli::build_command_tree();
  kiv::testing_support::Hostile hostile(11);
  constexpr auto ansi = kiv::cmdline::Styles::ansi();
  for (int n = 0; n < 320; ++n) {
    std::vector<std::string> words;
    const kiv::cmdline::CommandDesc* command = &tree;
    while (command->has_subcommands() && hostile.below(3) != 0) {
      command = &command->subcommands[hostile.below(command->subcommands.size())];
      words.emplace_back(command->name);
    }
    for (std::size_t k = 1 + hostile.below(3); k > 0; --k) words.push_back(hostile.word());
    std::vector<std::string> environment;
    std::string input;
    bool fields = false;
    bool json = false;
    switch (n % 8) {
      case 0: environment.emplace_back("KIV_OUTPUT=json"); break;
      case 1:
        environment.emplace_back("KIV_INPUT=json");
        if (n % 4 == 1) environment.emplace_back("KIV_OUTPUT=json");
        input = hostile.call(tree);
        words.clear();
        break;
      case 2: environment.push_back(std::string(n % 4 == 0 ? "KIV_OUTPUT=" : "KIV_INPUT=") + hostile.word()); break;
      case 3: environment.push_back("KIV_DESCRIBE=" + hostile.word()); break;
      case 4:
        environment.push_back(std::string("KIV_COMPLETE=") + (n % 4 == 0 ? "bash" : n % 4 == 1 ? "fish" : "zsh"));
        fields = true;
        break;
      case 5: environment.push_back("KIV_COMPLETE=" + hostile.word()); break;
      case 6: {
        environment.emplace_back("KIV_MCP=stdio");
        words.clear();
        constexpr auto replace = nlohmann::json::error_handler_t::replace;
        const nlohmann::json call = {
            {"jsonrpc", "2.0"},
            {"id", n},
            {"method", "tools/call"},
            {"params", {{"name", hostile.word()}, {"arguments", {{hostile.word(), hostile.word()}}}}}};
        nlohmann::json named = call;
        named["params"]["name"] = "send";
        input = R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})"
                "\n" +
                call.dump(-1, ' ', false, replace) + '\n' + named.dump(-1, ' ', false, replace) + '\n' +
                hostile.word() + '\n';
        json = true;
        break;
      }
      default: environment.push_back("KIV_MCP=" + hostile.word()); break;
    }
    const bool styled = n % 5 == 0;
    if (styled) environment.emplace_back("CLICOLOR_FORCE=1");
    const ProcessRun run = run_kiv_with(words, environment, input);
    std::string what;
    for (const std::string& e : environment) kiv::cmdline::detail::text::append_quoted(what += ' ', e);
    for (const std::string& w : words) kiv::cmdline::detail::text::append_quoted(what += ' ', w);
    if (!input.empty()) kiv::cmdline::detail::text::append_quoted(what += " <<< ", input);
    json = json || std::find(environment.begin(), environment.end(), "KIV_OUTPUT=json") != environment.end();
    for (const std::string* stream : {&run.out, &run.err}) {
      const std::size_t at =
          kiv::testing_support::first_unsafe(*stream, styled ? ansi : kiv::cmdline::Styles{}, fields);
      ASSERT_EQ(at, std::string::npos) << what << "\nat " << at << " of " << testing::PrintToString(*stream);
      // The way out only escapes as text: JSON must come to it safe, or it
      // would not be JSON after. Each line is a JSON document.
      for (std::size_t start = 0; json && start < stream->size();) {
        const std::size_t end = stream->find('\n', start);
        ASSERT_NE(end, std::string::npos) << what << "\n" << *stream;
        EXPECT_TRUE(nlohmann::json::accept(stream->substr(start, end - start))) << what << "\n" << *stream;
        start = end + 1;
      }
    }
  }
}

// Standard input is read up to its bound and no further: an input that never
// ends is refused in one line with status 2, as text or as JSON, within a
// small address space; just under the bound, it is read as a whole.
TEST(KivProgramLimits, StandardInputIsReadUpToItsBound) {
  const std::string bounded =
      "kiv: standard input holds more than 4 MiB (4194304 bytes), the most KIV_INPUT=json reads\n";
#if defined(KIV_SANITIZED)
  const rlim_t kib = 0;
#else
  const rlim_t kib = rlim_t{64} * 1024;
#endif
  const ProcessRun text = run_kiv_in_child({}, {"KIV_INPUT=json"}, "/dev/zero", kib);
  EXPECT_EQ(text.status, 2);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, bounded);
  const ProcessRun json = run_kiv_in_child({}, {"KIV_INPUT=json", "KIV_OUTPUT=json"}, "/dev/zero", kib);
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.err.find("{\"kind\":\"OtherFailure\",\"message\":\"standard input holds more than 4 MiB"), 0U)
      << json.err;
  EXPECT_NE(json.err.find("\"pointer\":\"\""), std::string::npos) << json.err;
  EXPECT_EQ(std::count(json.err.begin(), json.err.end(), '\n'), 1) << json.err;

  // A call padded with blanks to exactly the bound is read whole and taken.
  const std::string call = R"({"command":["whoami"]})";
  std::string padded = call + std::string(kiv::app::max_input - call.size(), ' ');
  const ProcessRun taken = run_kiv_with({}, {"KIV_INPUT=json"}, padded);
  EXPECT_EQ(taken.status, 0) << taken.err;
  EXPECT_EQ(taken.out, "[\"kiv\",\"whoami\"]\nWhoami\n");
  padded += ' ';
  const ProcessRun refused = run_kiv_with({}, {"KIV_INPUT=json"}, padded);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, bounded);
}

#endif

#if defined(_WIN32)

// The C runtime's own split of raw command lines, as every console program
// gets it: the words after `kiv live amend-signoff p` end in a list that the
// rendering shows word for word.
TEST(KivProgramWindows, CommandLinesSplitAsTheRuntimeSplitsThem) {
  struct Row {
    std::wstring tail;
    std::string words;  // as rendered
  };
  const std::vector<Row> rows = {
      {L"a b", R"(["a", "b"])"},
      {L"a\tb", R"(["a", "b"])"},
      {L"\"a b\"", R"(["a b"])"},
      {L"a\\b", R"(["a\\b"])"},
      {L"a\\\\\"b c\"", R"(["a\\b c"])"},
      {L"a\\\"b", R"(["a\"b"])"},
      {L"a\\\\\\\"b", R"(["a\\\"b"])"},
      {L"\"a\"\"b\" c", R"(["a\"b", "c"])"},
      {L"\"x\"\" --reply-to y", R"(["x\" --reply-to y"])"},
      {L"\"\" x", R"(["", "x"])"},
      {L"a\"\"b", R"(["ab"])"},
      {L"a\"b\"c", R"(["abc"])"},
      {L"\"a b", R"(["a b"])"},
  };
  for (const Row& row : rows) {
    const ProcessRun run = run_raw(L"kiv live amend-signoff p " + row.tail);
    EXPECT_EQ(run.out, "Live { command: AmendSignoff { self_id: \"p\", message: " + row.words + " } }\n")
        << testing::PrintToString(row.words) << run.err;
    EXPECT_EQ(run.status, 0);
  }
}

// Known by its file name without .exe, however it was started; the version
// line always says kiv.
TEST(KivProgramWindows, TheProgramNameDropsTheExtension) {
  const std::wstring full_path = widen(KIV_PROGRAM);
  const std::vector<std::pair<std::wstring, std::string>> rows = {
      {L"kiv", "kiv"}, {L"kiv.exe", "kiv"}, {L"KIV.EXE", "KIV"}, {quote_word(full_path), "kiv"}};
  for (const auto& [program, shown] : rows) {
    EXPECT_EQ(run_raw(program + L" -V").out, "kiv 1.10.15\n");
    EXPECT_EQ(run_raw(program + L" sned").err,
              "error: unrecognized subcommand 'sned'\n\n  tip: a similar subcommand exists: 'send'\n\nUsage: " + shown +
                  " <COMMAND>\n\nFor more information, try '--help'.\n");
  }
}

TEST(KivProgramWindows, AnUnpairedSurrogateIsNamedAsSuch) {
  const ProcessRun run = run_raw(std::wstring(L"kiv send a") + wchar_t(0xD800) + L"b");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "error: an unpaired UTF-16 surrogate was detected in the value of '<TARGET>'\n\nUsage: kiv send "
            "[OPTIONS] <TARGET> [FROM]\n\nFor more information, try 'kiv send --help'.\n");
}

#endif

}  // namespace
