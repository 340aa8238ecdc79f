// tq's grammar: the command line of a task-queue client, declared for
// kiv::cmdline. Values of its own and the engine's vocabulary for them: a
// time of day of tq's own type, durations, KEY=VALUE pairs in a list and in a
// map, an option that may stand alone (--color, --color=never) with its
// negation (--no-color), a value that may begin with '-', a default computed
// on the machine that runs it, names completed from a file at run time, a
// list given only after "--", and groups of which one at most, or exactly
// one, is given.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kiv/cmdline.hpp"

namespace tq {

enum class Format { table, json, yaml };
constexpr auto enum_names(Format) {
  return kiv::cmdline::enum_table<Format>({{Format::table, "table"}, {Format::json, "json"}, {Format::yaml, "yaml"}});
}

// `auto` is a keyword: the enumerator is automatic, its name "auto".
enum class When { automatic, always, never };
constexpr auto enum_names(When) {
  return kiv::cmdline::enum_table<When>({{When::automatic, "auto"}, {When::always, "always"}, {When::never, "never"}});
}

// A time of day, 00:00 to 23:59: a value of tq's own type.
struct TimeOfDay {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

}  // namespace tq

// What the engine needs to know of a TimeOfDay: its words (parse and pattern
// take exactly the same ones), its canonical word, and how it is shown.
template <>
struct kiv::cmdline::value_traits<tq::TimeOfDay> {
  static constexpr std::string_view name = "tq.time";
  static constexpr std::string_view value_name = "TIME";
  static constexpr std::string_view expected = "a time of day, HH:MM from 00:00 to 23:59";
  static constexpr std::string_view pattern = "^(?:[01][0-9]|2[0-3]):[0-5][0-9]$";
  static constexpr std::array<std::string_view, 2> examples{"09:30", "23:59"};
  static constexpr std::optional<tq::TimeOfDay> parse(std::string_view word) {
    const auto digit = [&](std::size_t at) { return word[at] >= '0' && word[at] <= '9' ? word[at] - '0' : -1; };
    if (word.size() != 5 || word[2] != ':') return std::nullopt;
    const int h1 = digit(0), h2 = digit(1), m1 = digit(3), m2 = digit(4);
    if (h1 < 0 || h2 < 0 || m1 < 0 || m2 < 0 || h1 * 10 + h2 > 23 || m1 > 5) return std::nullopt;
    return tq::TimeOfDay{static_cast<std::uint8_t>(h1 * 10 + h2), static_cast<std::uint8_t>(m1 * 10 + m2)};
  }
  static std::string word(const tq::TimeOfDay& time) {
    return {static_cast<char>('0' + time.hour / 10),
            static_cast<char>('0' + time.hour % 10),
            ':',
            static_cast<char>('0' + time.minute / 10),
            static_cast<char>('0' + time.minute % 10)};
  }
};

namespace tq {

namespace cmdline = kiv::cmdline;
using namespace std::chrono_literals;

// The number of CPUs of the machine that runs tq (one where it cannot tell).
std::uint32_t cpus();

// The queues named in the file TQ_QUEUES (one name a line) that begin as
// `typed` does and are not given on the line already.
std::vector<cmdline::Candidate> queue_names(std::string_view typed, std::span<const std::string_view> line);

struct Submit {
  std::string queue{};
  std::vector<std::string> args{};
  std::int32_t priority = 0;
  std::vector<std::uint64_t> after{};
  std::optional<TimeOfDay> at{};
  std::optional<std::chrono::milliseconds> in{};
  std::uint32_t retries = 3;
  std::map<std::string, std::string> env{};
  std::optional<std::filesystem::path> from_file{};
  bool stdin_ = false;                   // `stdin` is a macro of the C library
  std::optional<std::string> inline_{};  // `inline` is a keyword
  static constexpr auto grammar = cmdline::grammar(
      {.name = "submit", .help = "Submit a job to a queue", .examples = "tq submit builds --stdin -- make -j4"},
      KIV_CMDLINE_FIELD(Submit, queue).help("The queue"),
      KIV_CMDLINE_FIELD(Submit, args).after_separator().help("The job's words, after '--'"),
      KIV_CMDLINE_FIELD(Submit, priority)
          .option()
          .value_name("N")
          .range(-100, 100)
          .default_value(0)
          .help("Run before jobs of lower priority"),
      KIV_CMDLINE_FIELD(Submit, after).option().value_name("ID").help("Run after this job"),
      KIV_CMDLINE_FIELD(Submit, at).option().in_group("when").help("Run at this time of day"),
      KIV_CMDLINE_FIELD(Submit, in).option().in_group("when").help("Run this long from now"),
      KIV_CMDLINE_FIELD(Submit, retries)
          .option()
          .value_name("N")
          .default_value(3)
          .help("Run again this often on failure"),
      KIV_CMDLINE_FIELD(Submit, env).option().help("Set a variable for the job"),
      KIV_CMDLINE_FIELD(Submit, from_file)
          .option()
          .value_name("PATH")
          .in_group("source")
          .help("Read the job from a file"),
      // A member whose name cannot be the argument's: the id given, the member after it.
      cmdline::field<"stdin">(&Submit::stdin_).option().in_group("source").help("Read the job from standard input"),
      cmdline::field<"inline">(&Submit::inline_)
          .option()
          .value_name("TEXT")
          .in_group("source")
          .help("The job's text itself"),
      cmdline::group("when").at_most_one(),
      cmdline::group("source").exactly_one());
};

namespace queue {
struct List {
  static constexpr auto grammar = cmdline::grammar({.name = "list", .help = "List the queues", .aliases = {"ls"}});
};
struct Create {
  std::string name{};
  std::uint32_t max_workers = 0;
  static constexpr auto grammar = cmdline::grammar({.name = "create", .help = "Create a queue"},
                                                   KIV_CMDLINE_FIELD(Create, name).help("The queue's name"),
                                                   KIV_CMDLINE_FIELD(Create, max_workers)
                                                       .option()
                                                       .value_name("N")
                                                       .at_least(1)
                                                       .required()
                                                       .help("How many workers may take its jobs at once"));
};
struct Pause {
  std::vector<std::string> names{};
  static constexpr auto grammar = cmdline::grammar(
      {.name = "pause", .help = "Stop handing out the queues' jobs"},
      KIV_CMDLINE_FIELD(Pause, names).value_name("NAME").required().complete_with(queue_names).help("The queues"));
};
struct Resume {
  std::vector<std::string> names{};
  static constexpr auto grammar = cmdline::grammar(
      {.name = "resume", .help = "Hand out the queues' jobs again"},
      KIV_CMDLINE_FIELD(Resume, names).value_name("NAME").required().complete_with(queue_names).help("The queues"));
};
struct Commands : std::variant<List, Create, Pause, Resume> {
  using variant_type = std::variant<List, Create, Pause, Resume>;
};
}  // namespace queue

struct Queue {
  queue::Commands command;
  static constexpr auto grammar =
      cmdline::grammar({.name = "queue", .help = "Create, pause and resume queues", .subcommand_required = true},
                       KIV_CMDLINE_SUBCOMMANDS(Queue, command));
};

namespace worker {
struct Start {
  std::uint32_t concurrency = 0;
  static constexpr auto grammar = cmdline::grammar({.name = "start", .help = "Start a worker"},
                                                   KIV_CMDLINE_FIELD(Start, concurrency)
                                                       .option()
                                                       .value_name("N")
                                                       .default_from<&cpus>("the number of CPUs")
                                                       .help("How many jobs to run at once"));
};
struct Stop {
  std::uint64_t id = 0;
  bool graceful = false;
  bool kill = false;
  static constexpr auto grammar =
      cmdline::grammar({.name = "stop", .help = "Stop a worker"},
                       KIV_CMDLINE_FIELD(Stop, id).help("The worker"),
                       KIV_CMDLINE_FIELD(Stop, graceful).option().help("Let its jobs finish first"),
                       KIV_CMDLINE_FIELD(Stop, kill).option().conflicts_with("graceful").help("Stop its jobs at once"));
};
struct Commands : std::variant<Start, Stop> {
  using variant_type = std::variant<Start, Stop>;
};
}  // namespace worker

struct Worker {
  worker::Commands command;
  static constexpr auto grammar =
      cmdline::grammar({.name = "worker", .help = "Start and stop workers", .subcommand_required = true},
                       KIV_CMDLINE_SUBCOMMANDS(Worker, command));
};

namespace job {
struct Show {
  std::uint64_t id = 0;
  static constexpr auto grammar =
      cmdline::grammar({.name = "show", .help = "Show a job"}, KIV_CMDLINE_FIELD(Show, id).help("The job"));
};
struct Cancel {
  std::vector<std::uint64_t> ids{};
  std::optional<std::string> reason{};
  static constexpr auto grammar = cmdline::grammar(
      {.name = "cancel", .help = "Cancel jobs"},
      KIV_CMDLINE_FIELD(Cancel, ids).value_name("ID").required().help("The jobs"),
      KIV_CMDLINE_FIELD(Cancel, reason).option().value_name("TEXT").allow_hyphen_values().help("Why, for the log"));
};
struct Logs {
  std::uint64_t id = 0;
  bool follow = false;
  std::optional<std::uint32_t> lines{};
  static constexpr auto grammar =
      cmdline::grammar({.name = "logs", .help = "Print a job's log"},
                       KIV_CMDLINE_FIELD(Logs, id).help("The job"),
                       KIV_CMDLINE_FIELD(Logs, follow).short_name('f').help("Keep printing what it logs"),
                       KIV_CMDLINE_FIELD(Logs, lines).short_name('n').value_name("N").help("Print its last N lines"));
};
struct Commands : std::variant<Show, Cancel, Logs> {
  using variant_type = std::variant<Show, Cancel, Logs>;
};
}  // namespace job

struct Job {
  job::Commands command;
  static constexpr auto grammar =
      cmdline::grammar({.name = "job", .help = "Show, cancel and follow jobs", .subcommand_required = true},
                       KIV_CMDLINE_SUBCOMMANDS(Job, command));
};

struct Commands : std::variant<Submit, Queue, Worker, Job> {
  using variant_type = std::variant<Submit, Queue, Worker, Job>;
};

// The root: its global options, taken before or after any command, then the
// command given.
struct Tq {
  std::optional<std::filesystem::path> config{};
  Format output = Format::table;
  When color = When::automatic;
  std::uint8_t verbose = 0;
  bool quiet = false;
  std::chrono::milliseconds timeout = 30s;
  std::vector<std::pair<std::string, std::string>> header{};
  Commands command;
  static constexpr auto grammar = cmdline::grammar(
      {.name = "tq", .help = "Submit and follow jobs on a task queue", .subcommand_required = true, .version = "2.3.0"},
      KIV_CMDLINE_FIELD(Tq, config)
          .global()
          .short_name('c')
          .value_name("FILE")
          .env("TQ_CONFIG")
          .help("The settings file"),
      KIV_CMDLINE_FIELD(Tq, output)
          .global()
          .short_name('o')
          .value_name("FORMAT")
          .default_value(Format::table)
          .help("How to print results"),
      KIV_CMDLINE_FIELD(Tq, color)
          .global()
          .value_name("WHEN")
          .default_value(When::automatic)
          .bare_value(When::always)
          .negation("no-color", When::never)
          .help("When to colour what it prints"),
      KIV_CMDLINE_FIELD(Tq, verbose).global().short_name('v').counted().help("Say more; given twice, more still"),
      KIV_CMDLINE_FIELD(Tq, quiet).global().short_name('q').conflicts_with("verbose").help("Print nothing but results"),
      KIV_CMDLINE_FIELD(Tq, timeout).global().default_value(30s).help("How long to wait for the server"),
      KIV_CMDLINE_FIELD(Tq, header).global().short_name('H').help("Send a header to the server"),
      KIV_CMDLINE_SUBCOMMANDS(Tq, command));
};

inline constexpr const cmdline::CommandDesc& root = cmdline::root_of<Tq>;

}  // namespace tq
