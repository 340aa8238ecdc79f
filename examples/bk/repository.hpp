// bk's repository: where snapshots are kept, and the work of each command.
//
// A repository is a folder:
//
//   REPO/bk.conf                  the settings, KEY=VALUE lines; its first line,
//                                 "# bk repository 1", marks the folder as a
//                                 repository (replaced whole: written beside, renamed)
//   REPO/lock                     the lock file (see below)
//   REPO/snapshots/ID/manifest    what the snapshot holds (format below)
//   REPO/snapshots/ID/data/...    its files, folders and links, each at its name
//   REPO/tmp/...                  snapshots being built
//   REPO/trash/...                snapshots being removed
//
// A backup holds all its owner could read: on POSIX the repository's folders
// are made 0700 and its files 0600, whatever the modes of what they store.
//
// A snapshot is built in tmp/, its manifest written and flushed to disk last,
// then its folder renamed into snapshots/: on one file system the rename is
// atomic, so a snapshot is there whole or not at all, whenever the process is
// killed. A removal renames the folder into trash/ before deleting it. What a
// killed run leaves in tmp/ and trash/ is never listed and is deleted by the
// next writing operation (a link in place of either is refused, not followed).
//
// Names are stored by the absolute path of what was given, less its root: a
// snapshot of /home/ann/notes (or of notes, run in /home/ann) holds
// home/ann/notes/..., and restores into TARGET/home/ann/notes/.... On Windows
// the drive is left out (C:\x and D:\x are both x).
//
// The manifest is a text file of lines "KEY VALUE...", fields separated by one
// space, in which every name, link target and tag is written with each byte
// outside '!'..'~', and '%', as %XX (two upper-case hex digits): names of any
// bytes (POSIX: anything but '/' and NUL) come back byte for byte.
//
//   bk snapshot 1
//   id 20240301T101500Z-0000       UTC time of the snapshot, then a counter
//   time 1709288100                seconds since the epoch, UTC
//   tag weekly                     once per tag
//   path /home/ann/notes           once per path given, as given
//   d home/ann/notes               a folder (the folders above a path given too)
//   f 12 cbf29ce484222325 0644 home/ann/notes/a.txt
//                                  a file: size, FNV-1a 64 of its bytes, permission bits
//   l ../a.txt home/ann/notes/b    a symbolic link: its target, its name
//   files 2                        files and links
//   bytes 12                       the files' sizes added up
//   end
//
// Each name's folder is named before it, as a folder ("d"); no name is given
// twice. A file's permission bits (octal, 0777 at most) were not kept before:
// "f SIZE HASH NAME" is read too, and restores with 0600.
//
// Symbolic links are stored as links, never followed, on POSIX; on Windows
// they are left out. Other kinds of file (devices, pipes, sockets) are left
// out. A file's permission bits are kept (on Windows, the owner's only) and
// restored on POSIX; times are not kept, nor the modes of folders: a restore
// makes folders 0700. The compression and chunk size are recorded in
// bk.conf, not applied: data is stored as it is.
//
// Locking: every writing operation (init, create, remove, prune, config_set)
// holds an exclusive lock on REPO/lock (flock on POSIX, LockFileEx on
// Windows); restore and verify hold a shared one, so that no snapshot they
// read is removed under them. A second operation waits up to lock_wait() for
// the lock, then fails with Failure{"Locked"}. list, config_get and
// config_list take no lock: snapshots and bk.conf only ever appear and
// disappear by renames, so what they read is always whole.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bk::repository {

// What an operation refuses, with a kind of its own: "NotARepository",
// "NotEmpty", "NoSuchSnapshot", "InTheWay", "Locked", "BadSetting",
// "Cancelled", "Io" (a damaged snapshot too).
struct Failure : std::runtime_error {
  Failure(std::string kind, const std::string& message);
  std::string kind;
};

// How long work reports and is stopped.
class Progress {
 public:
  virtual ~Progress() = default;
  virtual void step(std::uint64_t done, std::uint64_t total, std::string_view what) = 0;
  // Checked between files; when true, the operation undoes what it began and
  // throws Failure{"Cancelled"}.
  [[nodiscard]] virtual bool cancelled() const = 0;
};

// A Progress that reports nothing and is never cancelled.
class Quiet final : public Progress {
 public:
  void step(std::uint64_t, std::uint64_t, std::string_view) override {}
  [[nodiscard]] bool cancelled() const override { return false; }
};

struct Snapshot {
  std::string id;
  std::int64_t time = 0;  // seconds since the epoch, UTC
  std::vector<std::string> tags;
  std::uint64_t files = 0, bytes = 0;
  std::vector<std::filesystem::path> paths;  // as given
};

// How long an operation waits for another's lock before it fails (5 s unless set).
std::chrono::milliseconds lock_wait();
void set_lock_wait(std::chrono::milliseconds wait);

// Creates a repository in REPO, creating the folder when missing; refuses a
// folder that holds anything (NotEmpty) and settings out of range (BadSetting).
void init(const std::filesystem::path& repo, std::string_view compression, std::uint32_t chunk_kib);

struct Created {
  Snapshot snapshot;
  std::vector<std::filesystem::path> entries;  // what is (or would be) stored, as found from the paths given
};

// The time of a snapshot: by default, the system clock's.
using Clock = std::function<std::int64_t()>;

// Stores PATHS in a new snapshot, leaving out each file or folder whose name
// matches one of EXCLUDES or of the repository's `exclude` setting (globs: *
// ? [abc] [a-z] [!a]). The repository itself is never stored, nor a path
// reached through a link stored before it (refused, Io). A dry run
// stores nothing and leaves the repository as it was. With a BANDWIDTH (MiB
// a second, above 0) it writes no faster than that, waiting between files,
// and is cancelled while it waits too.
Created create(const std::filesystem::path& repo,
               const std::vector<std::filesystem::path>& paths,
               const std::vector<std::string>& tags,
               const std::vector<std::string>& excludes,
               bool dry_run,
               Progress& progress,
               const Clock& clock = {},
               std::optional<double> bandwidth = std::nullopt);

// The snapshots, newest first: those with any of TAGS (all when empty), at most LIMIT.
std::vector<Snapshot> list(const std::filesystem::path& repo,
                           const std::vector<std::string>& tags,
                           std::optional<std::size_t> limit);

// Removes the snapshots IDS and returns them; an unknown id refuses them all
// (NoSuchSnapshot) and removes nothing.
std::vector<Snapshot> remove(const std::filesystem::path& repo, const std::vector<std::string>& ids);

struct Restored {
  std::vector<std::filesystem::path> written, kept;
};

// Restores snapshot ID into TARGET (created when missing). A repository is
// outside input: it may come from another machine or an attacker. A snapshot
// that bk would not have made (a name with "..", empty or absolute, a name
// given twice, a name under a link or a file, wrong counts) or that is not
// stored as its manifest says is refused (Io, "damaged") before anything is
// written. Then everything in the way is checked: a file or link where one is
// restored is refused (InTheWay, naming the first) unless OVERWRITE (it is
// replaced: written beside, then renamed over it) or SKIP_EXISTING (it is
// kept, and listed as kept). A folder is never replaced, nor replaces a file:
// that is refused unless SKIP_EXISTING, which keeps it (and, for a file where
// a folder would be, keeps out all the folder holds). A dry run writes
// nothing. Nothing outside TARGET is created, replaced or followed: each
// folder below it is reached without following a link (POSIX: opened from the
// one above, O_NOFOLLOW), so that a link found there, or put there while bk
// restores, is in the way (InTheWay). Each file is written beside its place
// under a name ".bk-restore-" 16 hex digits ".tmp", given its stored mode,
// then renamed there, so that no half-written file ever bears its name nor is
// readable by more than it was; what a killed restore left under such names
// is deleted by the next one into that target. A cancelled restore deletes
// what it created (files it replaced stay replaced).
Restored restore(const std::filesystem::path& repo,
                 const std::string& id,
                 const std::filesystem::path& target,
                 bool overwrite,
                 bool skip_existing,
                 bool dry_run,
                 Progress& progress);

// Removes the snapshots that no policy keeps and returns them (a dry run
// removes nothing and returns what it would remove), newest first. keep_last
// N keeps the N newest; keep_daily N the newest of each of the last N days
// (UTC) that have snapshots; keep_weekly N likewise by ISO week (Monday to
// Sunday, UTC). A snapshot any policy keeps stays. Without any policy, it
// refuses (BadSetting) rather than remove everything.
std::vector<Snapshot> prune(const std::filesystem::path& repo,
                            std::optional<std::uint32_t> keep_last,
                            std::optional<std::uint32_t> keep_daily,
                            std::optional<std::uint32_t> keep_weekly,
                            bool dry_run);

// The settings: compression (zstd, lz4, none), chunk-size (KiB, 64 to 65536)
// and exclude (globs separated by commas, applied by create besides its own).
std::string config_get(const std::filesystem::path& repo, std::string_view key);
void config_set(const std::filesystem::path& repo, std::string_view key, std::string_view value);
std::vector<std::pair<std::string, std::string>> config_list(const std::filesystem::path& repo);

// The problems found in the repository, each a line of text; empty when it is
// whole: every snapshot's manifest complete, one bk would have made (see
// restore), and every file, folder and link it names there with the size
// and bytes it records, and nothing more in the snapshot's folder.
std::vector<std::string> verify(const std::filesystem::path& repo);

// Whether NAME matches GLOB: * any bytes, ? one byte, [abc] [a-z] [!a] one of
// (or none of) a set. Byte by byte: a name of any bytes.
bool glob_match(std::string_view glob, std::string_view name);

}  // namespace bk::repository
