// bk's grammar: the command line of a backup tool, declared for
// kiv::cmdline. Global options (one read from the environment, one counted),
// enumerated values, numbers of several widths with their ranges, a signed
// option that takes a negative number, a floating-point one, a check of its
// own, options given once per value, hidden options and aliases, lists of one
// or more, a required option, conflicts, an option that needs another, a
// group of which one is required, and examples in a command's help.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kiv/cmdline.hpp"

namespace bk {

namespace cmdline = kiv::cmdline;

// Each enumerator needs a row in enum_names below: the table is where the action finds the name it
// hands to the repository.
enum class Compression { zstd, lz4, none };
// The unnamed parameter only selects the overload by type, so each enum of bk can have a function
// of this same name, found through the enum's namespace.
constexpr auto enum_names(Compression) {
  return cmdline::enum_table<Compression>(
      {{Compression::zstd, "zstd"}, {Compression::lz4, "lz4"}, {Compression::none, "none"}});
}

// The names in the table, not the enumerators, reach the repository's settings, and they can
// differ: chunk_size is "chunk-size".
enum class Key { compression, chunk_size, exclude };
constexpr auto enum_names(Key) {
  return cmdline::enum_table<Key>(
      {{Key::compression, "compression"}, {Key::chunk_size, "chunk-size"}, {Key::exclude, "exclude"}});
}

// A tag names snapshots in lists of tags: it is not empty and holds no comma.
inline std::string tag_check(std::string_view tag) {
  // The result is the message of the refusal, and an empty one accepts the tag: "weekly" gives an
  // empty string, "a,b" gives "a tag holds no comma".
  if (tag.empty()) return "a tag is not empty";
  if (tag.find(',') != std::string_view::npos) return "a tag holds no comma";
  return {};
}

// The member initializers are not the command line's defaults, which default_value sets during a
// parse. An Init built by hand has chunk_size 0, outside the declared range, where a parsed one
// has 1024; code that fills such a struct itself must set these fields.
struct Init {
  Compression compression = Compression::zstd;
  // Counted in KiB: the range 64 to 65536 runs from 64 KiB to 64 MiB, and the default of 1024 is 1
  // MiB.
  std::uint32_t chunk_size = 0;

  static constexpr auto grammar = cmdline::grammar({.name = "init",
                                                    .help = "Create a repository",
                                                    .read_only = cmdline::Hint::no,
                                                    .destructive = cmdline::Hint::no,
                                                    .idempotent = cmdline::Hint::no,
                                                    .open_world = cmdline::Hint::no},
                                                   KIV_CMDLINE_FIELD(Init, compression)
                                                       .option()
                                                       .value_name("ALGO")
                                                       .default_value(Compression::zstd)
                                                       .help("How chunks are compressed"),
                                                   KIV_CMDLINE_FIELD(Init, chunk_size)
                                                       .option()
                                                       .value_name("KIB")
                                                       .range(64, 65536)
                                                       .default_value(1024)
                                                       .help("The size of a chunk, in KiB"));
};

namespace snapshot {
// The words `-t a --nice -5 p q` give tag {"a"}, nice -5, paths {"p", "q"} and, from its default,
// level 3. tag and exclude take one value each time they are given, while paths collects the
// positional words and needs at least one.
struct Create {
  std::vector<std::string> tag{};
  std::vector<std::string> exclude{};
  std::uint8_t level = 0;
  // Signed, to hold the range -20 to 19; the word after --nice is read as its value even when it
  // starts with a dash, as in `--nice -5`.
  std::int8_t nice = 0;
  // Empty when not given, which the action passes on as it is. The lower bound of 0.001 MiB is
  // about 1049 bytes, so zero and negative rates are refused; infinity as the upper bound sets no
  // finite ceiling.
  std::optional<double> bandwidth{};
  // Signing needs a key, so sign without key is refused at the parse. The rule is declared on sign
  // alone: a key given without sign breaks nothing. needs() names the field as it is written in
  // this struct, so renaming key means changing that string too.
  bool sign = false;
  std::optional<std::filesystem::path> key{};
  // Turns the answer of the action into a list of entries in place of a snapshot.
  bool dry_run = false;
  // Hidden from the help, yet still accepted on the command line.
  bool debug_dump = false;
  std::vector<std::filesystem::path> paths{};

  // A field marked with option() or short_name() is given by name; paths has neither and is read
  // by position. The hints describe the command to tools and must be kept in step with what its
  // action does.
  static constexpr auto grammar = cmdline::grammar(
      {.name = "create",
       .help = "Create a snapshot of paths",
       .examples = "bk snapshot create ~/documents --tag weekly\n"
                   "bk snapshot create -n --exclude '*.tmp' ~/src ~/notes\n"
                   "bk --repo /mnt/backup snapshot create --nice 10 --bandwidth 2.5 /etc",
       .read_only = cmdline::Hint::no,
       .destructive = cmdline::Hint::no,
       .idempotent = cmdline::Hint::no,
       .open_world = cmdline::Hint::no},
      KIV_CMDLINE_FIELD(Create, tag).short_name('t').validate(tag_check, "tag-v1").help("Label the snapshot"),
      KIV_CMDLINE_FIELD(Create, exclude)
          .short_name('e')
          .value_name("GLOB")
          .alias("ignore")
          .help("Leave out what matches"),
      KIV_CMDLINE_FIELD(Create, level)
          .short_name('l')
          .value_name("N")
          .range(0, 9)
          .default_value(3)
          .help("How hard to compress"),
      KIV_CMDLINE_FIELD(Create, nice)
          .option()
          .value_name("N")
          .range(-20, 19)
          .default_value(0)
          .help("The scheduling priority to run at"),
      KIV_CMDLINE_FIELD(Create, bandwidth)
          .option()
          .value_name("MIB_S")
          .between(0.001, std::numeric_limits<double>::infinity())  // 1 KiB a second at least
          .help("The most to write each second, in MiB"),
      KIV_CMDLINE_FIELD(Create, sign).option().needs("key").help("Sign the snapshot"),
      KIV_CMDLINE_FIELD(Create, key).option().value_name("PATH").help("The key to sign with"),
      KIV_CMDLINE_FIELD(Create, dry_run).short_name('n').help("Say what would be stored, store nothing"),
      KIV_CMDLINE_FIELD(Create, debug_dump).option().hidden().help("Dump the chunker's state"),
      KIV_CMDLINE_FIELD(Create, paths).value_name("PATH").required().help("What to store"));
};

struct List {
  // Empty means that no limit was asked for. Zero cannot be used to say so, since the range starts
  // at 1; its top, 1000, fits easily in 16 bits.
  std::optional<std::uint16_t> limit{};
  std::vector<std::string> tag{};

  static constexpr auto grammar =
      cmdline::grammar({.name = "list",
                        .help = "List the snapshots, newest first",
                        .aliases = {"ls"},
                        .read_only = cmdline::Hint::yes,
                        .idempotent = cmdline::Hint::yes,
                        .open_world = cmdline::Hint::no},
                       KIV_CMDLINE_FIELD(List, limit).option().value_name("N").range(1, 1000).help("Show at most N"),
                       KIV_CMDLINE_FIELD(List, tag).short_name('t').help("Show those with this tag"));
};

struct Rm {
  bool force = false;
  // Required, so `bk snapshot rm` without an ID is refused before the action runs.
  std::vector<std::string> ids{};

  static constexpr auto grammar =
      cmdline::grammar({.name = "rm",
                        .help = "Remove snapshots",
                        .aliases = {"remove", "delete"},
                        .read_only = cmdline::Hint::no,
                        .destructive = cmdline::Hint::yes,
                        .idempotent = cmdline::Hint::no,
                        .open_world = cmdline::Hint::no},
                       KIV_CMDLINE_FIELD(Rm, force).short_name('f').help("Remove without asking"),
                       KIV_CMDLINE_FIELD(Rm, ids).value_name("ID").required().help("The snapshots"));
};
}  // namespace snapshot

// A struct over the variant, with variant_type naming the base for the cast that Run makes before
// std::visit. The two lists of types must stay identical. A default-constructed one holds the
// first alternative, Create, as any std::variant does.
struct SnapshotCommands : std::variant<snapshot::Create, snapshot::List, snapshot::Rm> {
  using variant_type = std::variant<snapshot::Create, snapshot::List, snapshot::Rm>;
};

// subcommand_required matters here: without it, a bare `bk snapshot` could leave the variant on
// its default alternative, Create, as if that had been asked for.
struct Snapshot {
  SnapshotCommands command;
  static constexpr auto grammar =
      cmdline::grammar({.name = "snapshot", .help = "Create, list and remove snapshots", .subcommand_required = true},
                       KIV_CMDLINE_SUBCOMMANDS(Snapshot, command));
};

struct Restore {
  // Neither optional nor given a default, so the option must be present on the command line; the
  // same goes for id, which is read by position.
  std::filesystem::path target{};
  // overwrite and skip_existing exclude each other, so a parse lets three cases through to the
  // repository: replace, keep, or neither flag set. The conflict is declared once, on overwrite,
  // and names the other field as it is spelled here.
  bool overwrite = false;
  bool skip_existing = false;
  bool dry_run = false;
  std::string id{};

  static constexpr auto grammar = cmdline::grammar(
      {.name = "restore",
       .help = "Restore a snapshot into a folder",
       .read_only = cmdline::Hint::no,
       .destructive = cmdline::Hint::yes,
       .idempotent = cmdline::Hint::yes,
       .open_world = cmdline::Hint::no},
      KIV_CMDLINE_FIELD(Restore, target).option().value_name("DIR").help("Where to restore to"),
      KIV_CMDLINE_FIELD(Restore, overwrite).option().conflicts_with("skip_existing").help("Replace files in the way"),
      KIV_CMDLINE_FIELD(Restore, skip_existing).option().help("Keep files in the way"),
      KIV_CMDLINE_FIELD(Restore, dry_run).short_name('n').help("Say what would be restored, restore nothing"),
      KIV_CMDLINE_FIELD(Restore, id).help("The snapshot"));
};

// The three counts are optional so that a rule not given differs from any count. The group asks
// for at least one of them, so a bare `bk prune`, which would name nothing to keep, is refused;
// two or three may be given together.
struct Prune {
  // at_least(1) refuses a count of 0, which would keep nothing under that rule.
  std::optional<std::uint32_t> keep_last{};
  std::optional<std::uint32_t> keep_daily{};
  std::optional<std::uint32_t> keep_weekly{};
  bool dry_run = false;

  // The string "keep" ties the three options to the group declared last; a new retention rule
  // joins it with the same in_group name.
  static constexpr auto grammar = cmdline::grammar(
      {.name = "prune",
       .help = "Remove old snapshots",
       .read_only = cmdline::Hint::no,
       .destructive = cmdline::Hint::yes,
       .idempotent = cmdline::Hint::yes,
       .open_world = cmdline::Hint::no},
      KIV_CMDLINE_FIELD(Prune, keep_last)
          .option()
          .value_name("N")
          .at_least(1)
          .in_group("keep")
          .help("Keep the newest N"),
      KIV_CMDLINE_FIELD(Prune, keep_daily)
          .option()
          .value_name("N")
          .at_least(1)
          .in_group("keep")
          .help("Keep the newest of each of the last N days"),
      KIV_CMDLINE_FIELD(Prune, keep_weekly)
          .option()
          .value_name("N")
          .at_least(1)
          .in_group("keep")
          .help("Keep the newest of each of the last N weeks"),
      KIV_CMDLINE_FIELD(Prune, dry_run).short_name('n').help("Say what would be removed, remove nothing"),
      cmdline::group("keep").at_least_one());
};

namespace config {
struct Get {
  // Key{} is compression, the first enumerator, but the positional is mandatory, so after a parse
  // the field holds what was typed.
  Key key{};
  static constexpr auto grammar = cmdline::grammar({.name = "get",
                                                    .help = "Print a setting",
                                                    .read_only = cmdline::Hint::yes,
                                                    .idempotent = cmdline::Hint::yes,
                                                    .open_world = cmdline::Hint::no},
                                                   KIV_CMDLINE_FIELD(Get, key).help("The setting"));
};
// Marked idempotent since setting the same value twice leaves the same setting.
struct Set {
  Key key{};
  // Text for every key: the grammar does not check it against the key chosen, and the action hands
  // it on unchanged.
  std::string value{};
  static constexpr auto grammar = cmdline::grammar({.name = "set",
                                                    .help = "Change a setting",
                                                    .read_only = cmdline::Hint::no,
                                                    .destructive = cmdline::Hint::no,
                                                    .idempotent = cmdline::Hint::yes,
                                                    .open_world = cmdline::Hint::no},
                                                   KIV_CMDLINE_FIELD(Set, key).help("The setting"),
                                                   KIV_CMDLINE_FIELD(Set, value).help("Its new value"));
};
// Has no fields; its type alone tells the action what to do. It is a different type from
// snapshot::List, which lets Run have an overload for each.
struct List {
  static constexpr auto grammar = cmdline::grammar({.name = "list",
                                                    .help = "Print every setting",
                                                    .read_only = cmdline::Hint::yes,
                                                    .idempotent = cmdline::Hint::yes,
                                                    .open_world = cmdline::Hint::no});
};
}  // namespace config

// Built like SnapshotCommands, with the same need to keep both lists of types identical; its
// default alternative is Get.
struct ConfigCommands : std::variant<config::Get, config::Set, config::List> {
  using variant_type = std::variant<config::Get, config::Set, config::List>;
};

struct Config {
  ConfigCommands command;
  static constexpr auto grammar =
      cmdline::grammar({.name = "config", .help = "Read and change the settings", .subcommand_required = true},
                       KIV_CMDLINE_SUBCOMMANDS(Config, command));
};

// The variants nest: `bk snapshot list` is a Commands holding a Snapshot, whose own command holds
// a snapshot::List. A new top-level command needs its struct in both lists here and an overload in
// Run.
struct Commands : std::variant<Init, Snapshot, Restore, Prune, Config> {
  using variant_type = std::variant<Init, Snapshot, Restore, Prune, Config>;
};

// The root: its global options, then the command given.
struct Bk {
  // Empty in a Bk built by hand; a parse with neither the option nor BK_REPO gives ".", the
  // current folder.
  std::filesystem::path repo{};
  // The number of times the flag is given: `-vv` makes it 2. Any use of it conflicts with quiet.
  std::uint8_t verbose = 0;
  bool quiet = false;
  Commands command;
  // Global options reach the subcommands as well: a tool call of snapshot_list gives repo among
  // its own arguments.
  static constexpr auto grammar = cmdline::grammar(
      {.name = "bk", .help = "Back up files into snapshots", .subcommand_required = true, .version = "0.1.0"},
      KIV_CMDLINE_FIELD(Bk, repo).global().short_name('r').value_name("PATH").env("BK_REPO").default_value(".").help(
          "The repository"),
      KIV_CMDLINE_FIELD(Bk, verbose).global().short_name('v').counted().help("Say more; given twice, more still"),
      KIV_CMDLINE_FIELD(Bk, quiet).global().short_name('q').conflicts_with("verbose").help("Print nothing but results"),
      KIV_CMDLINE_SUBCOMMANDS(Bk, command));
};

// A reference to the description the engine builds from Bk's grammar, not a copy; the program's
// main and the action tables are made from this one tree.
inline constexpr const cmdline::CommandDesc& root = cmdline::root_of<Bk>;

}  // namespace bk
