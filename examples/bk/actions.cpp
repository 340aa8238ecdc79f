/*
 * Turns a parsed Bk command into calls on the repository and packs what comes back twice: as text
 * to print and as a structured value. act visits the root's variant with a Run; Snapshot and
 * Config are visited again with the same Run, so one set of overloads serves both levels. Create
 * and Restore also pass a Steps, which links the repository to the action's context for progress
 * and cancellation. The handlers catch nothing: exceptions travel up to act, which turns two kinds
 * of them into an ActionFailure.
 */
#include "actions.hpp"

#include <ctime>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kiv/cmdline/detail/path_bytes.hpp"
#include "kiv/cmdline/json.hpp"
#include "repository.hpp"

namespace bk {

namespace {

namespace cmdline = kiv::cmdline;
using cmdline::Value;

// The repository's progress and cancellation, from the action's context.
class Steps final : public repository::Progress {
 public:
  explicit Steps(cmdline::ActionContext& context) : context_(context) {}
  void step(std::uint64_t done, std::uint64_t total, std::string_view what) override {
    context_.progress(done, total, what);
  }
  // Asks the context anew on each call, so a cancellation that comes in the middle of an operation
  // is seen at the next question.
  [[nodiscard]] bool cancelled() const override { return context_.cancelled(); }

 private:
  // Borrowed: a Steps must not outlive its context, so each handler makes one on its stack for a
  // single repository call.
  cmdline::ActionContext& context_;
};

// A path as bk prints it: its bytes (on Windows, as WTF-8), made safe on the way out.
std::string shown(const std::filesystem::path& path) { return cmdline::detail::path_to_bytes(path); }

// Keeps the order of the paths; no paths give an empty array, not an absent member.
Value paths_value(const std::vector<std::filesystem::path>& paths) {
  Value::Array out;
  out.reserve(paths.size());
  for (const std::filesystem::path& path : paths) out.push_back(cmdline::path_value(path));
  return out;
}

// Seconds since the Unix epoch as ISO 8601 in UTC: 1700000000 gives 2023-11-14T22:13:20Z.
std::string utc(std::int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm parts{};
#if defined(_WIN32)
  // The two functions take their arguments in opposite orders; both fill the caller's struct, not
  // a shared static one.
  gmtime_s(&parts, &time);
#else
  gmtime_r(&time, &parts);
#endif
  char text[32];
  // The Z is literal text, true only because parts was broken down as UTC and not as local time.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

Value snapshot_value(const repository::Snapshot& snapshot) {
  Value::Array tags(snapshot.tags.begin(), snapshot.tags.end());
  return Value::Object{{"id", snapshot.id},
                       {"time", utc(snapshot.time)},
                       {"tags", std::move(tags)},
                       {"files", snapshot.files},
                       {"bytes", snapshot.bytes},
                       {"paths", paths_value(snapshot.paths)}};
}

// For example "ab12  2023-11-14T22:13:20Z  3 files  #weekly"; a snapshot without tags ends after
// the file count.
std::string snapshot_line(const repository::Snapshot& snapshot) {
  std::string line = snapshot.id + "  " + utc(snapshot.time) + "  " + std::to_string(snapshot.files) + " files";
  for (const std::string& tag : snapshot.tags) line += "  #" + tag;
  return line + '\n';
}

// A line of text and an object each, under "snapshots", after `members`.
cmdline::ActionResult snapshots(const std::vector<repository::Snapshot>& found, Value::Object members = {}) {
  // With nothing found the text stays empty, but the data still has "snapshots", as an empty
  // array.
  cmdline::ActionResult out;
  Value::Array list;
  for (const repository::Snapshot& snapshot : found) {
    out.text += snapshot_line(snapshot);
    list.push_back(snapshot_value(snapshot));
  }
  members.push_back({"snapshots", std::move(list)});
  out.data = std::move(members);
  return out;
}

// The Key{} argument carries no value: its type alone picks the enum_names overload. A key missing
// from that table would come back as an empty name.
std::string_view key_name(Key key) {
  for (const auto& [value, name] : enum_names(Key{})) {
    if (value == key) return name;
  }
  return {};
}

std::string_view compression_name(Compression compression) {
  for (const auto& [value, name] : enum_names(Compression{})) {
    if (value == compression) return name;
  }
  return {};
}

// The visitor over all three variants of commands. std::visit needs an overload here for each
// alternative, so a command added to a variant does not compile until Run handles it. It holds
// references only and lives no longer than the visit in act.
struct Run {
  const Bk& root;
  cmdline::ActionContext& context;

  cmdline::ActionOutcome operator()(const Init& init) const {
    repository::init(root.repo, compression_name(init.compression), init.chunk_size);
    return cmdline::ActionResult{"Created a repository in " + shown(root.repo) + '\n',
                                 Value::Object{{"repository", cmdline::path_value(root.repo)}}};
  }

  // The cast gives std::visit the std::variant base itself, since not every standard library
  // accepts a type derived from one.
  cmdline::ActionOutcome operator()(const Snapshot& snapshot) const {
    return std::visit(*this, static_cast<const SnapshotCommands::variant_type&>(snapshot.command));
  }

  cmdline::ActionOutcome operator()(const snapshot::Create& create) const {
    Steps steps(context);
    // The {} stands in the place where a caller may pass its own clock, as the benchmark does to
    // space its snapshots an hour apart.
    const repository::Created created = repository::create(
        root.repo, create.paths, create.tag, create.exclude, create.dry_run, steps, {}, create.bandwidth);
    cmdline::ActionResult out;
    // A dry run has entries to show but no snapshot; the "dry_run" member tells a reader which of
    // the two members to expect.
    if (create.dry_run) {
      for (const std::filesystem::path& entry : created.entries) out.text += shown(entry) + '\n';
      out.data = Value::Object{{"dry_run", true}, {"entries", paths_value(created.entries)}};
      return out;
    }
    out.text = "Created snapshot " + created.snapshot.id + " (" + std::to_string(created.snapshot.files) + " files)\n";
    out.data = Value::Object{{"dry_run", false}, {"snapshot", snapshot_value(created.snapshot)}};
    return out;
  }

  cmdline::ActionOutcome operator()(const snapshot::List& list) const {
    // Widens the number while keeping absence: no limit stays an empty optional and does not
    // become 0.
    const std::optional<std::size_t> limit =
        list.limit ? std::optional<std::size_t>(*list.limit) : std::optional<std::size_t>();
    return snapshots(repository::list(root.repo, list.tag, limit));
  }

  cmdline::ActionOutcome operator()(const snapshot::Rm& rm) const {
    return snapshots(repository::remove(root.repo, rm.ids));
  }

  cmdline::ActionOutcome operator()(const Restore& restore) const {
    Steps steps(context);
    const repository::Restored restored = repository::restore(
        root.repo, restore.id, restore.target, restore.overwrite, restore.skip_existing, restore.dry_run, steps);
    cmdline::ActionResult out;
    // The text marks kept files by a suffix, after all the written ones; the data keeps them apart
    // as two lists.
    for (const std::filesystem::path& path : restored.written) out.text += shown(path) + '\n';
    for (const std::filesystem::path& path : restored.kept) out.text += shown(path) + " (kept)\n";
    out.data = Value::Object{
        {"dry_run", restore.dry_run}, {"written", paths_value(restored.written)}, {"kept", paths_value(restored.kept)}};
    return out;
  }

  cmdline::ActionOutcome operator()(const Prune& prune) const {
    return snapshots(repository::prune(root.repo, prune.keep_last, prune.keep_daily, prune.keep_weekly, prune.dry_run),
                     Value::Object{{"dry_run", prune.dry_run}});
  }

  cmdline::ActionOutcome operator()(const Config& config) const {
    return std::visit(*this, static_cast<const ConfigCommands::variant_type&>(config.command));
  }

  cmdline::ActionOutcome operator()(const config::Get& get) const {
    const std::string value = repository::config_get(root.repo, key_name(get.key));
    return cmdline::ActionResult{value + '\n', Value::Object{{"key", key_name(get.key)}, {"value", value}}};
  }

  cmdline::ActionOutcome operator()(const config::Set& set) const {
    repository::config_set(root.repo, key_name(set.key), set.value);
    return cmdline::ActionResult{{}, Value::Object{{"key", key_name(set.key)}, {"value", set.value}}};
  }

  cmdline::ActionOutcome operator()(const config::List& /*list*/) const {
    cmdline::ActionResult out;
    Value::Object settings;
    // One key=value line per setting in the text; in the data, one member per setting inside the
    // "settings" object.
    for (const auto& [key, value] : repository::config_list(root.repo)) {
      ((out.text += key) += '=') += value;
      out.text += '\n';
      settings.push_back({key, value});
    }
    out.data = Value::Object{{"settings", std::move(settings)}};
    return out;
  }
};

}  // namespace

// The one entry for every command. Exceptions other than the two caught here pass through to the
// caller.
cmdline::ActionOutcome act(const Bk& command, cmdline::ActionContext& context) {
  try {
    return std::visit(Run{command, context}, static_cast<const Commands::variant_type&>(command.command));
  } catch (const repository::Failure& failure) {
    // A repository failure keeps its own kind, while every filesystem error is reported under the
    // single kind "Io".
    return cmdline::ActionFailure{failure.kind, failure.what()};
  } catch (const std::filesystem::filesystem_error& error) {
    return cmdline::ActionFailure{"Io", error.what()};
  }
}

}  // namespace bk
