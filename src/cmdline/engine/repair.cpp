#include "cmdline/engine/repair.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "cmdline/engine/suggest.hpp"
#include "kiv/cmdline/detail/text/escape.hpp"
#include "kiv/cmdline/matcher.hpp"

namespace kiv::cmdline {
namespace {

using Line = std::vector<std::string>;
using Path = std::vector<std::string_view>;  // command names below the root, down to the command itself

// How many paths a tip names at most.
constexpr std::size_t max_proposals = 3;

// Whether `line` matches the tree, or asks for a help or version text.
bool parses(const CommandDesc& root, const Line& line, MatchResult& scratch) {
  const std::vector<std::string_view> words(line.begin(), line.end());
  const std::optional<ParseError> error = match_without_repair(root, words, scratch);
  return !error || error->kind == ParseErrorKind::HelpRequested || error->kind == ParseErrorKind::VersionRequested;
}

// Every command below `command` that help shows, in the tree's order, parents first.
void visible_commands(const CommandDesc& command, Path& path, std::vector<Path>& out) {
  for (const CommandDesc& sub : command.subcommands) {
    if (sub.hidden) continue;
    path.push_back(sub.name);
    out.push_back(path);
    visible_commands(sub, path, out);
    path.pop_back();
  }
}

// The indexes of the words that selected the commands below the root on
// the way to the word at `end`, by the matcher's own steps: the words after
// which the command reached changes. None when they do not select `names`.
std::optional<std::vector<std::size_t>> selecting_words(const CommandDesc& root,
                                                        std::span<const std::string_view> argv,
                                                        std::span<const std::string> names,
                                                        std::size_t end) {
  std::vector<std::size_t> out;
  const CommandDesc* command = &root;
  for (std::size_t i = 1; i < end; ++i) {
    const std::optional<Reached> reached = reach(root, argv.first(i + 1));
    if (!reached) return std::nullopt;
    if (reached->command == command) continue;
    command = reached->command;
    out.push_back(i);
  }
  if (out.size() != names.size() || command != find_command(root, names)) return std::nullopt;
  return out;
}

// How many names the command the word stood under (`from`) and the parent
// of `to` share from the root.
std::size_t shared_names(std::span<const std::string> from, const Path& to) {
  std::size_t shared = 0;
  while (shared < from.size() && shared + 1 < to.size() && from[shared] == to[shared]) ++shared;
  return shared;
}

// `argv` with the word at `at`, given under the command `from`, moved to the
// command `to`: the words that selected the commands of `from` below what
// the two share are left out, and the names of `to` below it go in place of
// the word.
Line moved(std::span<const std::string_view> argv,
           std::size_t at,
           std::span<const std::size_t> selecting,
           std::span<const std::string> from,
           const Path& to) {
  const std::size_t shared = shared_names(from, to);
  const std::span<const std::size_t> left_out = selecting.subspan(shared);
  Line line;
  line.reserve(argv.size() + to.size());
  for (std::size_t i = 0; i < at; ++i) {
    if (std::find(left_out.begin(), left_out.end(), i) == left_out.end()) line.emplace_back(argv[i]);
  }
  line.insert(line.end(), to.begin() + static_cast<std::ptrdiff_t>(shared), to.end());
  line.insert(line.end(), argv.begin() + static_cast<std::ptrdiff_t>(at) + 1, argv.end());
  return line;
}

// `argv` with the word at `at` replaced by `suggestion`; an option keeps the
// value attached to it.
Line replaced(const CommandDesc& command,
              std::span<const std::string_view> argv,
              std::size_t at,
              std::string_view suggestion) {
  Line line(argv.begin(), argv.end());
  std::string word(suggestion);
  if (argv[at].starts_with("--") && argv[at] != "--") {
    if (const auto attached = read_option_word(command, argv[at]).attached) (word += '=') += *attached;
  }
  line[at] = std::move(word);
  return line;
}

// "kiv live start"
std::string shown_path(std::string_view program, std::span<const std::string_view> path) {
  std::string out(program);
  for (const std::string_view name : path) (out += ' ') += name;
  return out;
}

struct Proposal {
  Path path;                 // the command proposed
  std::size_t distance = 0;  // edits from the word given to its name
  std::size_t moves = 0;     // command words left out and put in
  Line line{};               // the vector with the proposal applied, when it parses
};

// Subcommands of other commands than the one the word at `at` stood under,
// whose name is the word or, failing that, nearly is. A near name where the
// word stood (`near_here`, the matcher's suggestion) comes before near names
// elsewhere, unless its line does not parse and one of theirs does. Fills
// the tip, the suggestion and the corrected vector; false when no command
// elsewhere is proposed.
bool propose_elsewhere(const CommandDesc& root,
                       std::span<const std::string_view> argv,
                       std::size_t at,
                       ParseError& error,
                       bool near_here_parses,
                       MatchResult& scratch) {
  const std::string_view word = argv[at];
  std::vector<Path> commands;
  Path path;
  visible_commands(root, path, commands);
  const std::span<const std::string> from = error.command;
  const auto elsewhere = [&](const Path& p) {
    return p.size() != from.size() + 1 || !std::equal(from.begin(), from.end(), p.begin());
  };
  std::vector<Proposal> proposals;
  for (Path& p : commands) {
    if (elsewhere(p) && p.back() == word) proposals.push_back({.path = std::move(p)});
  }
  const bool exact = !proposals.empty();
  if (!exact) {
    if (near_here_parses) return false;
    for (Path& p : commands) {
      const std::string_view name = p.back();
      // The commands on the way to the word were given as they are: not misspelt.
      const bool on_the_way = p.size() <= from.size() && std::equal(p.begin(), p.end(), from.begin());
      if (!elsewhere(p) || on_the_way || !closest(word, std::span(&name, 1))) continue;
      proposals.push_back({.path = std::move(p), .distance = edit_distance(word, name)});
    }
    if (proposals.empty()) return false;
  }

  const auto selecting = selecting_words(root, argv, from, at);
  for (Proposal& proposal : proposals) {
    const std::size_t shared = shared_names(from, proposal.path);
    proposal.moves = (from.size() - shared) + (proposal.path.size() - 1 - shared);
    if (!selecting) continue;
    Line line = moved(argv, at, *selecting, from, proposal.path);
    if (parses(root, line, scratch)) proposal.line = std::move(line);
  }
  // Nearest first: a line that parses, fewer edits, fewer command words
  // moved, the deeper command; then the tree's order.
  std::stable_sort(proposals.begin(), proposals.end(), [](const Proposal& a, const Proposal& b) {
    if (a.line.empty() != b.line.empty()) return !a.line.empty();
    if (a.distance != b.distance) return a.distance < b.distance;
    if (a.moves != b.moves) return a.moves < b.moves;
    return a.path.size() > b.path.size();
  });
  if (!exact && !error.suggestion.empty() && proposals.front().line.empty()) return false;
  if (proposals.size() > max_proposals) proposals.resize(max_proposals);

  std::string program;
  detail::text::append_readable(program, program_name(root, argv));
  std::string paths;
  for (const Proposal& proposal : proposals) {
    if (!paths.empty()) paths += ", ";
    ((paths += '\'') += shown_path(program, proposal.path)) += '\'';
  }
  const Path& first = proposals.front().path;
  if (!exact) {
    error.tip = (proposals.size() == 1 ? "a similar subcommand exists: " : "similar subcommands exist: ") + paths;
  } else if (proposals.size() > 1) {
    error.tip = '\'' + std::string(word) + "' is a subcommand of several commands: " + paths;
  } else if (first.size() == 1) {
    error.tip = '\'' + std::string(word) + "' is a top-level subcommand: " + paths;
  } else {
    error.tip = '\'' + std::string(word) + "' is a subcommand of '" +
                shown_path(program, std::span(first).first(first.size() - 1)) + "': " + paths;
  }
  error.suggestion = shown_path(program, first);
  error.corrected = std::move(proposals.front().line);
  return true;
}

}  // namespace

void repair(const CommandDesc& root, std::span<const std::string_view> argv, ParseError& error) {
  if (!error.word || *error.word == 0 || *error.word >= argv.size()) return;
  const std::size_t at = *error.word;
  const CommandDesc* here = find_command(root, error.command);
  if (here == nullptr) return;
  MatchResult scratch;
  Line line;
  if (error.kind == ParseErrorKind::MissingValue && !error.suggestion.empty() && at + 1 < argv.size()) {
    // The option's word and the value read as an option, as one word.
    line.assign(argv.begin(), argv.end());
    line[at] = error.suggestion;
    line.erase(line.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    if (!parses(root, line, scratch)) line.clear();
  } else if (!error.suggestion.empty()) {
    line = replaced(*here, argv, at, error.suggestion);
    if (!parses(root, line, scratch)) line.clear();
  }
  if (error.kind == ParseErrorKind::UnknownSubcommand && here->has_subcommands() &&
      propose_elsewhere(root, argv, at, error, !line.empty(), scratch)) {
    return;
  }
  error.corrected = std::move(line);
}

}  // namespace kiv::cmdline
