// notes: a small note keeper's command line, built on kiv::cmdline from its
// declarations alone. It parses its command line and prints what it
// understood; it gets help, failures with tips and repairs, completion in
// five shells (NOTES_COMPLETE), its documents (NOTES_DOCS) and its JSON modes
// (NOTES_OUTPUT=json, NOTES_DESCRIBE=json, NOTES_INPUT=json) and its commands
// as tools for agents (NOTES_MCP=stdio) from the engine.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kiv/cmdline_json.hpp"

namespace notes {

namespace cmdline = kiv::cmdline;

struct Add {
  std::optional<std::string> tag{};
  bool pin = false;
  std::vector<std::string> text{};

  static constexpr auto grammar =
      cmdline::grammar({.name = "add", .variant = "Add", .help = "Add a note"},
                       KIV_CMDLINE_FIELD(Add, tag).option().short_name('t').help("File the note under a tag"),
                       KIV_CMDLINE_FIELD(Add, pin).option().help("Keep the note at the top of the list"),
                       KIV_CMDLINE_FIELD(Add, text).help("The note's words"));
};

struct List {
  std::uint32_t limit = 0;
  bool all = false;

  static constexpr auto grammar = cmdline::grammar(
      {.name = "list", .variant = "List", .help = "List the newest notes", .aliases = {"ls"}},
      KIV_CMDLINE_FIELD(List, limit).option().short_name('n').default_value(20).help("How many notes to list"),
      KIV_CMDLINE_FIELD(List, all).option().conflicts_with("limit").help("List every note"));
};

struct Export {
  std::optional<std::filesystem::path> file{};
  std::string format{};

  static constexpr auto grammar =
      cmdline::grammar({.name = "export", .variant = "Export", .help = "Write the notes to a file"},
                       KIV_CMDLINE_FIELD(Export, file).help("Where to write them (standard output when none)"),
                       KIV_CMDLINE_FIELD(Export, format).option().default_value("markdown").help("markdown or json"));
};

namespace store {
struct Init {
  static constexpr auto grammar = cmdline::grammar({.name = "init", .variant = "Init", .help = "Create the store"});
};
struct Check {
  bool repair = false;
  static constexpr auto grammar =
      cmdline::grammar({.name = "check", .variant = "Check", .help = "Check the store"},
                       KIV_CMDLINE_FIELD(Check, repair).option().help("Mend what the check finds"));
};
}  // namespace store

struct StoreCommands : std::variant<store::Init, store::Check> {
  using variant_type = std::variant<store::Init, store::Check>;
};

struct Store {
  StoreCommands command;
  static constexpr auto grammar = cmdline::grammar(
      {.name = "store", .variant = "Store", .help = "Look after the note store", .subcommand_required = true},
      KIV_CMDLINE_SUBCOMMANDS(Store, command));
};

struct Commands : std::variant<Add, List, Export, Store> {
  using variant_type = std::variant<Add, List, Export, Store>;
};

constexpr cmdline::CommandDesc root{
    .name = "notes",
    .help = "Keep short notes",
    .version = "0.1.0",
    .arg_required_else_help = true,
    .subcommands = cmdline::subcommands_of<Commands>,
};
static_assert(cmdline::validate(root).empty(), "notes' grammar breaks a rule of the engine");

}  // namespace notes

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  static const kiv::cmdline::Program program = kiv::cmdline::json_program<notes::Commands>(notes::root);
  static const kiv::cmdline::mcp::Server tools{.root = &notes::root};
  return kiv::cmdline::run_program(program, tools, argc, argv);
}
