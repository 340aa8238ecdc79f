// bk's repository: each operation's work, its refusals, and what it must
// never do (lose or change a file, show half a snapshot).
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "repository.hpp"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
namespace repo = bk::repository;

// Gives the path with '/' between its parts on both platforms, so one set of expected keys serves
// both. On POSIX the bytes come back as the system holds them, whether or not they are UTF-8.
std::string bytes_of(const fs::path& path) {
#if defined(_WIN32)
  // u8string's characters are char8_t, which do not convert to std::string, so the text is copied
  // character by character.
  const std::u8string text = path.generic_u8string();
  return {text.begin(), text.end()};
#else
  return path.generic_string();
#endif
}

// Creates the folders above PATH and cuts an existing file to nothing before writing. The ASSERT
// needs a function that returns void, and it leaves this helper only: the calling test is marked
// as failed but runs on.
void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// A file that is missing or cannot be opened reads as an empty text, the same as an empty file, so
// a caller that must tell the two apart has to check existence itself.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

// Everything below ROOT: each name, '/'-separated, with "d", "f:CONTENT" or "l:TARGET".
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> found;
  // The iterator does not enter folders reached through links unless told to, so a link shows as
  // one entry and what it leads to stays out of the map.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = bytes_of(it->path().lexically_relative(root));
    // Links are asked about first because is_directory() follows them: a link to a folder would
    // otherwise be recorded as "d" and its target lost.
    if (it->is_symlink()) {
      found[name] = "l:" + bytes_of(fs::read_symlink(it->path()));
    } else if (it->is_directory()) {
      found[name] = "d";
    } else {
      found[name] = "f:" + read_file(it->path());
    }
  }
  return found;
}

// Where a snapshot of PATH is restored below TARGET.
fs::path restored_at(const fs::path& target, const fs::path& path) {
  // Joining an absolute path with / would replace TARGET, so the root is taken off first. With
  // target /t and path /home/a/../b, normalising gives /home/b and the result is /t/home/b.
  return target / fs::absolute(path).lexically_normal().relative_path();
}

// Keeps the order of the snapshots, so comparing its result with a list of ids checks the order as
// well as the members.
std::vector<std::string> ids_of(const std::vector<repo::Snapshot>& snapshots) {
  std::vector<std::string> ids;
  for (const repo::Snapshot& snapshot : snapshots) ids.push_back(snapshot.id);
  return ids;
}

// The files (and links) in a tree().
std::uint64_t files_in(const std::map<std::string, std::string>& found) {
  // Comparing with exactly "d" cannot mistake a file for a folder: a file holding the letter d is
  // recorded as "f:d".
  return static_cast<std::uint64_t>(
      std::count_if(found.begin(), found.end(), [](const auto& entry) { return entry.second != "d"; }));
}

// FNV-1a 64 of BYTES, in hex, as a manifest records a file's.
std::string fnv1a_hex(std::string_view bytes) {
  // The xor comes before the multiplication, which wraps at 64 bits. The cast to unsigned char
  // matters for bytes from 0x80 up: a negative char would be sign-extended and flip the upper bits
  // of the hash.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) (hash ^= static_cast<unsigned char>(c)) *= 0x100000001b3ULL;
  // Sixteen hex digits, zero-padded by the format, and the closing NUL.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Turns a refusal into a value to compare: the kind of the Failure thrown, or "none" when the work
// returns. What the work returns is dropped, and an exception of another type passes through to
// the caller.
template <typename Work>
std::string failure_kind(Work&& work) {
  try {
    work();
  } catch (const repo::Failure& failure) {
    return failure.kind;
  }
  return "none";
}

// Stops after LIMIT steps.
class CancelAfter final : public repo::Progress {
 public:
  // A limit of 0 is cancelled from the start, since done_ begins at 0 and 0 >= 0. A limit above
  // what the operation reports lets it run to its end.
  explicit CancelAfter(std::uint64_t limit) : limit_(limit) {}
  void step(std::uint64_t done, std::uint64_t, std::string_view) override { done_ = done; }
  [[nodiscard]] bool cancelled() const override { return done_ >= limit_; }

 private:
  std::uint64_t limit_, done_ = 0;
};

// Gives each test a temporary folder of its own holding the repository, the source and the target
// side by side. SetUp names these three but creates none of them, because whether they exist
// beforehand is part of what several tests examine.
class BkRepository : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // Two random numbers in the name keep test processes that run at the same time out of each
    // other's folders.
    root_ = fs::temp_directory_path() / ("bk-repository-test-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(root_);
    repo_ = root_ / "repo";
    source_ = root_ / "source";
    target_ = root_ / "target";
    // The wait is set for the whole process, not for one repository, so it is put back here: a
    // test that shortens it to 100 ms would otherwise pass that on to the tests after it.
    repo::set_lock_wait(std::chrono::milliseconds(5000));
  }
  void TearDown() override {
    // With an error_code, remove_all reports a failed cleanup there instead of throwing out of
    // TearDown.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // A source of folders, an empty folder, an empty file, every byte value and (POSIX) a link.
  void make_source() {
    write_file(source_ / "notes.txt", "first\nsecond\n");
    write_file(source_ / "empty", "");
    std::string every_byte;
    for (int c = 0; c < 256; ++c) every_byte += static_cast<char>(c);
    // Each of the 256 byte values twice, 512 bytes in all. The verify test later overwrites this
    // file with another 512 bytes, so that the size stays the same and the content alone differs.
    write_file(source_ / "deep" / "er" / "bytes.bin", every_byte + every_byte);
    write_file(source_ / "deep" / "sibling", "s");
    fs::create_directories(source_ / "hollow");
#if !defined(_WIN32)
    // The link's text is relative to its own folder, so from deep/ it leads to the source's
    // notes.txt. tree() records the text itself, "l:../notes.txt", which must come back unchanged.
    fs::create_symlink("../notes.txt", source_ / "deep" / "link");
#endif
  }

  // Makes a real snapshot of the source at a clock reading the test chooses. The time decides the
  // id, the order in lists and what prune keeps, so tests get the same results whenever they run.
  repo::Created snapshot(std::int64_t time, const std::vector<std::string>& tags = {}) {
    return repo::create(repo_, {source_}, tags, {}, false, quiet_, [time] { return time; });
  }

  fs::path root_, repo_, source_, target_;
  repo::Quiet quiet_;
};

TEST_F(BkRepository, InitCreatesTheFolderAndRecordsItsSettings) {
  repo::init(repo_, "lz4", 256);
  EXPECT_EQ(repo::config_list(repo_),
            (std::vector<std::pair<std::string, std::string>>{
                {"compression", "lz4"}, {"chunk-size", "256"}, {"exclude", ""}}));
  EXPECT_TRUE(repo::list(repo_, {}, {}).empty());
}

TEST_F(BkRepository, InitRefusesWhatItWouldSpoil) {
  write_file(root_ / "full" / "keep.txt", "mine");
  write_file(root_ / "a-file", "mine");
  // The chunk sizes 63 and 65537 lie one outside the accepted range of 64 to 65536. The cases with
  // a bad setting name folders that do not exist, so their refusal cannot come from what a folder
  // holds.
  const struct {
    const char* what;
    fs::path folder;
    std::string compression;
    std::uint32_t chunk;
    std::string kind;
  } cases[] = {
      {"a folder with a file", root_ / "full", "zstd", 1024, "NotEmpty"},
      {"a file", root_ / "a-file", "zstd", 1024, "NotEmpty"},
      {"an unknown compression", root_ / "new1", "gzip", 1024, "BadSetting"},
      {"a chunk too small", root_ / "new2", "none", 63, "BadSetting"},
      {"a chunk too large", root_ / "new3", "none", 65537, "BadSetting"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_kind([&] { repo::init(c.folder, c.compression, c.chunk); }), c.kind) << c.what;
  }
  EXPECT_EQ(tree(root_ / "full"), (std::map<std::string, std::string>{{"keep.txt", "f:mine"}}));
  EXPECT_EQ(read_file(root_ / "a-file"), "mine");
  // A refused setting leaves no folder behind, so init checks its values before it creates
  // anything.
  EXPECT_FALSE(fs::exists(root_ / "new1"));
  // A repository is not empty either.
  repo::init(repo_, "zstd", 1024);
  EXPECT_EQ(failure_kind([&] { repo::init(repo_, "zstd", 1024); }), "NotEmpty");
}

TEST_F(BkRepository, EveryOperationRefusesAFolderThatIsNoRepository) {
  write_file(root_ / "plain" / "bk.conf", "compression=zstd\n");  // no marker: not ours
  for (const fs::path& folder : {root_ / "plain", root_ / "missing"}) {
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"create", [&] { repo::create(folder, {source_}, {}, {}, false, quiet_); }},
        {"list", [&] { repo::list(folder, {}, {}); }},
        {"remove", [&] { repo::remove(folder, {"x"}); }},
        {"restore", [&] { repo::restore(folder, "x", target_, false, false, false, quiet_); }},
        {"prune", [&] { repo::prune(folder, 1, {}, {}, false); }},
        {"config_get", [&] { repo::config_get(folder, "exclude"); }},
        {"config_set", [&] { repo::config_set(folder, "exclude", "*.o"); }},
        {"config_list", [&] { repo::config_list(folder); }},
    };
    for (const auto& [name, operation] : operations)
      EXPECT_EQ(failure_kind(operation), "NotARepository") << name << " on " << folder;
    // verify differs from the other operations: it returns what is wrong as a list instead of
    // throwing, so a folder that is no repository shows as a list that is not empty.
    EXPECT_FALSE(repo::verify(folder).empty());
  }
  // The refused writers left no lock file, folder or changed setting in a folder that is not
  // theirs.
  EXPECT_EQ(tree(root_ / "plain"), (std::map<std::string, std::string>{{"bk.conf", "f:compression=zstd\n"}}));
}

TEST_F(BkRepository, ConfigChecksEachValueAndKeepsTheOldOneOnRefusal) {
  repo::init(repo_, "zstd", 1024);
  // The rows depend on their order, as they share one repository: an accepted value is what a
  // later refusal must leave in place. After "[a-z]*.tmp" is taken, the refused "*.o,,x" has to
  // leave "[a-z]*.tmp" as the setting.
  const struct {
    std::string key, value;
    bool accepted;
  } cases[] = {
      {"compression", "none", true},
      {"compression", "lz4", true},
      {"compression", "gzip", false},
      {"compression", "", false},
      {"chunk-size", "64", true},
      {"chunk-size", "65536", true},
      {"chunk-size", "63", false},
      {"chunk-size", "65537", false},
      {"chunk-size", "12x", false},
      {"chunk-size", "-100", false},
      {"chunk-size", "", false},
      {"exclude", "*.o,build", true},
      {"exclude", "", true},
      {"exclude", "[a-z]*.tmp", true},
      {"exclude", "*.o,,x", false},
      {"exclude", "[abc", false},
      {"exclude", "a\nb", false},
      {"level", "3", false},
      {"compression", "zstd\nx=1", false},
  };
  for (const auto& c : cases) {
    // "level" is no setting, and config_get throws for it, as checked after the loop. Reading it
    // here, outside failure_kind, would end the test.
    const std::string before = c.key == "level" ? "" : repo::config_get(repo_, c.key);
    const std::string kind = failure_kind([&] { repo::config_set(repo_, c.key, c.value); });
    EXPECT_EQ(kind, c.accepted ? "none" : "BadSetting") << c.key << "=" << c.value;
    if (c.key != "level") {
      EXPECT_EQ(repo::config_get(repo_, c.key), c.accepted ? c.value : before) << c.key;
    }
  }
  EXPECT_EQ(failure_kind([&] { repo::config_get(repo_, "level"); }), "BadSetting");
  // An unclosed set right after a closed one.
  EXPECT_EQ(failure_kind([&] { repo::config_set(repo_, "exclude", "*.o,[a]["); }), "BadSetting");
}

TEST_F(BkRepository, ASnapshotRestoresByteForByteAndLeavesTheSourceAsItWas) {
  make_source();
#if !defined(_WIN32)
  // Names of any bytes but '/' and NUL, not UTF-8 among them.
  write_file(source_ / std::string("na\xff\xfe me"), "latin-1?");
  // A bare newline in a name would end its line in the manifest, and a literal %41 would come back
  // as A if the percent sign were not itself escaped.
  write_file(source_ / std::string("new\nline%41\t\x01"), "control");
  fs::create_directories(source_ / std::string("dir\x80"));
#endif
  // Taken before the repository exists and used twice: to show that create leaves the source
  // alone, and as what the restore must reproduce.
  const auto source_before = tree(source_);
  repo::init(repo_, "zstd", 1024);
  const repo::Created created = repo::create(repo_, {source_}, {"weekly"}, {}, false, quiet_);
  EXPECT_EQ(tree(source_), source_before);
  EXPECT_EQ(repo::verify(repo_), std::vector<std::string>{});

  const std::vector<repo::Snapshot> listed = repo::list(repo_, {}, {});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, created.snapshot.id);
  EXPECT_EQ(listed[0].tags, std::vector<std::string>{"weekly"});
  EXPECT_EQ(listed[0].paths, std::vector<fs::path>{source_});
  std::uint64_t bytes = 0;
  // A file's entry is "f:" and its content, so two characters are taken off: "f:s" counts one
  // byte. Folders and links add nothing, although links do count among the snapshot's files.
  for (const auto& [name, what] : source_before) bytes += what[0] == 'f' ? what.size() - 2 : 0;
  EXPECT_EQ(listed[0].files, files_in(source_before));
  EXPECT_EQ(listed[0].bytes, bytes);

  const repo::Restored restored = repo::restore(repo_, created.snapshot.id, target_, false, false, false, quiet_);
  EXPECT_EQ(tree(restored_at(target_, source_)), source_before);
  EXPECT_TRUE(restored.kept.empty());
  EXPECT_EQ(restored.written.size(), tree(target_).size());  // every folder above the source too
  // No temporary file stays beside what was restored.
  for (const auto& [name, what] : tree(target_)) EXPECT_EQ(name.find(".bk-"), std::string::npos) << name;
}

TEST_F(BkRepository, GlobsMatchNamesByteByByte) {
  // Covers the corners of the pattern language: ? takes one byte whatever its value, ] directly
  // after [ belongs to the set, a closing - stands for itself, and * may take nothing. An unclosed
  // [ matches itself here, although it is refused as an exclude.
  const struct {
    const char* glob;
    const char* name;
    bool match;
  } cases[] = {
      {"*.tmp", "a.tmp", true},
      {"*.tmp", "a.tmpx", false},
      {"*.tmp", ".tmp", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c",
       "a\xff"
       "c",
       true},
      {"[abc]x", "bx", true},
      {"[abc]x", "dx", false},
      {"[!abc]x", "dx", true},
      {"[!abc]x", "ax", false},
      {"[a-f]1", "e1", true},
      {"[a-f]1", "g1", false},
      {"[]]", "]", true},
      {"[a-]", "-", true},
      {"*", "", true},
      {"**a*b", "xxaxxb", true},
      {"*a*b", "xxaxxbx", false},
      {"build", "build", true},
      {"build", "Build", false},
      {"[", "[", true},
      {"a*", "b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(repo::glob_match(c.glob, c.name), c.match) << c.glob << " ~ " << c.name;
}

TEST_F(BkRepository, ExcludesLeaveOutMatchingFilesAndFoldersWithAllTheyHold) {
  make_source();
  write_file(source_ / "a.tmp", "t");
  write_file(source_ / "deep" / "b.tmp", "t");
  write_file(source_ / "cache" / "inside.txt", "c");
  repo::init(repo_, "zstd", 1024);
  // An exclude is compared with an entry's own name at any depth, so "*.tmp" takes deep/b.tmp too,
  // and a matching folder goes with its contents. The option and the comma-separated setting add
  // up: "cach?" from one and "[ab].tmp" from the other leave out four entries together.
  const struct {
    const char* what;
    std::vector<std::string> option;
    std::string setting;
    std::vector<std::string> left_out;
  } cases[] = {
      {"none", {}, "", {}},
      {"by option", {"*.tmp"}, "", {"a.tmp", "deep/b.tmp"}},
      {"by setting", {}, "*.tmp,cache", {"a.tmp", "deep/b.tmp", "cache", "cache/inside.txt"}},
      {"both", {"cach?"}, "[ab].tmp", {"a.tmp", "deep/b.tmp", "cache", "cache/inside.txt"}},
      {"a folder", {"deep"}, "", {"deep", "deep/er", "deep/er/bytes.bin", "deep/b.tmp", "deep/sibling", "deep/link"}},
  };
  for (const auto& c : cases) {
    // Set for each case, also when it is empty, so that the patterns of the case before do not
    // stay in force.
    repo::config_set(repo_, "exclude", c.setting);
    const repo::Created created = repo::create(repo_, {source_}, {}, c.option, false, quiet_);
    // The restore below neither overwrites nor skips, so files left from the case before would be
    // in its way and make it refuse.
    fs::remove_all(target_);
    repo::restore(repo_, created.snapshot.id, target_, false, false, false, quiet_);
    std::map<std::string, std::string> expected = tree(source_);
    // Erasing a name that is not in the map does nothing, which lets the same table serve Windows,
    // where make_source creates no deep/link.
    for (const std::string& name : c.left_out) expected.erase(name);
    EXPECT_EQ(tree(restored_at(target_, source_)), expected) << c.what;
  }
  for (const std::string glob : {"[x", "[a]["})
    EXPECT_EQ(failure_kind([&] { repo::create(repo_, {source_}, {}, {glob}, false, quiet_); }), "BadSetting") << glob;
}

TEST_F(BkRepository, TheRepositoryIsNeverStoredInItself) {
  make_source();
  // The repository now lies inside the folder that is backed up, so a walk that did not leave it
  // out would copy the snapshot into itself while it is being written.
  repo_ = source_ / "repo";
  repo::init(repo_, "zstd", 1024);
  const repo::Created created = repo::create(repo_, {source_}, {}, {}, false, quiet_);
  for (const fs::path& entry : created.entries) EXPECT_NE(entry.filename(), "repo") << entry;
  repo::restore(repo_, created.snapshot.id, target_, false, false, false, quiet_);
  EXPECT_FALSE(fs::exists(restored_at(target_, source_) / "repo"));
}

TEST_F(BkRepository, OverlappingPathsAreStoredOnce) {
  make_source();
  repo::init(repo_, "zstd", 1024);
  // The innermost folder is given first and its parents later, so the walk meets deep/er three
  // times: once as its own path, then within the source and again within deep.
  const repo::Created created =
      repo::create(repo_, {source_ / "deep" / "er", source_, source_ / "deep"}, {}, {}, false, quiet_);
  std::set<fs::path> distinct(created.entries.begin(), created.entries.end());
  EXPECT_EQ(distinct.size(), created.entries.size());
  repo::restore(repo_, created.snapshot.id, target_, false, false, false, quiet_);
  EXPECT_EQ(tree(restored_at(target_, source_)), tree(source_));
  EXPECT_EQ(repo::verify(repo_), std::vector<std::string>{});
}

TEST_F(BkRepository, DryRunsChangeNothing) {
  make_source();
  repo::init(repo_, "zstd", 1024);
  // Two snapshots, so that keeping one leaves prune something to name. The older would be removed,
  // and it comes last in a list that begins with the newest.
  snapshot(1'000'000);
  const std::string id = snapshot(2'000'000).snapshot.id;
  // A file already in the way makes the restore below one that would have to overwrite. The
  // folders down to the source's place now exist as well, which keeps them out of the count of
  // entries to write.
  write_file(restored_at(target_, source_) / "notes.txt", "mine");
  const auto repo_before = tree(repo_);
  const auto target_before = tree(target_);

  // The argument before the progress is the dry run. The result is filled in as for a real
  // snapshot: on POSIX nine entries, the eight below the source and the source folder itself.
  const repo::Created created = repo::create(repo_, {source_}, {}, {}, true, quiet_);
  EXPECT_EQ(created.entries.size(), tree(source_).size() + 1);  // the source folder itself too
  EXPECT_EQ(created.snapshot.files, files_in(tree(source_)));
  // Every file is written (notes.txt replaced), no folder but the empty one is.
  const repo::Restored restored = repo::restore(repo_, id, target_, true, false, true, quiet_);
  // Counts all that lies below the source, on POSIX five files and links and three folders. The
  // file to be replaced is among them; the source's own folder is not, as it is already there.
  EXPECT_EQ(restored.written.size(), tree(source_).size());
  EXPECT_EQ(ids_of(repo::prune(repo_, 1, {}, {}, true)),
            std::vector<std::string>{ids_of(repo::list(repo_, {}, {})).back()});
  EXPECT_EQ(repo_before, tree(repo_));
  EXPECT_EQ(target_before, tree(target_));
}

TEST_F(BkRepository, ACancelledSnapshotLeavesNothingBehind) {
  make_source();
  repo::init(repo_, "zstd", 1024);
  const auto before = tree(repo_);
  // Stops at several points, from before any progress (0) to well into the work, since what has to
  // be cleaned up differs with how far the snapshot got.
  for (const std::uint64_t steps : {0u, 1u, 4u, 9u}) {
    CancelAfter progress(steps);
    EXPECT_EQ(failure_kind([&] { repo::create(repo_, {source_}, {}, {}, false, progress); }), "Cancelled") << steps;
    EXPECT_TRUE(repo::list(repo_, {}, {}).empty()) << steps;
    // Compares the whole repository, so a half-built folder left in tmp/ would show here even
    // though list() does not show it.
    EXPECT_EQ(tree(repo_), before) << steps;
  }
  CancelAfter never(1000);
  repo::create(repo_, {source_}, {}, {}, false, never);
  EXPECT_EQ(repo::list(repo_, {}, {}).size(), 1u);
}

// A bandwidth holds a create to its rate (a lower bound on its time, which
// sleeping can only lengthen), down to the smallest, and a cancellation stops
// one that waits.
TEST_F(BkRepository, ABandwidthHoldsTheWritingToItsRateAndACancelStopsItWaiting) {
  write_file(source_ / "big", std::string(std::size_t{200} * 1024, 'x'));
  write_file(root_ / "small" / "file", std::string(110, 'x'));
  repo::init(repo_, "zstd", 1024);
  // Runs one create at the given rate and returns how long it took. The empty argument before the
  // rate leaves the snapshot's time to create itself; the clock here is steady, so a change of the
  // system's time cannot distort the measurement.
  const auto timed = [&](const fs::path& path, double mib_per_second, repo::Progress& progress) {
    const auto start = std::chrono::steady_clock::now();
    repo::create(repo_, {path}, {}, {}, false, progress, {}, mib_per_second);
    return std::chrono::steady_clock::now() - start;
  };
  // 200 KiB at 1024 KiB/s take about 195 ms, and the bound of 190 leaves a little room for
  // rounding.
  EXPECT_GE(timed(source_, 1.0, quiet_), std::chrono::milliseconds(190));  // 200 KiB at 1 MiB/s
  // Just above the least bk's grammar takes (0.001): 110 bytes in 95 ms.
  const auto near_the_floor = timed(root_ / "small", 0.0011, quiet_);
  // 0.0011 MiB/s is about 1153 bytes a second, so 110 bytes need about 95 ms. The upper bound that
  // follows is wide because a busy machine may sleep much longer, but it still catches a wait of
  // the wrong magnitude.
  EXPECT_GE(near_the_floor, std::chrono::milliseconds(90));
  EXPECT_LT(near_the_floor, std::chrono::seconds(30));
  EXPECT_EQ(repo::list(repo_, {}, {}).size(), 2u);

  // Cancelled after 100 ms.
  class CancelLater final : public repo::Progress {
   public:
    void step(std::uint64_t, std::uint64_t, std::string_view) override {}
    // Becomes true by the clock and not by any step, so the create has to ask again while it waits
    // for its rate; asking only between pieces of work would come too late.
    [[nodiscard]] bool cancelled() const override {
      return std::chrono::steady_clock::now() - start_ > std::chrono::milliseconds(100);
    }

   private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  };
  const auto before = tree(repo_);
  // At 1 KiB/s the file would take 200 s; at 1e-20 MiB/s a wait past any
  // clock's count (which is no reason to wait less).
  for (const double rate : {1.0 / 1024, 1e-20}) {
    // Made anew for each rate, because its 100 ms run from its construction.
    CancelLater later;
    const auto start = std::chrono::steady_clock::now();
    // At 1e-20 MiB/s the 0.195 MiB would need about 2e19 seconds, more than the 9.2e18 that a
    // signed 64-bit count can hold even in whole seconds. A wait that overflowed could turn
    // negative and let the create finish, giving "none" here.
    EXPECT_EQ(failure_kind([&] { timed(source_, rate, later); }), "Cancelled") << rate;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(tree(repo_), before);
  }
}

TEST_F(BkRepository, ACancelledRestoreDeletesWhatItCreatedAndKeepsWhatWasThere) {
  make_source();
  repo::init(repo_, "zstd", 1024);
  const std::string id = snapshot(1000).snapshot.id;
  // The target exists beforehand and holds a file the snapshot knows nothing of. After the
  // cancellation that file must be all that is left, so the folders the restore made have to go
  // too.
  write_file(target_ / "mine.txt", "mine");
  for (const std::uint64_t steps : {0u, 1u, 5u}) {
    CancelAfter progress(steps);
    EXPECT_EQ(failure_kind([&] { repo::restore(repo_, id, target_, false, false, false, progress); }), "Cancelled");
    EXPECT_EQ(tree(target_), (std::map<std::string, std::string>{{"mine.txt", "f:mine"}})) << steps;
  }
}

TEST_F(BkRepository, ListShowsTheNewestFirstByTagAndLimit) {
  make_source();
  repo::init(repo_, "zstd", 1024);
  // The times are out of step with the order of creation, so a list sorted by when the snapshots
  // were made would fail: by time the order is d (400), a (300), c (200), b (100).
  const std::string a = snapshot(300, {"daily"}).snapshot.id;
  const std::string b = snapshot(100, {"weekly", "daily"}).snapshot.id;
  const std::string c = snapshot(200, {}).snapshot.id;
  const std::string d = snapshot(400, {"monthly"}).snapshot.id;
  // No tags means no filter, and several tags select snapshots that carry at least one of them.
  // The limit counts after the filter: "daily" with a limit of 1 gives a, although d is newer.
  const struct {
    std::vector<std::string> tags;
    std::optional<std::size_t> limit;
    std::vector<std::string> ids;
  } cases[] = {
      {{}, {}, {d, a, c, b}},
      {{}, 2, {d, a}},
      {{"daily"}, {}, {a, b}},
      {{"daily"}, 1, {a}},
      {{"weekly", "monthly"}, {}, {d, b}},
      {{"yearly"}, {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids_of(repo::list(repo_, c.tags, c.limit)), c.ids);
}

TEST_F(BkRepository, IdsAreUniqueAndSortByTime) {
  make_source();
  repo::init(repo_, "zstd", 1024);
  std::vector<std::string> ids;
  // Three snapshots within the same second, one a second later, and a last one dated long before
  // the others.
  for (const std::int64_t time : {1'700'000'000, 1'700'000'000, 1'700'000'000, 1'700'000'001, 86'400 * 365})
    ids.push_back(snapshot(time).snapshot.id);
  // The id is the UTC time followed by a number that tells snapshots of one second apart,
  // beginning at 0000: 1,700,000,000 seconds are 2023-11-14 22:13:20.
  EXPECT_EQ(ids[0], "20231114T221320Z-0000");
  EXPECT_EQ(ids[4], "19710101T000000Z-0000");
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  // Ids compare as plain text. Fixed-width fields from the year down to the number make that order
  // the order of time, also within one second, where the later snapshot has the higher number.
  EXPECT_LT(ids[0], ids[1]);
  EXPECT_LT(ids[1], ids[2]);
  EXPECT_LT(ids[2], ids[3]);
  EXPECT_LT(ids[4], ids[0]);
}

TEST_F(BkRepository, RemoveTakesAllItIsGivenOrNone) {
  make_source();
  repo::init(repo_, "zstd", 1024);
  const std::string a = snapshot(100).snapshot.id, b = snapshot(200).snapshot.id, c = snapshot(300).snapshot.id;
  const auto before = tree(repo_);
  // Known ids are mixed with unknown ones, before and after them, so a remove that worked through
  // its list one by one would already have taken a snapshot. The id with ../snapshots/ leads to a
  // real folder, yet it is not the name of a snapshot.
  for (const std::vector<std::string>& ids : std::vector<std::vector<std::string>>{
           {a, "20990101T000000Z-0000"}, {"nope", c}, {a, b, "../snapshots/" + c}, {""}}) {
    EXPECT_EQ(failure_kind([&] { repo::remove(repo_, ids); }), "NoSuchSnapshot") << ids.back();
    EXPECT_EQ(tree(repo_), before);
  }
  // An id given twice counts once, and the result is ordered from newest to oldest whatever the
  // order of the request.
  EXPECT_EQ(ids_of(repo::remove(repo_, {a, c, a})), (std::vector<std::string>{c, a}));
  EXPECT_EQ(ids_of(repo::list(repo_, {}, {})), std::vector<std::string>{b});
  EXPECT_EQ(repo::verify(repo_), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_empty(repo_ / "trash"));
}

TEST_F(BkRepository, RestoreReplacesOrKeepsOnlyWhenAskedAndChecksFirst) {
  make_source();
  repo::init(repo_, "zstd", 1024);
  const std::string id = snapshot(1000).snapshot.id;
  const fs::path at = restored_at(target_, source_);
  enum Mode { plain, overwrite, skip };
  const struct {
    const char* what;
    std::function<void()> prepare;  // what is in the way
    Mode mode;
    std::string kind;                          // the refusal, or "none"
    // An empty text stands for an entry that is missing after the restore; any other text is the
    // entry's value in tree(). For cases that are refused the map is not used.
    std::map<std::string, std::string> after;  // what then differs from the source below `at`
  } cases[] = {
    {"a file in a file's way", [&] { write_file(at / "deep" / "sibling", "mine"); }, plain, "InTheWay", {}},
    {"replaced", [&] { write_file(at / "deep" / "sibling", "mine"); }, overwrite, "none", {}},
    {"kept", [&] { write_file(at / "deep" / "sibling", "mine"); }, skip, "none", {{"deep/sibling", "f:mine"}}},
    {"a folder in a file's way", [&] { fs::create_directories(at / "notes.txt"); }, overwrite, "InTheWay", {}},
    {"a folder kept", [&] { fs::create_directories(at / "notes.txt"); }, skip, "none", {{"notes.txt", "d"}}},
    {"a file in a folder's way", [&] { write_file(at / "deep", "mine"); }, overwrite, "InTheWay", {}},
    {"a file kept for a folder",
     [&] { write_file(at / "deep", "mine"); },
     skip,
     "none",
     {{"deep", "f:mine"}, {"deep/er", ""}, {"deep/er/bytes.bin", ""}, {"deep/sibling", ""}, {"deep/link", ""}}},
    {"the target a file", [&] { write_file(target_, "mine"); }, overwrite, "InTheWay", {}},
#if !defined(_WIN32)
    {"a link where a folder is",
     [&] {
       fs::create_directories(at);
       fs::create_directories(root_ / "elsewhere");
       fs::create_directory_symlink(root_ / "elsewhere", at / "deep");
     },
     overwrite,
     "InTheWay",
     {}},
#endif
  };
  for (const auto& c : cases) {
    fs::remove_all(target_);
    fs::remove_all(root_ / "elsewhere");
    c.prepare();
    // When the target is missing or is itself a file there is no folder to walk, so the whole test
    // folder is compared instead, repository and source included.
    const auto before = tree(fs::is_directory(target_) ? target_ : root_);
    repo::Restored restored;
    const std::string kind = failure_kind(
        [&] { restored = repo::restore(repo_, id, target_, c.mode == overwrite, c.mode == skip, false, quiet_); });
    EXPECT_EQ(kind, c.kind) << c.what;
    if (kind != "none") {
      EXPECT_EQ(tree(fs::is_directory(target_) ? target_ : root_), before) << c.what << ": nothing is written";
      continue;
    }
    std::map<std::string, std::string> expected = tree(source_);
    for (const auto& [name, what] : c.after)
      if (what.empty()) {
        expected.erase(name);
      } else {
        expected[name] = what;
      }
    EXPECT_EQ(tree(at), expected) << c.what;
    // Counts the obstacles that were kept, not what could not be written because of them: a file
    // in the place of deep is one, although the whole content of deep is then left out.
    EXPECT_EQ(restored.kept.size(), c.mode == skip ? 1u : 0u) << c.what;
  }
#if !defined(_WIN32)
  // The case with the link is the last in the table, so its folder is still there: nothing was
  // written through the link.
  EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
#endif
}

TEST_F(BkRepository, PruneKeepsWhatAnyPolicyKeeps) {
  make_source();
  repo::init(repo_, "zstd", 1024);
  // 2024-01-01 was a Monday. Times in hours from then; the names say which day and week.
  constexpr std::int64_t monday = 1'704'067'200, hour = 3600, day = 24 * hour;
  // Chosen around the edges of days and weeks: w1-sun and w2-mon are an hour apart but fall in
  // different weeks, and w2-wed-b follows w2-wed-a by five seconds on the same day.
  const std::vector<std::pair<std::string, std::int64_t>> made = {
      {"w1-mon-a", monday + 1 * hour},
      {"w1-mon-b", monday + 20 * hour},
      {"w1-sun", monday + 6 * day + 23 * hour},
      {"w2-mon", monday + 7 * day},
      {"w2-wed-a", monday + 9 * day},
      {"w2-wed-b", monday + 9 * day + 5},
      {"w4-fri", monday + 25 * day},
  };
  std::map<std::string, std::string> name_of;
  for (const auto& [name, time] : made) name_of[snapshot(time).snapshot.id] = name;
  // Within a day or week the newest snapshot is kept, and periods without snapshots do not use up
  // the count. Daily 4 keeps w4-fri, w2-wed-b, w2-mon and w1-sun. Policies add up: last 2 keeps
  // the first two of these, and daily 3 beside it adds w2-mon.
  const struct {
    std::optional<std::uint32_t> last, daily, weekly;
    std::vector<std::string> removed;  // newest first
  } cases[] = {
      {1, {}, {}, {"w2-wed-b", "w2-wed-a", "w2-mon", "w1-sun", "w1-mon-b", "w1-mon-a"}},
      {3, {}, {}, {"w2-mon", "w1-sun", "w1-mon-b", "w1-mon-a"}},
      {{}, 2, {}, {"w2-wed-a", "w2-mon", "w1-sun", "w1-mon-b", "w1-mon-a"}},
      {{}, 4, {}, {"w2-wed-a", "w1-mon-b", "w1-mon-a"}},
      {{}, 100, {}, {"w2-wed-a", "w1-mon-a"}},
      {{}, {}, 2, {"w2-wed-a", "w2-mon", "w1-sun", "w1-mon-b", "w1-mon-a"}},
      {{}, {}, 3, {"w2-wed-a", "w2-mon", "w1-mon-b", "w1-mon-a"}},
      {2, 3, {}, {"w2-wed-a", "w1-sun", "w1-mon-b", "w1-mon-a"}},
      {{}, 1, 3, {"w2-wed-a", "w2-mon", "w1-mon-b", "w1-mon-a"}},
      {100, {}, {}, {}},
  };
  const auto before = tree(repo_);
  // The cases run as dry runs, so that each sees all seven snapshots.
  for (const auto& c : cases) {
    std::vector<std::string> removed;
    for (const std::string& id : ids_of(repo::prune(repo_, c.last, c.daily, c.weekly, true)))
      removed.push_back(name_of[id]);
    EXPECT_EQ(removed, c.removed) << c.last.value_or(0) << " " << c.daily.value_or(0) << " " << c.weekly.value_or(0);
  }
  EXPECT_EQ(tree(repo_), before);
  // With no policy given nothing would be kept, so prune refuses the call instead of removing all
  // snapshots.
  EXPECT_EQ(failure_kind([&] { repo::prune(repo_, {}, {}, {}, false); }), "BadSetting");
  EXPECT_EQ(tree(repo_), before);
  // And for real.
  const std::vector<std::string> removed = ids_of(repo::prune(repo_, {}, 1, 3, false));
  // Weekly 3 keeps w4-fri, w2-wed-b and w1-sun. Daily 1 keeps w4-fri, which is among them already,
  // so four of the seven go.
  EXPECT_EQ(removed.size(), 4u);
  EXPECT_EQ(repo::list(repo_, {}, {}).size(), 3u);
  for (const std::string& id : removed) EXPECT_FALSE(fs::exists(repo_ / "snapshots" / id));
  EXPECT_EQ(repo::verify(repo_), std::vector<std::string>{});
}

TEST_F(BkRepository, WhatKilledRunsLeftIsNeverListedAndGoesWithTheNextWriter) {
  make_source();
  repo::init(repo_, "zstd", 1024);
  const std::string kept = snapshot(100).snapshot.id;
  // A snapshot half built, one half removed, settings half written.
  const repo::Created half = snapshot(200);
  fs::rename(repo_ / "snapshots" / half.snapshot.id, repo_ / "tmp" / half.snapshot.id);
  fs::remove(repo_ / "tmp" / half.snapshot.id / "manifest");
  const std::string gone = snapshot(300).snapshot.id;
  fs::rename(repo_ / "snapshots" / gone, repo_ / "trash" / gone);
  write_file(repo_ / "bk.conf.new", "# bk repo");
  EXPECT_EQ(ids_of(repo::list(repo_, {}, {})), std::vector<std::string>{kept});
  EXPECT_EQ(repo::verify(repo_), std::vector<std::string>{});
  // Sets the value that is already there: the cleaning belongs to taking the repository for
  // writing, not to a change of the setting.
  repo::config_set(repo_, "exclude", "");
  EXPECT_TRUE(fs::is_empty(repo_ / "tmp"));
  EXPECT_TRUE(fs::is_empty(repo_ / "trash"));
  EXPECT_FALSE(fs::exists(repo_ / "bk.conf.new"));
}

TEST_F(BkRepository, VerifyNamesWhatIsBroken) {
  make_source();
  repo::init(repo_, "zstd", 1024);
  const std::string id = snapshot(100).snapshot.id;
  const fs::path snapshot_at = repo_ / "snapshots" / id;
  // Files are stored below data/ under their absolute path without its root, the same layout that
  // restored_at() expects below a target.
  const fs::path stored = snapshot_at / "data" / fs::absolute(source_).relative_path();
  // Each breakage touches a different check. The changed file keeps its size of 512 bytes, so the
  // hash alone gives it away, while the extra file is empty and alters no count of bytes.
  const struct {
    const char* what;
    std::function<void()> breakage;
  } cases[] = {
      {"a byte changed", [&] { write_file(stored / "deep" / "er" / "bytes.bin", std::string(512, 'x')); }},
      {"a file cut short", [&] { write_file(stored / "notes.txt", "first\n"); }},
      {"a file gone", [&] { fs::remove(stored / "empty"); }},
      {"a folder gone", [&] { fs::remove(stored / "hollow"); }},
      {"a file more", [&] { write_file(stored / "hollow" / "extra", ""); }},
      {"a manifest cut short",
       [&] {
         // The manifest ends with the line "end", so taking off four characters removes exactly
         // that line and its newline. The lines left are whole, and the missing end is what shows
         // the cut.
         const std::string text = read_file(snapshot_at / "manifest");
         write_file(snapshot_at / "manifest", text.substr(0, text.size() - 4));
       }},
      {"a manifest gone", [&] { fs::remove(snapshot_at / "manifest"); }},
  };
  const fs::path pristine = root_ / "pristine";
  // Links are copied as links. Followed instead, they would come back as plain files, and the
  // check before the next case would find the snapshot broken.
  fs::copy(snapshot_at, pristine, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  for (const auto& c : cases) {
    // Also proves that the copy put back after the case before is whole, so the problem found next
    // comes from this case's breakage.
    ASSERT_EQ(repo::verify(repo_), std::vector<std::string>{}) << c.what;
    c.breakage();
    EXPECT_FALSE(repo::verify(repo_).empty()) << c.what;
    // The folder is removed first because copying over it would leave an added file in place and
    // would fail on the files that exist.
    fs::remove_all(snapshot_at);
    fs::copy(pristine, snapshot_at, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
}

TEST_F(BkRepository, ASecondWriterWaitsThenGivesUp) {
  make_source();
  repo::init(repo_, "zstd", 1024);
  const std::string id = snapshot(100).snapshot.id;
  // A snapshot that holds the lock until it is let go.
  class Held final : public repo::Progress {
   public:
    // Shared between the thread that makes the snapshot and the test's own, hence atomic: started
    // says that the create is under way with its lock, and go lets it finish.
    std::atomic<bool> started{false}, go{false};
    void step(std::uint64_t, std::uint64_t, std::string_view) override {
      started = true;
      while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    [[nodiscard]] bool cancelled() const override { return false; }
  } held;
  // A failure in a thread of its own is reported, not thrown out of it.
  const auto in_thread = [](auto work) {
    // An exception that left a thread's function would end the whole program, so the failure is
    // turned into its kind inside the thread. The work is copied into the returned function, but
    // what it captured by reference must outlive the join.
    return [work] {
      const std::string kind = failure_kind(work);
      EXPECT_EQ(kind, "none");
    };
  };
  std::thread first(in_thread([&] { repo::create(repo_, {source_}, {}, {}, false, held); }));
  while (!held.started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Shortened after the first writer has its lock, so that the five operations below give up after
  // a tenth of a second instead of five seconds.
  repo::set_lock_wait(std::chrono::milliseconds(100));
  const std::vector<std::pair<const char*, std::function<void()>>> blocked = {
      {"create", [&] { repo::create(repo_, {source_}, {}, {}, false, quiet_); }},
      {"remove", [&] { repo::remove(repo_, {id}); }},
      {"prune", [&] { repo::prune(repo_, 1, {}, {}, false); }},
      {"config_set", [&] { repo::config_set(repo_, "exclude", "x"); }},
      {"restore", [&] { repo::restore(repo_, id, target_, false, false, false, quiet_); }},
  };
  // restore is among them although it writes outside the repository: it does not run beside a
  // writer either.
  for (const auto& [name, operation] : blocked) {
    try {
      operation();
      ADD_FAILURE() << name << " ran beside a writer";
    } catch (const repo::Failure& failure) {
      EXPECT_EQ(failure.kind, "Locked") << name;
      // The repository as the platform writes a path (Windows: with backslashes).
      const std::u8string native = repo_.u8string();
      EXPECT_EQ(std::string(failure.what()), "another bk is working on " + std::string(native.begin(), native.end()))
          << name;
    }
  }
  // Readers of whole things need no lock.
  EXPECT_EQ(ids_of(repo::list(repo_, {}, {})), std::vector<std::string>{id});
  EXPECT_EQ(repo::config_get(repo_, "exclude"), "");
  // One that waits long enough gets its turn.
  repo::set_lock_wait(std::chrono::milliseconds(5000));
  std::thread second(in_thread([&] { repo::create(repo_, {source_}, {}, {}, false, quiet_); }));
  // Gives the second writer time to reach the lock and begin to wait before the first is let go.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  held.go = true;
  first.join();
  second.join();
  // The snapshot made at the beginning, the one that was held and the one that waited.
  EXPECT_EQ(repo::list(repo_, {}, {}).size(), 3u);
  EXPECT_EQ(repo::verify(repo_), std::vector<std::string>{});
}

// Snapshots made by hand, as an attacker or a damaged disk may leave them (a
// repository may come from anywhere). A restore refuses each before it writes
// anything, into a target that is missing or there; nothing beside the target
// changes; verify flags each.
TEST_F(BkRepository, ACraftedSnapshotChangesNothingOutsideTheTarget) {
  repo::init(repo_, "zstd", 1024);
  const fs::path home = root_ / "home", victim = home / "victim";
  // victim and target are neighbours, so "../victim", seen from the target, leads exactly here. A
  // write that left the target would show in tree(home).
  write_file(victim / "kept", "mine");
  target_ = home / "target";
  const std::string key = "ssh-ed25519 attacker\n";
  // A file's line, then its name; without a mode, as every bk reads it.
  const std::string file = "f " + std::to_string(key.size()) + " " + fnv1a_hex(key) + " ";
  const struct {
    const char* what;
    std::vector<std::string> entries;  // the manifest's lines between its path and its counts
    std::vector<std::string> stored;   // files holding the key, below the snapshot's folder
    bool counted = true;               // with a line "files"
    bool restores = false;             // restored whole (what it holds beside data/ is not)
  } cases[] = {
      {"a link, then a file under it", {"l ../victim x", file + "x/key"}, {"data/x/key"}},
      {"a link to a link, then a file under it", {"l b a", "l ../victim b", file + "a/key"}, {"data/a/key"}},
      {"a link to an absolute path", {"l " + bytes_of(victim) + " x", file + "x/key"}, {"data/x/key"}},
      {"a folder, then a link of its name", {"d x", "l ../victim x", file + "x/key"}, {"data/x/key"}},
      {"a file under a file", {file + "x", file + "x/key"}, {"data/x"}},
      {"'..' in a name", {file + "../victim/key"}, {"victim/key"}},
      {"'..' deeper in a name", {"d a", file + "a/../../victim/key"}, {"victim/key"}},
      {"'..' named as a folder", {"d ..", "d ../victim", file + "../victim/key"}, {"victim/key"}},
      {"'.' in a name", {"d a", file + "a/./key"}, {"data/a/key"}},
      {"an empty name", {file}, {}},
      {"an empty part of a name", {"d a", file + "a//key"}, {"data/a/key"}},
      {"an absolute name", {file + bytes_of(victim / "key")}, {}},
      {"a name twice", {file + "key", file + "key"}, {"data/key"}},
      {"a file its data lacks", {file + "key"}, {}},
      {"no count of files", {file + "key"}, {"data/key"}, false},
      {"a NUL in a name, read as '..' by the system", {"d ..%00a", "d ..%00a/victim"}, {}},
      {"a NUL in a link's target", {"l ..%00x y"}, {}},
      {"a file beside data/", {file + "key"}, {"data/key", "authorized_keys"}, true, true},
  };
  // A file named as a killed restore's leftovers, beside the target: never bk's to remove.
  write_file(home / ".bk-restore-0123456789abcdef.tmp", "mine too");
  int number = 0;
  for (const auto& c : cases) {
    // Counting up from 1000 keeps the number at four digits, so each case has an id of the usual
    // form and its own.
    const std::string id = "20240101T000000Z-" + std::to_string(1000 + number++);
    const fs::path folder = repo_ / "snapshots" / id;
    fs::create_directories(folder / "data");
    for (const std::string& stored : c.stored) write_file(folder / stored, key);
    std::string manifest = "bk snapshot 1\nid " + id + "\ntime 1704067200\npath /x\n";
    std::uint64_t files = 0, bytes = 0;
    for (const std::string& entry : c.entries) {
      manifest += entry + "\n";
      // The counts are worked out as bk does it, links among the files and bytes for files alone,
      // so they agree with the entries. A refusal then comes from the entry the case is about,
      // except where the line "files" is left out on purpose.
      files += entry[0] != 'd';
      bytes += entry[0] == 'f' ? key.size() : 0;
    }
    if (c.counted) manifest += "files " + std::to_string(files) + "\n";
    manifest += "bytes " + std::to_string(bytes) + "\nend\n";
    write_file(folder / "manifest", manifest);

    // Runs each case against a missing target and an existing one. The same flag is passed as
    // overwrite, so the second round also shows that leave to replace files does not loosen the
    // checks.
    for (const bool there : {false, true}) {
      fs::remove_all(target_);
      if (there) fs::create_directories(target_);
      const auto before = tree(home);
      std::string kind = "none", message;
      try {
        repo::restore(repo_, id, target_, there, false, false, quiet_);
      } catch (const repo::Failure& failure) {
        kind = failure.kind;
        message = failure.what();
      }
      std::map<std::string, std::string> expected = before;
      if (c.restores) {
        // insert leaves an existing key alone, so the target's own entry is added in the first
        // round and is already there in the second.
        expected.insert({{"target", "d"}, {"target/key", "f:" + key}});
      } else {
        EXPECT_EQ(kind, "Io") << c.what << ": " << message;
        // The kind "Io" alone could come from some failed read or write; the message shows that
        // the restore recognised the damage and named the snapshot.
        EXPECT_NE(message.find("snapshot " + id + " is damaged"), std::string::npos) << c.what << ": " << message;
      }
      EXPECT_EQ(tree(home), expected) << c.what << (there ? ", into a target there" : "");
    }
    const std::vector<std::string> problems = repo::verify(repo_);
    // One problem also for the case that restores: the file beside data/ does not stop a restore,
    // but verify still reports it.
    EXPECT_EQ(problems.size(), 1u) << c.what;
    for (const std::string& problem : problems) EXPECT_TRUE(problem.starts_with("snapshot " + id + ": ")) << problem;
    // Removed so that verify sees one crafted snapshot at a time and the count of problems belongs
    // to the current case.
    fs::remove_all(folder);
  }
}

#if !defined(_WIN32)
// A link put in the target while bk restores leads no write outside it: the
// folder it took the place of is in the way, and the link stays as it is.
TEST_F(BkRepository, ALinkPutInTheTargetWhileBkRestoresIsNeverFollowed) {
  write_file(source_ / "a" / "one", "1");
  write_file(source_ / "a" / "two", "2");
  repo::init(repo_, "zstd", 1024);
  const std::string id = snapshot(100).snapshot.id;
  const fs::path victim = root_ / "victim", a = restored_at(target_, source_) / "a";
  fs::create_directories(victim);
  // Once bk has made a, a link to the victim takes its place.
  class Swap final : public repo::Progress {
   public:
    Swap(fs::path folder, fs::path to, fs::path moved)
        : folder_(std::move(folder)), to_(std::move(to)), moved_(std::move(moved)) {}
    void step(std::uint64_t, std::uint64_t, std::string_view what) override {
      // The restore passes the path it has just dealt with, so the exchange happens right after
      // the folder is made and before its files are written. It is done once.
      if (swapped || fs::path(std::string(what)) != folder_) return;
      fs::rename(folder_, moved_);
      fs::create_directory_symlink(to_, folder_);
      swapped = true;
    }
    [[nodiscard]] bool cancelled() const override { return false; }
    bool swapped = false;

   private:
    fs::path folder_, to_, moved_;
  } swap(a, victim, root_ / "moved");
  EXPECT_EQ(failure_kind([&] { repo::restore(repo_, id, target_, false, false, false, swap); }), "InTheWay");
  // Without this the test could pass for the wrong reason, with the link never having been put in
  // place.
  EXPECT_TRUE(swap.swapped);
  EXPECT_TRUE(fs::is_empty(victim));
  // The folder that was moved away holds nothing either, so no file was left behind in it.
  EXPECT_TRUE(fs::is_empty(root_ / "moved"));
  EXPECT_TRUE(fs::is_symlink(a));
}

// symlink_status looks at the entry itself, so for a link this is not the mode of what it leads
// to.
fs::perms mode_of(const fs::path& path) { return fs::symlink_status(path).permissions(); }

// A backup holds all its owner could read: the repository is for its owner
// only, and each file comes back with its own mode, never a wider one.
TEST_F(BkRepository, ModesAreKeptAndTheRepositoryIsItsOwnersOnly) {
  using enum fs::perms;
  const std::map<std::string, fs::perms> modes = {
      {"key", owner_read | owner_write},
      {"tool", owner_all | group_read | group_exec | others_read | others_exec},
      {"shared", owner_read | owner_write | group_read},
      {"open/readme", owner_read | owner_write | group_read | others_read},
      {"locked", owner_read}};
  for (const auto& [name, mode] : modes) {
    write_file(source_ / name, name);
    // Set after the file is written, because the mode of a new file depends on the process's
    // umask.
    fs::permissions(source_ / name, mode);
  }
  // Open to everyone on purpose: folders do not keep their mode, and the check after the restore
  // expects this one to be its owner's only.
  fs::permissions(source_ / "open", fs::perms::all);
  fs::create_symlink("key", source_ / "link");
  repo::init(repo_, "zstd", 1024);
  const std::string id = snapshot(100).snapshot.id;

  EXPECT_EQ(mode_of(repo_), owner_all);
  std::size_t seen = 0;
  for (auto it = fs::recursive_directory_iterator(repo_); it != fs::recursive_directory_iterator(); ++it, ++seen) {
    if (!it->is_symlink()) {
      // Stored files are readable and writable by their owner whatever their mode was, so 0755 for
      // tool appears in the manifest and not on the stored copy. Links are left out, as they have
      // no mode of their own to check.
      EXPECT_EQ(mode_of(it->path()), it->is_directory() ? owner_all : owner_read | owner_write) << it->path();
    }
  }
  // Makes sure that the walk visited the stored files; over an empty folder the loop would have
  // passed without checking anything.
  EXPECT_GT(seen, modes.size());

  repo::restore(repo_, id, target_, false, false, false, quiet_);
  const fs::path at = restored_at(target_, source_);
  for (const auto& [name, mode] : modes) EXPECT_EQ(mode_of(at / name), mode) << name;
  for (auto it = fs::recursive_directory_iterator(target_); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory() && !it->is_symlink()) {
      EXPECT_EQ(mode_of(it->path()), owner_all) << it->path();
    }
  }

  // Replaced: with the stored mode, not the wider one of the file it replaces.
  for (const auto& [name, mode] : modes) fs::permissions(at / name, fs::perms::all);
  repo::restore(repo_, id, target_, true, false, false, quiet_);
  for (const auto& [name, mode] : modes) EXPECT_EQ(mode_of(at / name), mode) << name << ", replaced";
}

// A manifest written before modes were kept ("f SIZE HASH NAME") is whole,
// and its files restore for their owner only.
TEST_F(BkRepository, AManifestWithoutModesIsReadAndRestoresForTheOwnerOnly) {
  write_file(source_ / "tool", "#!/bin/sh\n");
  fs::permissions(source_ / "tool", fs::perms::all);
  repo::init(repo_, "zstd", 1024);
  const std::string id = snapshot(100).snapshot.id;
  const fs::path manifest = repo_ / "snapshots" / id / "manifest";
  std::istringstream lines(read_file(manifest));
  std::string old;
  for (std::string line; std::getline(lines, line);) {
    // The last space stands before the name, and the five characters in front of it are a space
    // and the four digits of the mode. Taking them out turns "f SIZE HASH 0777 NAME" into "f SIZE
    // HASH NAME".
    if (line.starts_with("f ")) line.erase(line.rfind(' ') - 5, 5);  // " 0777"
    old += line + "\n";
  }
  // Guards the step above: if no mode had been removed, the rest would merely test the present
  // format.
  ASSERT_NE(old, read_file(manifest));
  fs::remove(manifest);
  write_file(manifest, old);
  EXPECT_EQ(repo::verify(repo_), std::vector<std::string>{});
  ASSERT_EQ(ids_of(repo::list(repo_, {}, {})), std::vector<std::string>{id});
  repo::restore(repo_, id, target_, false, false, false, quiet_);
  EXPECT_EQ(read_file(restored_at(target_, source_) / "tool"), "#!/bin/sh\n");
  // The source had mode 0777, but with no mode in the manifest the file falls back to 0600, the
  // narrowest that its owner can still work with.
  EXPECT_EQ(mode_of(restored_at(target_, source_) / "tool"), fs::perms::owner_read | fs::perms::owner_write);
}

// What a killed restore left, its temporary files (by their names, in the
// target and the folders the snapshot names there), goes with the next
// restore into that target; nothing else does, nor anything a link leads to.
TEST_F(BkRepository, TheNextRestoreRemovesWhatAKilledOneLeft) {
  make_source();
  repo::init(repo_, "zstd", 1024);
  const std::string id = snapshot(100).snapshot.id;
  repo::restore(repo_, id, target_, false, false, false, quiet_);
  const fs::path at = restored_at(target_, source_);
  // Recorded before anything is planted, so it is the state the second restore has to return to,
  // apart from the entries added to it below.
  const auto whole = tree(target_);
  write_file(target_ / ".bk-restore-0123456789abcdef.tmp", "half");
  write_file(at / "deep" / "er" / ".bk-restore-fedcba9876543210.tmp", "half");
  // A link with a leftover's name that leads nowhere: it is removed as an entry in its own right,
  // without its target being looked for.
  fs::create_symlink("nowhere", at / "deep" / ".bk-restore-00000000000000ff.tmp");
  // Not a restore's: other names, a folder, a folder reached through a link.
  const std::vector<std::string> others = {".bk-restore-0123.tmp",
                                           ".bk-restore-0123456789abcdef0.tmp",
                                           ".bk-restore-0123456789ABCDEF.tmp",
                                           ".bk-restore-0123456789abcdef.tmpx",
                                           "x.bk-restore-0123456789abcdef.tmp",
                                           ".bk-0123456789abcdef.tmp"};
  // A leftover's name is .bk-restore-, exactly sixteen lower-case hex digits and .tmp. These miss
  // it by too few digits, one too many, capitals, something after it, something before it, and a
  // missing "restore-".
  for (const std::string& name : others) write_file(at / name, "mine");
  fs::create_directories(at / ".bk-restore-aaaaaaaaaaaaaaaa.tmp");
  write_file(root_ / "elsewhere" / ".bk-restore-1111111111111111.tmp", "mine");
  fs::remove(at / "hollow");
  fs::create_directory_symlink(root_ / "elsewhere", at / "hollow");

  // Skips what exists, since the files of the first restore are all in place and a plain restore
  // would refuse them.
  repo::restore(repo_, id, target_, false, true, false, quiet_);
  auto expected = whole;
  for (const std::string& name : others) expected[bytes_of(at.lexically_relative(target_) / name)] = "f:mine";
  expected[bytes_of(at.lexically_relative(target_) / ".bk-restore-aaaaaaaaaaaaaaaa.tmp")] = "d";
  expected[bytes_of(at.lexically_relative(target_) / "hollow")] = "l:" + bytes_of(root_ / "elsewhere");
  EXPECT_EQ(tree(target_), expected);
  EXPECT_EQ(tree(root_ / "elsewhere"),
            (std::map<std::string, std::string>{{".bk-restore-1111111111111111.tmp", "f:mine"}}));
}

// A flush that cannot open the snapshot's folder says why (here the folder
// was taken away just before), from the call that failed.
TEST_F(BkRepository, AFlushThatCannotOpenItsFolderNamesTheCause) {
  make_source();
  repo::init(repo_, "zstd", 1024);
  class TakeAway final : public repo::Progress {
   public:
    TakeAway(fs::path tmp, fs::path to) : tmp_(std::move(tmp)), to_(std::move(to)) {}
    void step(std::uint64_t done, std::uint64_t total, std::string_view) override {
      // At the last step the content is written but not yet flushed, so the folder vanishes
      // between the two.
      if (done == total)
        for (const auto& building : fs::directory_iterator(tmp_)) fs::rename(building.path(), to_);
    }
    [[nodiscard]] bool cancelled() const override { return false; }

   private:
    fs::path tmp_, to_;
  } take_away(repo_ / "tmp", root_ / "taken");
  try {
    repo::create(repo_, {source_}, {}, {}, false, take_away);
    ADD_FAILURE() << "a snapshot was made without its folder";
  } catch (const repo::Failure& failure) {
    const std::string message = failure.what();
    EXPECT_EQ(failure.kind, "Io");
    EXPECT_NE(message.find(std::strerror(ENOENT)), std::string::npos) << message;
    // EBADF is what a flush reports when it is handed the descriptor of an open that failed. Its
    // absence shows that the message comes from the open and not from a call made after it.
    EXPECT_EQ(message.find(std::strerror(EBADF)), std::string::npos) << message;
  }
  EXPECT_TRUE(fs::exists(root_ / "taken"));
  EXPECT_TRUE(repo::list(repo_, {}, {}).empty());
}

#if !defined(_WIN32)
// A file of the snapshot's data replaced by a link, to a file of the same
// bytes even: the restore reads the file itself or nothing, never where a
// link leads (a repository may be another's to write).
TEST_F(BkRepository, ARestoreNeverReadsThroughALinkInTheSnapshotsData) {
  repo::init(repo_, "zstd", 1024);
  write_file(source_ / "secret", "key");
  const repo::Created created = repo::create(repo_, {source_}, {}, {}, false, quiet_);
  const fs::path stored =
      repo_ / "snapshots" / created.snapshot.id / "data" / fs::absolute(source_).relative_path() / "secret";
  const fs::path elsewhere = root_ / "elsewhere";
  // The same three bytes as the stored file, so size and hash agree with the manifest and the link
  // itself is the only thing to refuse.
  write_file(elsewhere, "key");
  fs::remove(stored);
  fs::create_symlink(elsewhere, stored);
  EXPECT_EQ(failure_kind([&] { repo::restore(repo_, created.snapshot.id, target_, false, false, false, quiet_); }),
            "Io");
  EXPECT_FALSE(fs::exists(restored_at(target_, source_) / "secret"));
  // verify reports it as well, although what it would read through the link matches the recorded
  // hash.
  EXPECT_EQ(repo::verify(repo_).size(), 1u);
}
#endif

// A path reached through a link the snapshot stores as a link is refused:
// nothing is stored under a link. Given the other way round, the link's
// place is stored as the folder it leads to.
TEST_F(BkRepository, APathThroughALinkStoredBeforeItIsRefused) {
  const fs::path victim = root_ / "victim";
  fs::create_directories(victim / "sub" / "deeper");
  fs::create_directories(source_);
  fs::create_directory_symlink(victim, source_ / "link");
  repo::init(repo_, "zstd", 1024);
  // The link comes first and is stored as a link, so link/sub would have to be stored beneath it.
  // The whole create is refused, and no snapshot with just the first path remains.
  EXPECT_EQ(failure_kind([&] {
              repo::create(repo_, {source_ / "link", source_ / "link" / "sub"}, {}, {}, false, quiet_);
            }),
            "Io");
  EXPECT_TRUE(repo::list(repo_, {}, {}).empty());
  // With link/sub first, link is needed as a folder to hold it and is stored as one, so the link
  // given afterwards has its place taken already.
  const repo::Created created =
      repo::create(repo_, {source_ / "link" / "sub", source_ / "link"}, {}, {}, false, quiet_);
  EXPECT_EQ(repo::verify(repo_), std::vector<std::string>{});
  repo::restore(repo_, created.snapshot.id, target_, false, false, false, quiet_);
  EXPECT_EQ(tree(restored_at(target_, source_)),
            (std::map<std::string, std::string>{{"link", "d"}, {"link/sub", "d"}, {"link/sub/deeper", "d"}}));
  // The folder that the link leads to is unchanged, both by storing through it and by restoring.
  EXPECT_EQ(tree(victim), (std::map<std::string, std::string>{{"sub", "d"}, {"sub/deeper", "d"}}));
}

// A link in place of the repository's tmp/ or trash/ is refused by every
// writer, never followed: what it leads to is not the repository's to clean.
TEST_F(BkRepository, WritersNeverCleanWhereALinkInTheRepositoryLeads) {
  make_source();
  repo::init(repo_, "zstd", 1024);
  write_file(root_ / "victim" / "mine", "mine");
  for (const char* folder : {"tmp", "trash"}) {
    fs::remove_all(repo_ / folder);
    fs::create_directory_symlink(root_ / "victim", repo_ / folder);
    // Writers clear tmp/ and trash/ before their own work, so both a create and a mere change of a
    // setting have to notice the link first.
    EXPECT_EQ(failure_kind([&] { repo::create(repo_, {source_}, {}, {}, false, quiet_); }), "Io") << folder;
    EXPECT_EQ(failure_kind([&] { repo::config_set(repo_, "exclude", "*.o"); }), "Io") << folder;
    EXPECT_EQ(tree(root_ / "victim"), (std::map<std::string, std::string>{{"mine", "f:mine"}})) << folder;
    // Deletes the link and not the folder it leads to. A real folder takes its place again, so
    // that the next round has one link in the repository and not two.
    fs::remove(repo_ / folder);
    fs::create_directory(repo_ / folder);
  }
}
#endif

}  // namespace
