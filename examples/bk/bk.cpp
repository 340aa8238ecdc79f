// bk: a backup tool's command line, built on kiv::cmdline from its
// declarations alone: root options and a global one, lists of paths that
// stop at options, a command that passes the rest of its line on, a required
// option, chosen names, aliases and conflicts, and a value printed as data. It parses its command line and
// prints what it understood, except `config get`, which prints a stored value
// byte for byte; help, completion (BK_COMPLETE), documents (BK_DOCS), the JSON
// modes and the MCP tools (BK_MCP=stdio) come from the engine.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "kiv/cmdline/field.hpp"
#include "kiv/cmdline/field_macros.hpp"
#include "kiv/cmdline/json.hpp"
#include "kiv/cmdline/mcp.hpp"
#include "kiv/cmdline/typed.hpp"
#include "kiv/cmdline/validate.hpp"

namespace bk {

namespace cmdline = kiv::cmdline;

struct Init {
  std::filesystem::path dir{};
  bool encrypt = false;

  static constexpr auto grammar =
      cmdline::grammar({.name = "init", .help = "Create a repository"},
                       KIV_CLI_FIELD(Init, dir).help("Where the repository goes"),
                       KIV_CLI_FIELD(Init, encrypt).option().help("Encrypt what is stored"));
};

namespace snapshot {
struct Create {
  std::optional<std::string> tag{};
  bool dry_run = false;
  std::vector<std::filesystem::path> paths{};

  static constexpr auto grammar = cmdline::grammar(
      {.name = "create", .help = "Store a snapshot of paths", .aliases = {"new", "take", "make"}},
      KIV_CLI_FIELD(Create, tag).short_name('t').help("Label the snapshot"),
      KIV_CLI_FIELD(Create, dry_run).option().short_name('n').help("Say what would be stored, store nothing"),
      KIV_CLI_FIELD(Create, paths).value_name("PATH").help("What to store"));
};
struct List {
  static constexpr auto grammar = cmdline::grammar({.name = "list", .help = "List the snapshots", .aliases = {"ls"}});
};
struct Forget {
  std::string id{};
  static constexpr auto grammar =
      cmdline::grammar({.name = "forget", .help = "Forget a snapshot", .aliases = {"rm", "remove", "delete"}},
                       KIV_CLI_FIELD(Forget, id).help("The snapshot"));
};
}  // namespace snapshot

struct SnapshotCommands : std::variant<snapshot::Create, snapshot::List, snapshot::Forget> {
  using variant_type = std::variant<snapshot::Create, snapshot::List, snapshot::Forget>;
};

struct Snapshot {
  SnapshotCommands command;
  static constexpr auto grammar =
      cmdline::grammar({.name = "snapshot", .help = "Work with snapshots", .subcommand_required = true},
                       KIV_CLI_SUBCOMMANDS(Snapshot, command));
};

struct Restore {
  std::filesystem::path target{};
  bool overwrite = false;
  bool skip_existing = false;
  bool keep_newer = false;
  bool interactive = false;
  std::string id{};

  static constexpr auto grammar =
      cmdline::grammar({.name = "restore", .help = "Restore a snapshot"},
                       KIV_CLI_FIELD(Restore, target).short_name('t').value_name("DIR").help("Where to restore to"),
                       KIV_CLI_FIELD(Restore, overwrite)
                           .option()
                           .conflicts_with("skip_existing")
                           .conflicts_with("keep_newer")
                           .conflicts_with("interactive")
                           .help("Replace files that are in the way"),
                       KIV_CLI_FIELD(Restore, skip_existing).option().help("Leave files that are in the way"),
                       KIV_CLI_FIELD(Restore, keep_newer).option().help("Leave files newer than the snapshot's"),
                       KIV_CLI_FIELD(Restore, interactive).option().short_name('i').help("Ask before replacing a file"),
                       KIV_CLI_FIELD(Restore, id).help("The snapshot"));
};

namespace config {
struct Get {
  std::filesystem::path file{};
  std::string key{};
  static constexpr auto grammar =
      cmdline::grammar({.name = "get", .help = "Print a stored setting"},
                       KIV_CLI_FIELD(Get, file).option().value_name("FILE").default_value("bk.conf").help(
                           "The settings, a line of KEY=VALUE each"),
                       KIV_CLI_FIELD(Get, key).help("The setting"));
};
}  // namespace config

struct ConfigCommands : std::variant<config::Get> {
  using variant_type = std::variant<config::Get>;
};

struct Config {
  ConfigCommands command;
  static constexpr auto grammar =
      cmdline::grammar({.name = "config", .help = "Read the settings", .subcommand_required = true},
                       KIV_CLI_SUBCOMMANDS(Config, command));
};

struct Exec {
  std::optional<std::filesystem::path> mount{};
  std::vector<std::string> command{};
  static constexpr auto grammar = cmdline::grammar(
      {.name = "exec", .help = "Run a command with the repository mounted"},
      KIV_CLI_FIELD(Exec, mount).long_name("mount-at").value_name("DIR").help("Where to mount it"),
      KIV_CLI_FIELD(Exec, command).value_name("COMMAND").takes_rest().help("The command and its arguments"));
};

struct Check {
  bool read_data = false;
  std::uint32_t jobs = 0;
  static constexpr auto grammar = cmdline::grammar(
      {.name = "check", .help = "Check the repository"},
      KIV_CLI_FIELD(Check, read_data).long_name("read-all-data").help("Read every stored byte back"),
      KIV_CLI_FIELD(Check, jobs).short_name('j').value_name("N").default_value("1").help("How many at once"));
};

struct Prune {
  std::optional<std::uint64_t> keep_last{};
  bool dry_run = false;
  static constexpr auto grammar =
      cmdline::grammar({.name = "prune", .help = "Forget old snapshots"},
                       KIV_CLI_FIELD(Prune, keep_last).value_name("N").help("Keep the newest N"),
                       KIV_CLI_FIELD(Prune, dry_run).short_name('n').help("Say what would go"));
};

struct Commands : std::variant<Init, Snapshot, Restore, Config, Exec, Check, Prune> {
  using variant_type = std::variant<Init, Snapshot, Restore, Config, Exec, Check, Prune>;
};

// The root: its options (one of them global), then the command given.
struct Bk {
  std::optional<std::filesystem::path> repo{};
  bool quiet = false;
  Commands command;
  static constexpr auto grammar = cmdline::grammar(
      {.name = "bk", .help = "Back up files into snapshots", .arg_required_else_help = true, .version = "0.1.0"},
      KIV_CLI_FIELD(Bk, repo).global().short_name('r').value_name("DIR").help("The repository"),
      KIV_CLI_FIELD(Bk, quiet).short_name('q').help("Print nothing but what was asked for"),
      KIV_CLI_SUBCOMMANDS(Bk, command));
};

constexpr const cmdline::CommandDesc& root = cmdline::root_of<Bk>;

// The value of `key` in a file of KEY=VALUE lines, as stored: any bytes.
std::optional<std::string> setting(const std::filesystem::path& file, const std::string& key) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key + '=')) return line.substr(key.size() + 1);
  }
  return std::nullopt;
}

}  // namespace bk

#include "kiv/cmdline/field_macros_end.hpp"

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  namespace cmdline = kiv::cmdline;
  static const cmdline::Program program = [] {
    cmdline::Program out = cmdline::json_program<bk::Bk>(bk::root);
    // `config get` prints the setting itself: data, written as it is stored.
    out.run =
        [parsed = out.run](
            std::span<const std::string_view> argv, std::size_t width, cmdline::Colour colour, cmdline::Output output) {
          const cmdline::Result<bk::Bk> command = cmdline::parse<bk::Bk>(bk::root, argv);
          const auto* config = command ? std::get_if<bk::Config>(&command->command) : nullptr;
          if (config == nullptr || output != cmdline::Output::text) return parsed(argv, width, colour, output);
          const auto& get = std::get<bk::config::Get>(config->command);
          const std::optional<std::string> value = bk::setting(get.file, get.key);
          if (!value) return cmdline::Outcome{.status = 1, .out = {}, .err = "bk: no setting '" + get.key + "'\n"};
          return cmdline::Outcome{
              .status = 0, .out = *value + '\n', .err = {}, .styled = {}, .fields = false, .data = true};
        };
    return out;
  }();
  static const cmdline::mcp::Server tools{.root = &bk::root};
  return cmdline::run_program(program, tools, argc, argv);
}
