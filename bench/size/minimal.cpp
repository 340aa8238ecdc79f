// The smallest program on the engine, one command with one option, built
// with one set of doors each (KIV_SIZE_DOORS): what a program pays for them.
//   1  parsing alone: parse<V>, the value or the failure's message
//   2  and help, failures with tips and completion (the program layer)
//   3  and the documents (<NAME>_DOCS: manual pages, the Markdown reference)
//   4  and JSON and MCP (json_program and its tools)
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "kiv/cmdline/field.hpp"
#include "kiv/cmdline/typed.hpp"
#if KIV_SIZE_DOORS >= 4
#include "kiv/cmdline/json.hpp"
#include "kiv/cmdline/mcp.hpp"
#endif

namespace minimal {

struct Greet {
  std::uint32_t times = 1;
  static constexpr auto grammar =
      kiv::cmdline::grammar({.name = "greet", .help = "Say hello", .version = "1.0.0"},
                            KIV_CMDLINE_FIELD(Greet, times).option().default_value(1).help("How often"));
};
constexpr const kiv::cmdline::CommandDesc& root = kiv::cmdline::root_of<Greet>;

}  // namespace minimal

int main(int argc, char** argv) {
#if KIV_SIZE_DOORS == 1
  const std::vector<std::string_view> words(argv, argv + argc);
  const auto greet = kiv::cmdline::parse<minimal::Greet>(minimal::root, words);
  if (!greet) {
    std::fputs(greet.error().message.c_str(), stderr);
    return 2;
  }
  for (std::uint32_t i = 0; i < greet->times; ++i) std::puts("hello");
  return 0;
#elif KIV_SIZE_DOORS <= 3
  namespace cmdline = kiv::cmdline;
  static const cmdline::Program program = [] {
    cmdline::Program out = cmdline::typed_program<minimal::Greet>(minimal::root);
    if (KIV_SIZE_DOORS < 3) out.docs = {};
    return out;
  }();
  return cmdline::run_program(program, argc, argv);
#else
  static const kiv::cmdline::Program program = kiv::cmdline::json_program<minimal::Greet>(minimal::root);
  static const kiv::cmdline::mcp::Server tools{.root = &minimal::root};
  return kiv::cmdline::run_program(program, tools, argc, argv);
#endif
}
