// A program whose grammar changes by GATE_CHANGE_<change> since its baseline.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kiv/cmdline_json.hpp"

namespace gate {

namespace cmdline = kiv::cmdline;

#if defined(GATE_CHANGE_help)
constexpr std::string_view level_help = "How hard to try, from 1 to 9";
#else
constexpr std::string_view level_help = "How hard to try";
#endif
#if defined(GATE_CHANGE_range)
constexpr std::int64_t most = 5;
#else
constexpr std::int64_t most = 9;
#endif
#if defined(GATE_CHANGE_validator)
constexpr std::string_view label_check_name = "label-v2";  // a stricter check
#else
constexpr std::string_view label_check_name = "label-v1";
#endif
#if defined(GATE_CHANGE_alias)
constexpr cmdline::Aliases aliases{};
#else
constexpr cmdline::Aliases aliases{"go"};
#endif

inline std::string label_check(std::string_view label) { return label.empty() ? "a label is not empty" : ""; }

struct Run {
  std::uint8_t level = 1;
  std::optional<std::string> label{};
  static constexpr auto grammar =
      cmdline::grammar({.name = "run", .help = "Run", .aliases = aliases},
                       KIV_CMDLINE_FIELD(Run, level).option().range(1, most).default_value(1).help(level_help),
                       KIV_CMDLINE_FIELD(Run, label).option().validate(label_check, label_check_name));
};

struct Commands : std::variant<Run> {
  using variant_type = std::variant<Run>;
};

constexpr cmdline::CommandDesc root{.name = "gate",
                                    .help = "A program with a gate",
                                    .version = "1.0.0",
                                    .subcommands = cmdline::subcommands_of<Commands>};

}  // namespace gate

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  static const kiv::cmdline::Program program = kiv::cmdline::json_program<gate::Commands>(gate::root);
  static const kiv::cmdline::mcp::Server tools{.root = &gate::root};
  return kiv::cmdline::run_program(program, tools, argc, argv);
}
