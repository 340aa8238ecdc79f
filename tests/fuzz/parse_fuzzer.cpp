// Fuzz target: the input is a command line, its words separated by NUL bytes
// ("kiv" is put in front). Every outcome must be deterministic, a success must
// render on one line and come back equal through its canonical command line,
// and a failure must display. Whatever the program prints leaves the terminal
// alone: no control character but the newline, and styled, no sequence but the
// styles' own; so too as JSON, with the first word as the program name, and
// the completion's refusal of an unknown shell.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/app.hpp"
#include "kiv/cli/command_line.hpp"
#include "kiv/cli/parse.hpp"
#include "kiv/cli/render_command.hpp"
#include "terminal_safety.hpp"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> argv{"kiv"};
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\0', start);
    argv.push_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (size == 0) argv.pop_back();  // no words at all

  const kiv::cli::ParseResult first = kiv::cli::parse_command_line(argv);
  require(first == kiv::cli::parse_command_line(argv));
  if (first) {
    const kiv::cli::Commands& command = *first.value().command;
    require(kiv::cli::render_command(command).find('\n') == std::string::npos);
    const std::vector<std::string> words = kiv::cli::to_command_line(command);
    const std::vector<std::string_view> again(words.begin(), words.end());
    const kiv::cli::ParseResult reparsed = kiv::cli::parse_command_line(again);
    require(reparsed && reparsed.value().command == first.value().command);
  } else {
    require(!kiv::cmdline::display_string(first.error()).empty());
    require(!kiv::cmdline::debug_string(first.error()).empty());
  }
  const kiv::app::Outcome outcome = kiv::app::run(argv, 60);
  require(outcome.status == (first ? 0 : outcome.status));
  constexpr auto npos = std::string_view::npos;
  using kiv::testing_support::first_unsafe;
  require(first_unsafe(outcome.out) == npos && first_unsafe(outcome.err) == npos);
  constexpr auto ansi = kiv::cmdline::Styles::ansi();
  const kiv::app::Outcome styled = kiv::app::run(argv, 60, {.out = true, .err = true});
  require(first_unsafe(styled.out, ansi) == npos && first_unsafe(styled.err, ansi) == npos);
  require(kiv::testing_support::without_styles(styled.out + styled.err, ansi) == outcome.out + outcome.err);
  // As JSON too; and in every mode, the way out has nothing left to change.
  const kiv::app::Outcome json = kiv::app::run(argv, 60, {}, kiv::app::Output::json);
  require(first_unsafe(json.out) == npos && first_unsafe(json.err) == npos);
  for (const kiv::app::Outcome* each : {&outcome, &styled, &json}) {
    require(kiv::app::write_safe(*each).out == each->out && kiv::app::write_safe(*each).err == each->err);
  }
  if (argv.size() > 1) {
    // The first word as the program name, which help, usage lines and
    // messages show; and as the shell that completion is asked for.
    const kiv::app::Outcome named = kiv::app::run(std::span(argv).subspan(1), 60);
    require(first_unsafe(named.out) == npos && first_unsafe(named.err) == npos);
    require(first_unsafe(kiv::app::complete(argv[1], {}).err) == npos);
  }
  return 0;
}
