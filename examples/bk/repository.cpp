// bk's repository: the folder layout, the manifest and the locking described
// in repository.hpp, and each command's work.
#include "repository.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace bk::repository {

namespace fs = std::filesystem;

Failure::Failure(std::string kind_, const std::string& message) : std::runtime_error(message), kind(std::move(kind_)) {}

namespace {

constexpr std::string_view kMarker = "# bk repository 1";
constexpr std::string_view kManifestHeader = "bk snapshot 1";

std::atomic<std::int64_t> lock_wait_ms{5000};

[[noreturn]] void fail(std::string kind, const std::string& message) { throw Failure(std::move(kind), message); }

// ---- names as bytes ----

// A path's bytes: on POSIX as the system has them, on Windows in UTF-8.
std::string bytes_of(const fs::path& path) {
#if defined(_WIN32)
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
#else
  return path.string();
#endif
}

// bytes_of with '/' between the parts.
std::string generic_bytes_of(const fs::path& path) {
#if defined(_WIN32)
  const std::u8string text = path.generic_u8string();
  return {text.begin(), text.end()};
#else
  return path.generic_string();
#endif
}

fs::path path_of(std::string_view bytes) {
#if defined(_WIN32)
  return fs::path(std::u8string(bytes.begin(), bytes.end()));
#else
  return fs::path(std::string(bytes));
#endif
}

std::string shown(const fs::path& path) { return bytes_of(path); }

// Every byte outside '!'..'~', and '%', as %XX.
std::string escape(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > ' ' && byte < 0x7f && byte != '%') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_digit(text[i + 1]), low = hex_digit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// A stored name: parts separated by '/', none empty, "." or "..", and no NUL
// (which the system would read as the end of "..\0a"): it stays inside the
// folder it is restored into.
bool safe_name(std::string_view name) {
  if (name.empty()) return false;
  for (const std::string_view part : split(name, '/')) {
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) return false;
#if defined(_WIN32)
    if (part.find_first_of("\\:") != std::string_view::npos) return false;
#endif
  }
  return true;
}

// Ids are made of digits, letters and '-' only: one never names a path outside snapshots/.
bool valid_id(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
  });
}

std::uint64_t fnv1a(std::uint64_t hash, const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}
constexpr std::uint64_t kFnvStart = 0xcbf29ce484222325ULL;

std::string hex64(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::string random_hex() {
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return hex64(engine() ^ (counter.fetch_add(1) * 0x9e3779b97f4a7c15ULL));
}

// ---- time ----

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

// The proleptic Gregorian date of day DAYS since 1970-01-01.
Civil civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = floor_div(days, 146097);
  const auto day_of_era = static_cast<std::uint64_t>(days - era * 146097);
  const std::uint64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::uint64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::uint64_t shifted_month = (5 * day_of_year + 2) / 153;
  const auto day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2), month, day};
}

std::string id_time(std::int64_t time) {
  const std::int64_t days = floor_div(time, 86400);
  const std::int64_t second = time - days * 86400;
  const Civil date = civil_from_days(days);
  char text[40];
  std::snprintf(text,
                sizeof text,
                "%04lld%02u%02uT%02d%02d%02dZ",
                static_cast<long long>(date.year),
                date.month,
                date.day,
                static_cast<int>(second / 3600),
                static_cast<int>(second / 60 % 60),
                static_cast<int>(second % 60));
  return text;
}

std::int64_t system_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// ---- files ----

// Whether symbolic links are stored and restored here (POSIX); Windows leaves them out.
#if defined(_WIN32)
constexpr bool kLinks = false;
#else
constexpr bool kLinks = true;
#endif

// Creates the folder PATH, open to its owner only (what the repository and a
// restore create); false when a folder is there already.
bool make_folder(const fs::path& path) {
#if defined(_WIN32)
  return fs::create_directory(path);
#else
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  const int error = errno;
  std::error_code ignored;
  if (error == EEXIST && fs::is_directory(fs::symlink_status(path, ignored))) return false;
  fail("Io", "cannot create " + shown(path) + ": " + std::strerror(error));
#endif
}

// A folder reached from a restore's target without following a link: on
// POSIX by descriptor, each folder opened from the one above it with
// O_NOFOLLOW and each name made or moved relative to it, so that a link put
// in the target, even while bk restores, leads no write outside it; on
// Windows by path, each folder checked as it is reached to be no link nor
// junction.
class Folder {
 public:
  // The target itself, as given: the user named it, link or not.
  explicit Folder(const fs::path& path) : path_(path) {
#if !defined(_WIN32)
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) fail("Io", "cannot open " + shown(path) + ": " + std::strerror(errno));
#endif
  }
  // The folder LEAF in IN: anything else there, a link to a folder too, is in the way.
  Folder(const Folder& in, std::string_view leaf) : path_(in / leaf) {
#if defined(_WIN32)
    const DWORD attributes = GetFileAttributesW(path_.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (!folder) fail("InTheWay", shown(path_) + " is in the way: it is not a folder, or is a link");
#else
    fd_ = ::openat(in.fd_, std::string(leaf).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ >= 0) return;
    if (errno == ELOOP || errno == ENOTDIR || errno == EMLINK || errno == ENOENT)
      fail("InTheWay", shown(path_) + " is in the way: it is not a folder, or is a link");
    fail("Io", "cannot open " + shown(path_) + ": " + std::strerror(errno));
#endif
  }
  Folder(Folder&& other) noexcept : path_(std::move(other.path_)) { std::swap(fd_, other.fd_); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  Folder& operator=(Folder&&) = delete;
  ~Folder() {
#if !defined(_WIN32)
    if (fd_ >= 0) ::close(fd_);
#endif
  }

  fs::path operator/(std::string_view leaf) const { return path_ / path_of(leaf); }
  int fd() const { return fd_; }

  // A new folder LEAF.
  void make(std::string_view leaf) const {
#if defined(_WIN32)
    if (CreateDirectoryW((*this / leaf).c_str(), nullptr)) return;
    const bool there = GetLastError() == ERROR_ALREADY_EXISTS;
    const std::string why;
#else
    if (::mkdirat(fd_, std::string(leaf).c_str(), 0700) == 0) return;
    const bool there = errno == EEXIST;
    const std::string why = std::string(": ") + std::strerror(errno);
#endif
    if (there) fail("InTheWay", shown(*this / leaf) + " is in the way: it appeared while bk restored");
    fail("Io", "cannot create " + shown(*this / leaf) + why);
  }

  // A new symbolic link LEAF to TARGET.
  void link(std::string_view target, std::string_view leaf) const {
#if defined(_WIN32)
    fs::create_symlink(path_of(target), *this / leaf);
#else
    if (::symlinkat(std::string(target).c_str(), fd_, std::string(leaf).c_str()) != 0)
      fail("Io", "cannot create " + shown(*this / leaf) + ": " + std::strerror(errno));
#endif
  }

  // Moves FROM to TO. Unless REPLACE, never over something already there:
  // then it returns false and leaves FROM as it was.
  bool move(std::string_view from, std::string_view to, bool replace) const {
#if defined(_WIN32)
    if (MoveFileExW((*this / from).c_str(), (*this / to).c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) return true;
    const DWORD error = GetLastError();
    if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) return false;
    const std::string why;
#else
    const std::string a(from), b(to);
    if (replace) {
      if (::renameat(fd_, a.c_str(), fd_, b.c_str()) == 0) return true;
    } else if (::linkat(fd_, a.c_str(), fd_, b.c_str(), 0) == 0) {  // a hard link is made only where nothing is
      ::unlinkat(fd_, a.c_str(), 0);                                // then the temporary name goes
      return true;
    } else if (errno == EEXIST) {
      return false;
    } else if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK) {
      // A file system without hard links: look, then rename.
      struct stat there {};
      if (::fstatat(fd_, b.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) return false;
      if (::renameat(fd_, a.c_str(), fd_, b.c_str()) == 0) return true;
    }
    const std::string why = std::string(": ") + std::strerror(errno);
#endif
    fail("Io", "cannot move " + shown(*this / from) + " to " + shown(*this / to) + why);
  }

  // Removes LEAF, a FOLDER (only when empty) or not (a file or a link, never
  // what a link leads to); quietly: what cannot be removed stays.
  void remove(std::string_view leaf, bool folder) const {
#if defined(_WIN32)
    folder ? RemoveDirectoryW((*this / leaf).c_str()) : DeleteFileW((*this / leaf).c_str());
#else
    ::unlinkat(fd_, std::string(leaf).c_str(), folder ? AT_REMOVEDIR : 0);
#endif
  }

  // The names in the folder.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
#if defined(_WIN32)
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(path_, error)) found.push_back(bytes_of(entry.path().filename()));
#else
    const int copy = ::dup(fd_);
    DIR* const folder = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!folder) {
      const std::string why = std::strerror(errno);
      if (copy >= 0) ::close(copy);
      fail("Io", "cannot read " + shown(path_) + ": " + why);
    }
    ::rewinddir(folder);
    while (const dirent* entry = ::readdir(folder))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        found.emplace_back(entry->d_name);
    ::closedir(folder);
#endif
    return found;
  }

 private:
  fs::path path_;
  int fd_ = -1;  // POSIX
};

// The folders of a target open from it down to one of them, each opened from
// the one above it: the next folder asked for opens only what differs.
class Folders {
 public:
  explicit Folders(const fs::path& target) { open_.emplace_back(target); }

  // The folder NAME ('/' between its parts; "" for the target).
  const Folder& at(std::string_view name) {
    const std::vector<std::string_view> parts = name.empty() ? std::vector<std::string_view>{} : split(name, '/');
    std::size_t same = 0;
    while (same < parts.size() && same < names_.size() && names_[same] == parts[same]) ++same;
    while (open_.size() > same + 1) open_.pop_back();
    names_.resize(same);
    for (std::size_t i = same; i < parts.size(); ++i) {
      Folder next(open_.back(), parts[i]);
      open_.push_back(std::move(next));
      names_.emplace_back(parts[i]);
    }
    return open_.back();
  }

 private:
  std::vector<Folder> open_;        // the target, then each folder below the one before
  std::vector<std::string> names_;  // the name of each but the target
};

// A file being written, created new (never over an existing one, nor through
// a link) and readable by its owner only, until set_mode(); flushed to disk by finish().
class Output {
 public:
  explicit Output(const fs::path& path) : path_(path) {
#if defined(_WIN32)
    create();
#else
    create(AT_FDCWD, path.c_str());
#endif
  }
  // The new file LEAF in IN.
  Output(const Folder& in, std::string_view leaf) : path_(in / leaf) {
#if defined(_WIN32)
    (void)in;
    create();
#else
    create(in.fd(), std::string(leaf).c_str());
#endif
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { close(); }

  void write(const char* data, std::size_t size) {
    while (size > 0) {
#if defined(_WIN32)
      DWORD wrote = 0;
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      if (!WriteFile(handle_, data, chunk, &wrote, nullptr)) fail("Io", "cannot write " + shown(path_));
#else
      const ssize_t wrote = ::write(fd_, data, size);
      if (wrote < 0) {
        if (errno == EINTR) continue;
        fail("Io", "cannot write " + shown(path_) + ": " + std::strerror(errno));
      }
#endif
      data += wrote;
      size -= static_cast<std::size_t>(wrote);
    }
  }
  void write(std::string_view text) { write(text.data(), text.size()); }

  // Gives the file the permission bits MODE (POSIX; Windows has none to give).
  void set_mode([[maybe_unused]] unsigned mode) {
#if !defined(_WIN32)
    if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0)
      fail("Io", "cannot change the mode of " + shown(path_) + ": " + std::strerror(errno));
#endif
  }

  // Flushes what was written to disk (unless the caller flushes the whole
  // file system later) and closes the file.
  void finish(bool flush = true) {
#if defined(_WIN32)
    if (flush && !FlushFileBuffers(handle_)) fail("Io", "cannot flush " + shown(path_));
#else
    if (flush && ::fsync(fd_) != 0) fail("Io", "cannot flush " + shown(path_) + ": " + std::strerror(errno));
#endif
    if (!close()) fail("Io", "cannot close " + shown(path_));
  }

 private:
#if defined(_WIN32)
  void create() {
    handle_ = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) fail("Io", "cannot create " + shown(path_));
  }
#else
  void create(int at, const char* name) {
    do fd_ = ::openat(at, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) fail("Io", "cannot create " + shown(path_) + ": " + std::strerror(errno));
  }
#endif

  bool close() {
    bool closed = true;
#if defined(_WIN32)
    if (handle_ != INVALID_HANDLE_VALUE) closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
#else
    if (fd_ >= 0) closed = ::close(fd_) == 0;
    fd_ = -1;
#endif
    return closed;
  }

  fs::path path_;
#if defined(_WIN32)
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
};

// Flushes a folder's names to disk (POSIX; Windows has no such call, nor needs it for a rename to hold).
void sync_folder([[maybe_unused]] const fs::path& folder) {
#if !defined(_WIN32)
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
#endif
}

// Whether sync_file_system() flushes a whole file system in one call here
// (Linux); elsewhere each file is flushed as it is closed.
#if defined(__linux__)
constexpr bool one_sync = true;
#else
constexpr bool one_sync = false;
#endif

// Flushes everything written to the file system that holds FOLDER (Linux:
// one call for all of a snapshot's files, where a flush each costs a
// snapshot of many small files most of its time).
void sync_file_system([[maybe_unused]] const fs::path& folder) {
#if defined(__linux__)
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::syncfs(fd) != 0) {
    const std::string why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    fail("Io", "cannot flush " + shown(folder) + ": " + why);
  }
  ::close(fd);
#endif
}

struct Copied {
  std::uint64_t size = 0, hash = kFnvStart;
};

// Copies FROM into OUT, returning its size and FNV-1a hash.
Copied copy_into(const fs::path& from, Output& out) {
  std::vector<char> buffer(1 << 16);
  Copied copied;
#if defined(_WIN32)
  std::ifstream in(from, std::ios::binary);
  if (!in) fail("Io", "cannot read " + shown(from));
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    copied.hash = fnv1a(copied.hash, buffer.data(), got);
    copied.size += got;
    out.write(buffer.data(), got);
  }
  if (in.bad()) fail("Io", "cannot read " + shown(from));
#else
  // The file itself, never what a link put in its place leads to.
  const int fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) fail("Io", "cannot read " + shown(from) + ": " + std::strerror(errno));
  const std::unique_ptr<const int, void (*)(const int*)> closer(&fd, [](const int* open) { ::close(*open); });
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) fail("Io", "cannot read " + shown(from) + ": not a file");
  while (true) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("Io", "cannot read " + shown(from) + ": " + std::strerror(errno));
    if (got == 0) break;
    const auto size = static_cast<std::size_t>(got);
    copied.hash = fnv1a(copied.hash, buffer.data(), size);
    copied.size += size;
    out.write(buffer.data(), size);
  }
#endif
  return copied;
}

// Removes FOLDER if it is an empty folder, and nothing else.
void remove_empty_folder(const fs::path& folder) {
#if defined(_WIN32)
  RemoveDirectoryW(folder.c_str());
#else
  ::rmdir(folder.c_str());
#endif
}

std::optional<Copied> hash_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<char> buffer(1 << 16);
  Copied copied;
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    copied.hash = fnv1a(copied.hash, buffer.data(), got);
    copied.size += got;
  }
  if (in.bad()) return std::nullopt;
  return copied;
}

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

// Moves the file FROM over TO: a rename, so that TO is never seen half written.
void replace_file(const fs::path& from, const fs::path& to) {
#if defined(_WIN32)
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
    fail("Io", "cannot move " + shown(from) + " to " + shown(to));
#else
  if (::rename(from.c_str(), to.c_str()) != 0)
    fail("Io", "cannot move " + shown(from) + " to " + shown(to) + ": " + std::strerror(errno));
#endif
}

void write_whole(const fs::path& path, std::string_view text) {
  Output out(path);
  out.write(text);
  out.finish();
}

// ---- the lock ----

class Lock {
 public:
  Lock(const fs::path& repo, bool exclusive) {
    const fs::path path = repo / "lock";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lock_wait_ms.load());
#if defined(_WIN32)
    handle_ = CreateFileW(path.c_str(),
                          GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr,
                          OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    if (handle_ == INVALID_HANDLE_VALUE)
      handle_ = CreateFileW(path.c_str(),
                            GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr,
                            OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL,
                            nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) fail("Io", "cannot open " + shown(path));
    while (true) {
      OVERLAPPED overlapped{};
      const DWORD flags = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY;
      if (LockFileEx(handle_, flags, 0, 1, 0, &overlapped)) return;
      if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) {
        CloseHandle(handle_);
        fail("Io", "cannot lock " + shown(path));
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        CloseHandle(handle_);
        fail("Locked", "another bk is working on " + shown(repo));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
#else
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0 && (errno == EACCES || errno == EROFS)) fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) fail("Io", "cannot open " + shown(path) + ": " + std::strerror(errno));
    while (true) {
      if (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) {
        const int error = errno;
        ::close(fd_);
        fail("Io", "cannot lock " + shown(path) + ": " + std::strerror(error));
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        ::close(fd_);
        fail("Locked", "another bk is working on " + shown(repo));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
#endif
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  ~Lock() {
#if defined(_WIN32)
    CloseHandle(handle_);  // the lock goes with the handle
#else
    ::close(fd_);  // the lock goes with the descriptor
#endif
  }

 private:
#if defined(_WIN32)
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
};

// ---- settings ----

struct Settings {
  std::string compression = "zstd";
  std::string chunk_size = "1024";
  std::string exclude;
};

constexpr std::array<std::string_view, 3> kKeys = {"compression", "chunk-size", "exclude"};

bool valid_glob(std::string_view glob);

// What is wrong with VALUE for KEY; empty when nothing.
std::string setting_problem(std::string_view key, std::string_view value) {
  if (value.find_first_of("\r\n") != std::string_view::npos) return "a setting is one line";
  if (key == "compression") {
    if (value == "zstd" || value == "lz4" || value == "none") return {};
    return "compression is one of zstd, lz4, none, not '" + std::string(value) + "'";
  }
  if (key == "chunk-size") {
    const bool digits = !value.empty() && value.size() <= 6 &&
                        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    const long kib = digits ? std::stol(std::string(value)) : 0;
    if (digits && kib >= 64 && kib <= 65536) return {};
    return "chunk-size is a number of KiB from 64 to 65536, not '" + std::string(value) + "'";
  }
  if (key == "exclude") {
    if (value.empty()) return {};
    for (const std::string_view glob : split(value, ','))
      if (glob.empty() || !valid_glob(glob))
        return "exclude is a list of globs separated by commas, not '" + std::string(value) + "'";
    return {};
  }
  return "no setting is named '" + std::string(key) + "' (compression, chunk-size, exclude)";
}

std::string* field(Settings& settings, std::string_view key) {
  if (key == "compression") return &settings.compression;
  if (key == "chunk-size") return &settings.chunk_size;
  if (key == "exclude") return &settings.exclude;
  return nullptr;
}

Settings read_settings(const fs::path& repo) {
  const std::optional<std::string> text = read_text(repo / "bk.conf");
  if (!text) fail("NotARepository", shown(repo) + " is not a bk repository");
  const std::vector<std::string_view> lines = split(*text, '\n');
  if (lines.empty() || lines.front() != kMarker) fail("NotARepository", shown(repo) + " is not a bk repository");
  Settings settings;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t equals = lines[i].find('=');
    if (equals == std::string_view::npos) continue;
    if (std::string* value = field(settings, lines[i].substr(0, equals))) *value = lines[i].substr(equals + 1);
  }
  return settings;
}

// Replaces bk.conf whole: written beside it, then renamed over it.
void write_settings(const fs::path& repo, const Settings& settings) {
  std::string text(kMarker);
  text += "\ncompression=" + settings.compression + "\nchunk-size=" + settings.chunk_size +
          "\nexclude=" + settings.exclude + "\n";
  const fs::path fresh = repo / "bk.conf.new";
  std::error_code ignored;
  fs::remove(fresh, ignored);
  write_whole(fresh, text);
  replace_file(fresh, repo / "bk.conf");
  sync_folder(repo);
}

// Deletes what killed runs left: snapshots half built or half removed. A
// link in place of tmp/ or trash/ is refused, never followed: what it leads
// to is not the repository's.
void clean_leftovers(const fs::path& repo) {
  std::error_code error;
  for (const char* name : {"tmp", "trash"}) {
    const fs::path folder = repo / name;
    const fs::file_status status = fs::symlink_status(folder, error);
    if (!fs::exists(status)) make_folder(folder);
    if (fs::exists(status) && !fs::is_directory(status)) fail("Io", shown(folder) + " is not a folder");
    for (const auto& entry : fs::directory_iterator(folder, error)) fs::remove_all(entry.path(), error);
  }
  fs::remove(repo / "bk.conf.new", error);
}

// ---- manifests ----

// The mode a file restores with when its manifest, written before modes were
// kept, has none: its owner's to read and write, nobody else's.
constexpr unsigned kUnknownMode = 0600;

std::string octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode);
  return text;
}

struct Entry {
  char kind = 'd';   // 'd' a folder, 'f' a file, 'l' a symbolic link
  std::string name;  // its bytes, parts separated by '/'
  std::uint64_t size = 0, hash = kFnvStart;
  unsigned mode = kUnknownMode;  // a file's permission bits
  std::string target;            // a link's
  fs::path source;               // while a snapshot is made: where the file is read from

  static Entry folder(std::string name) { return {'d', std::move(name), 0, kFnvStart, 0, {}, {}}; }
  static Entry file(std::string name, std::uint64_t size, std::uint64_t hash, unsigned mode, fs::path source = {}) {
    return {'f', std::move(name), size, hash, mode, {}, std::move(source)};
  }
  static Entry link(std::string name, std::string target) {
    return {'l', std::move(name), 0, kFnvStart, 0, std::move(target), {}};
  }
};

struct Manifest {
  Snapshot snapshot;
  std::vector<Entry> entries;
};

std::string manifest_text(const Manifest& manifest) {
  const Snapshot& snapshot = manifest.snapshot;
  std::string text(kManifestHeader);
  text += "\nid " + snapshot.id + "\ntime " + std::to_string(snapshot.time) + "\n";
  for (const std::string& tag : snapshot.tags) text += "tag " + escape(tag) + "\n";
  for (const fs::path& path : snapshot.paths) text += "path " + escape(bytes_of(path)) + "\n";
  for (const Entry& entry : manifest.entries) {
    switch (entry.kind) {
      case 'd': text += "d " + escape(entry.name) + "\n"; break;
      case 'f':
        text += "f " + std::to_string(entry.size) + " " + hex64(entry.hash) + " " + octal(entry.mode) + " " +
                escape(entry.name) + "\n";
        break;
      default: text += "l " + escape(entry.target) + " " + escape(entry.name) + "\n"; break;
    }
  }
  text += "files " + std::to_string(snapshot.files) + "\nbytes " + std::to_string(snapshot.bytes) + "\nend\n";
  return text;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text, int base = 10) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
  }
  return value;
}

// The manifest in TEXT; nullopt when it is incomplete or not one.
std::optional<Manifest> parse_manifest(std::string_view text) {
  if (text.size() < 5 || text.substr(text.size() - 5) != "\nend\n") return std::nullopt;
  std::vector<std::string_view> lines = split(text.substr(0, text.size() - 5), '\n');
  if (lines.empty() || lines.front() != kManifestHeader) return std::nullopt;
  Manifest manifest;
  Snapshot& snapshot = manifest.snapshot;
  bool has_id = false, has_time = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> fields = split(lines[i], ' ');
    const std::string_view key = fields.front();
    if (key == "id" && fields.size() == 2 && valid_id(fields[1])) {
      snapshot.id = fields[1];
      has_id = true;
    } else if (key == "time" && fields.size() == 2) {
      const bool negative = fields[1].starts_with('-');
      const auto magnitude = parse_unsigned(fields[1].substr(negative ? 1 : 0));
      if (!magnitude || *magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
      snapshot.time = negative ? -static_cast<std::int64_t>(*magnitude) : static_cast<std::int64_t>(*magnitude);
      has_time = true;
    } else if ((key == "tag" || key == "path") && fields.size() == 2) {
      const auto value = unescape(fields[1]);
      if (!value) return std::nullopt;
      if (key == "tag") {
        snapshot.tags.push_back(*value);
      } else {
        snapshot.paths.push_back(path_of(*value));
      }
    } else if ((key == "files" || key == "bytes") && fields.size() == 2) {
      const auto value = parse_unsigned(fields[1]);
      if (!value) return std::nullopt;
      (key == "files" ? snapshot.files : snapshot.bytes) = *value;
    } else if (key == "d" && fields.size() == 2) {
      const auto name = unescape(fields[1]);
      if (!name) return std::nullopt;
      manifest.entries.push_back(Entry::folder(*name));
    } else if (key == "f" && (fields.size() == 4 || fields.size() == 5)) {  // the mode is new: older ones have none
      const auto size = parse_unsigned(fields[1]);
      const auto hash = fields[2].size() == 16 ? parse_unsigned(fields[2], 16) : std::nullopt;
      const auto mode = fields.size() == 5 ? parse_unsigned(fields[3], 8) : std::optional<std::uint64_t>(kUnknownMode);
      const auto name = unescape(fields.back());
      if (!size || !hash || !mode || *mode > 0777 || !name) return std::nullopt;
      manifest.entries.push_back(Entry::file(*name, *size, *hash, static_cast<unsigned>(*mode)));
    } else if (key == "l" && fields.size() == 3) {
      const auto target = unescape(fields[1]);
      const auto name = unescape(fields[2]);
      if (!target || !name) return std::nullopt;
      manifest.entries.push_back(Entry::link(*name, *target));
    } else {
      return std::nullopt;
    }
  }
  if (!has_id || !has_time) return std::nullopt;
  return manifest;
}

// What makes MANIFEST no snapshot bk made, one that could lead a restore
// astray: a name that leaves its folder, a name given twice, a name in a
// folder the manifest does not name as one before it (under a link, say),
// counts of files and bytes not its own. Empty when nothing.
std::string manifest_problem(const Manifest& manifest) {
  std::set<std::string> names, folders;
  std::uint64_t files = 0, bytes = 0;
  for (const Entry& entry : manifest.entries) {
    if (!safe_name(entry.name)) return "'" + entry.name + "' is not a name within the snapshot";
    if (!names.insert(entry.name).second) return entry.name + " is named twice";
    if (entry.kind == 'l' && entry.target.find('\0') != std::string::npos)
      return "the link " + entry.name + " has a target no link can hold";
    const std::size_t slash = entry.name.rfind('/');
    if (slash != std::string::npos && !folders.contains(entry.name.substr(0, slash)))
      return entry.name + " is in " + entry.name.substr(0, slash) + ", which it does not name as a folder before it";
    if (entry.kind == 'd') folders.insert(entry.name);
    files += entry.kind != 'd';
    bytes += entry.size;
  }
  if (files != manifest.snapshot.files || bytes != manifest.snapshot.bytes)
    return "its counts of files and bytes are wrong";
  return {};
}

// What is wrong with ENTRY as the snapshot's folder DATA holds it; empty when
// nothing. Its folders are taken to have been found sound (no links among
// them). Only with BYTES is a file read, and its size and hash checked.
std::string stored_problem(const fs::path& data, const Entry& entry, bool bytes) {
  std::error_code error;
  const fs::path stored = data / path_of(entry.name);
  const fs::file_status status = fs::symlink_status(stored, error);
  if (entry.kind == 'd') return fs::is_directory(status) ? "" : entry.name + " is not a folder";
  if (entry.kind == 'l')
    return fs::is_symlink(status) && bytes_of(fs::read_symlink(stored, error)) == entry.target
               ? ""
               : entry.name + " is not the link it was";
  if (!fs::is_regular_file(status)) return entry.name + " is missing or not a file";
  if (!bytes) return {};
  const std::optional<Copied> copied = hash_of(stored);
  return copied && copied->size == entry.size && copied->hash == entry.hash ? ""
                                                                            : entry.name + " is not as it was stored";
}

fs::path snapshots_of(const fs::path& repo) { return repo / "snapshots"; }

// The snapshot in FOLDER, when whole and named by its id.
std::optional<Manifest> load(const fs::path& folder) {
  const std::optional<std::string> text = read_text(folder / "manifest");
  if (!text) return std::nullopt;
  std::optional<Manifest> manifest = parse_manifest(*text);
  if (!manifest || bytes_of(folder.filename()) != manifest->snapshot.id) return std::nullopt;
  return manifest;
}

Manifest load_id(const fs::path& repo, const std::string& id) {
  std::optional<Manifest> manifest;
  if (valid_id(id)) manifest = load(snapshots_of(repo) / id);
  if (!manifest) fail("NoSuchSnapshot", "no snapshot " + id + " in " + shown(repo));
  return *std::move(manifest);
}

bool newer(const Snapshot& a, const Snapshot& b) { return a.time != b.time ? a.time > b.time : a.id > b.id; }

// Every whole snapshot, newest first. One removed while they are read is left out.
std::vector<Snapshot> all_snapshots(const fs::path& repo) {
  std::vector<Snapshot> snapshots;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(snapshots_of(repo), error))
    if (std::optional<Manifest> manifest = load(entry.path())) snapshots.push_back(std::move(manifest->snapshot));
  if (error) fail("Io", "cannot read " + shown(snapshots_of(repo)) + ": " + error.message());
  std::sort(snapshots.begin(), snapshots.end(), newer);
  return snapshots;
}

// A new id for a snapshot taken at TIME: its UTC time, then a counter past
// those of the snapshots of the same second.
std::string new_id(const fs::path& repo, std::int64_t time) {
  const std::string prefix = id_time(time) + "-";
  std::uint64_t next = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(snapshots_of(repo), error)) {
    const std::string name = bytes_of(entry.path().filename());
    if (!name.starts_with(prefix)) continue;
    if (const auto counter = parse_unsigned(std::string_view(name).substr(prefix.size())))
      next = std::max(next, *counter + 1);
  }
  std::string counter = std::to_string(next);
  if (counter.size() < 4) counter.insert(0, 4 - counter.size(), '0');
  return prefix + counter;
}

// Takes the snapshots out of snapshots/ (a rename each, so none is ever seen
// half removed), then deletes them.
void discard(const fs::path& repo, const std::vector<Snapshot>& snapshots) {
  const fs::path trash = repo / "trash";
  make_folder(trash);
  for (const Snapshot& snapshot : snapshots) fs::rename(snapshots_of(repo) / snapshot.id, trash / snapshot.id);
  sync_folder(snapshots_of(repo));
  std::error_code ignored;  // what stays is deleted by the next writer
  for (const Snapshot& snapshot : snapshots) fs::remove_all(trash / snapshot.id, ignored);
}

// Runs WORK, reporting a file system's error as a Failure of kind Io.
template <typename Work>
auto guarded(Work&& work) {
  try {
    return work();
  } catch (const fs::filesystem_error& error) {
    throw Failure("Io", error.what());
  }
}

// ---- globs ----

constexpr std::size_t kNone = std::string_view::npos;

// Matches the set that starts at GLOB[AT] ('[') against C; returns the index
// past it, or kNone when it is not closed.
std::size_t match_set(std::string_view glob, std::size_t at, unsigned char c, bool& hit) {
  std::size_t i = at + 1;
  const bool negated = i < glob.size() && (glob[i] == '!' || glob[i] == '^');
  if (negated) ++i;
  bool any = false;
  for (bool first = true; i < glob.size() && (first || glob[i] != ']'); first = false) {
    const auto low = static_cast<unsigned char>(glob[i]);
    auto high = low;
    if (i + 2 < glob.size() && glob[i + 1] == '-' && glob[i + 2] != ']') {
      high = static_cast<unsigned char>(glob[i + 2]);
      i += 3;
    } else {
      i += 1;
    }
    if (low <= c && c <= high) any = true;
  }
  if (i >= glob.size()) return kNone;
  hit = any != negated;
  return i + 1;
}

bool valid_glob(std::string_view glob) {
  for (std::size_t i = 0; i < glob.size(); ++i) {
    if (glob[i] != '[') continue;
    bool hit = false;
    const std::size_t next = match_set(glob, i, 0, hit);
    if (next == kNone) return false;
    i = next - 1;
  }
  return true;
}

// ---- create's walk ----

class Walk {
 public:
  Walk(const fs::path& repo, std::vector<std::string> globs) : repo_(repo), globs_(std::move(globs)) {}

  void root(const fs::path& given) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(given, error);
    if (!fs::exists(status)) fail("Io", "no file or folder " + shown(given));
    fs::path absolute = fs::absolute(given).lexically_normal();
    if (!absolute.has_filename() && absolute != absolute.root_path()) absolute = absolute.parent_path();
    const std::string name = generic_bytes_of(absolute.relative_path());
    if (name.empty()) {  // a root of the file system: what it holds
      if (fs::is_directory(status)) children(given, "");
      return;
    }
    // The folders above it, as folders only; one stored as a link before
    // leads there, and nothing is stored under a link.
    std::string above;
    const std::vector<std::string_view> parts = split(name, '/');
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      above += (i ? "/" : "") + std::string(parts[i]);
      const auto [known, fresh] = seen_.emplace(above, kAboveOnly);
      if (fresh) entries_.push_back(Entry::folder(above));
      if (known->second == 'l') fail("Io", shown(given) + " is reached through a link stored before it");
    }
    visit(given, name, status);
  }

  std::vector<Entry> entries_;
  std::vector<fs::path> found_;  // the entries' sources, in order, the folders above a path given left out

 private:
  bool excluded(std::string_view leaf) const {
    return std::any_of(globs_.begin(), globs_.end(), [&](const std::string& glob) { return glob_match(glob, leaf); });
  }

  void visit(const fs::path& source, const std::string& name, const fs::file_status& status) {
    const std::size_t slash = name.rfind('/');
    if (excluded(slash == std::string::npos ? std::string_view(name) : std::string_view(name).substr(slash + 1)))
      return;
    const auto known = seen_.find(name);
    if (known != seen_.end() && known->second != kAboveOnly) return;  // stored already, by a path given before
    const bool above_only = known != seen_.end();
    seen_[name] = above_only || fs::is_directory(status) ? 'd' : fs::is_symlink(status) ? 'l' : 'f';
    if (fs::is_symlink(status)) {
#if !defined(_WIN32)
      if (above_only) return;
      entries_.push_back(Entry::link(name, bytes_of(fs::read_symlink(source))));
      found_.push_back(source);
#endif
      return;
    }
    if (fs::is_directory(status)) {
      std::error_code error;
      if (fs::equivalent(source, repo_, error)) return;  // the repository holds no copy of itself
      if (!above_only) entries_.push_back(Entry::folder(name));
      found_.push_back(source);
      children(source, name);
    } else if (fs::is_regular_file(status) && !above_only) {
      entries_.push_back(Entry::file(name, fs::file_size(source), kFnvStart, mode_of(status), source));
      found_.push_back(source);
    }
  }

  void children(const fs::path& folder, const std::string& name) {
    std::vector<std::pair<std::string, fs::directory_entry>> inside;
    for (const auto& entry : fs::directory_iterator(folder))
      inside.emplace_back(bytes_of(entry.path().filename()), entry);
    std::sort(inside.begin(), inside.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [leaf, entry] : inside)
      visit(entry.path(), name.empty() ? leaf : (name + '/').append(leaf), entry.symlink_status());
  }

  // A file's permission bits as kept; Windows has only its owner's.
  static unsigned mode_of(const fs::file_status& status) {
#if defined(_WIN32)
    return static_cast<unsigned>(status.permissions() & fs::perms::owner_all);
#else
    return static_cast<unsigned>(status.permissions() & fs::perms::all);
#endif
  }

  static constexpr char kAboveOnly = 0;
  fs::path repo_;
  std::vector<std::string> globs_;
  std::map<std::string, char>
      seen_;  // name: the kind stored ('d', 'f', 'l'), or kAboveOnly (a folder above a path given)
};

}  // namespace

std::chrono::milliseconds lock_wait() { return std::chrono::milliseconds(lock_wait_ms.load()); }
void set_lock_wait(std::chrono::milliseconds wait) { lock_wait_ms = wait.count(); }

bool glob_match(std::string_view glob, std::string_view name) {
  std::size_t g = 0, n = 0, star = kNone, resume = 0;
  while (n < name.size()) {
    if (g < glob.size()) {
      const char c = glob[g];
      if (c == '*') {
        star = g++;
        resume = n;
        continue;
      }
      if (c == '?') {
        ++g;
        ++n;
        continue;
      }
      if (c == '[') {
        bool hit = false;
        const std::size_t next = match_set(glob, g, static_cast<unsigned char>(name[n]), hit);
        if (next == kNone ? name[n] == '[' : hit) {
          g = next == kNone ? g + 1 : next;
          ++n;
          continue;
        }
      } else if (c == name[n]) {
        ++g;
        ++n;
        continue;
      }
    }
    if (star == kNone) return false;
    g = star + 1;
    n = ++resume;
  }
  while (g < glob.size() && glob[g] == '*') ++g;
  return g == glob.size();
}

void init(const fs::path& repo, std::string_view compression, std::uint32_t chunk_kib) {
  guarded([&] {
    const std::string chunk = std::to_string(chunk_kib);
    for (const auto& [key, value] :
         {std::pair<std::string_view, std::string_view>{"compression", compression}, {"chunk-size", chunk}})
      if (const std::string problem = setting_problem(key, value); !problem.empty()) fail("BadSetting", problem);
    const auto is_empty = [&] {
      for (const auto& entry : fs::directory_iterator(repo))
        if (entry.path().filename() != "lock") return false;
      return true;
    };
    std::error_code error;
    const fs::file_status status = fs::status(repo, error);
    if (fs::exists(status) && !fs::is_directory(status)) fail("NotEmpty", shown(repo) + " is not a folder");
    if (fs::exists(status) && !fs::is_empty(repo)) fail("NotEmpty", shown(repo) + " is not empty");
    fs::create_directories(repo);
    fs::permissions(repo, fs::perms::owner_all);  // a backup holds all its owner could read: for the owner only
    const Lock lock(repo, true);
    if (!is_empty()) fail("NotEmpty", shown(repo) + " is not empty");
    for (const char* folder : {"snapshots", "tmp", "trash"}) make_folder(repo / folder);
    Settings settings;
    settings.compression = compression;
    settings.chunk_size = chunk;
    write_settings(repo, settings);  // last: from now on, it is a repository
  });
}

namespace {

// Holds writing to a rate: after each file, waits until the bytes written so
// far are due at that rate, in slices short enough to notice a cancellation.
class Throttle {
 public:
  explicit Throttle(std::optional<double> mib_per_second)
      : bytes_per_second_(mib_per_second.value_or(0) * 1024 * 1024), start_(std::chrono::steady_clock::now()) {}

  void wrote(std::uint64_t bytes, const Progress& progress) {
    if (!(bytes_per_second_ > 0)) return;  // no rate (NaN neither)
    written_ += bytes;
    // Capped at 30 years, well within the clock's ticks (the conversion of a
    // larger count is undefined): a wait as good as endless, until cancelled.
    const double seconds = std::min(static_cast<double>(written_) / bytes_per_second_, 1e9);
    const auto due = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(seconds));
    constexpr auto slice = std::chrono::milliseconds(20);
    for (auto now = std::chrono::steady_clock::now(); now < due; now = std::chrono::steady_clock::now()) {
      if (progress.cancelled()) fail("Cancelled", "the snapshot was cancelled; nothing was stored");
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(due - now, slice));
    }
  }

 private:
  double bytes_per_second_;
  std::chrono::steady_clock::time_point start_;
  std::uint64_t written_ = 0;
};

// A name split at its last '/': its folder ("" for the top) and its leaf.
std::pair<std::string_view, std::string_view> folder_and_leaf(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return {{}, name};
  return {name.substr(0, slash), name.substr(slash + 1)};
}

// A restore writes each file under a temporary name beside its place, then
// renames it there: ".bk-restore-", 16 hex digits, ".tmp".
constexpr std::string_view kTemporaryStart = ".bk-restore-", kTemporaryEnd = ".tmp";

std::string temporary_name() { return (std::string(kTemporaryStart) += random_hex()) += kTemporaryEnd; }

bool is_temporary_name(std::string_view name) {
  if (name.size() != kTemporaryStart.size() + 16 + kTemporaryEnd.size() || !name.starts_with(kTemporaryStart) ||
      !name.ends_with(kTemporaryEnd))
    return false;
  const std::string_view digits = name.substr(kTemporaryStart.size(), 16);
  return std::all_of(
      digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Deletes what restores that were killed left in the target: files and links
// of a temporary name, in the target and in each folder MANIFEST names that
// is a folder there (one reached through a link is not looked into).
void remove_leftovers(Folders& folders, const Manifest& manifest) {
  const auto clean = [&](std::string_view name) {
    try {
      const Folder& folder = folders.at(name);
      for (const std::string& leaf : folder.names())
        if (is_temporary_name(leaf)) folder.remove(leaf, false);
    } catch (const Failure&) {  // no folder there: nothing of a restore's in it
    }
  };
  clean("");
  for (const Entry& entry : manifest.entries)
    if (entry.kind == 'd') clean(entry.name);
}

}  // namespace

Created create(const fs::path& repo,
               const std::vector<fs::path>& paths,
               const std::vector<std::string>& tags,
               const std::vector<std::string>& excludes,
               bool dry_run,
               Progress& progress,
               const Clock& clock,
               std::optional<double> bandwidth) {
  return guarded([&] {
    const Settings settings = read_settings(repo);
    std::vector<std::string> globs(excludes);
    if (!settings.exclude.empty())
      for (const std::string_view glob : split(settings.exclude, ',')) globs.emplace_back(glob);
    for (const std::string& glob : globs)
      if (glob.empty() || !valid_glob(glob)) fail("BadSetting", "'" + glob + "' is not a glob");
    const Lock lock(repo, !dry_run);
    if (!dry_run) clean_leftovers(repo);

    Walk walk(repo, globs);
    for (const fs::path& path : paths) walk.root(path);
    Manifest manifest;
    Snapshot& snapshot = manifest.snapshot;
    snapshot.time = clock ? clock() : system_now();
    snapshot.id = new_id(repo, snapshot.time);
    snapshot.tags = tags;
    snapshot.paths = paths;
    manifest.entries = std::move(walk.entries_);
    Created created{{}, std::move(walk.found_)};
    const auto count = [&] {
      snapshot.files = snapshot.bytes = 0;
      for (const Entry& entry : manifest.entries) {
        snapshot.files += entry.kind != 'd';
        snapshot.bytes += entry.size;
      }
    };
    if (dry_run) {
      count();
      created.snapshot = snapshot;
      return created;
    }

    const fs::path building = repo / "tmp" / snapshot.id;
    const fs::path data = building / "data";
    try {
      make_folder(building);
      make_folder(data);
      std::uint64_t done = 0;
      const std::uint64_t total = manifest.entries.size();
      Throttle throttle(bandwidth);
      for (Entry& entry : manifest.entries) {
        if (progress.cancelled()) fail("Cancelled", "the snapshot was cancelled; nothing was stored");
        const fs::path stored = data / path_of(entry.name);
        if (entry.kind == 'd') {
          make_folder(stored);
        } else if (entry.kind == 'l') {
          fs::create_symlink(path_of(entry.target), stored);
        } else {
          Output out(stored);
          const Copied copied = copy_into(entry.source, out);
          out.finish(!one_sync);
          entry.size = copied.size;
          entry.hash = copied.hash;
          throttle.wrote(copied.size, progress);
        }
        progress.step(++done, total, entry.name);
      }
      count();
      if (one_sync) sync_file_system(building);                     // every file on disk before the manifest names it
      write_whole(building / "manifest", manifest_text(manifest));  // last: it makes the snapshot whole
      sync_folder(data);
      sync_folder(building);
      fs::rename(building, snapshots_of(repo) / snapshot.id);
      sync_folder(snapshots_of(repo));
    } catch (...) {
      std::error_code ignored;
      fs::remove_all(building, ignored);
      throw;
    }
    created.snapshot = snapshot;
    return created;
  });
}

std::vector<Snapshot> list(const fs::path& repo,
                           const std::vector<std::string>& tags,
                           std::optional<std::size_t> limit) {
  return guarded([&] {
    read_settings(repo);
    std::vector<Snapshot> shown_ones;
    for (Snapshot& snapshot : all_snapshots(repo)) {
      if (limit && shown_ones.size() >= *limit) break;
      const bool tagged = tags.empty() || std::any_of(tags.begin(), tags.end(), [&](const std::string& tag) {
                            return std::find(snapshot.tags.begin(), snapshot.tags.end(), tag) != snapshot.tags.end();
                          });
      if (tagged) shown_ones.push_back(std::move(snapshot));
    }
    return shown_ones;
  });
}

std::vector<Snapshot> remove(const fs::path& repo, const std::vector<std::string>& ids) {
  return guarded([&] {
    read_settings(repo);
    const Lock lock(repo, true);
    clean_leftovers(repo);
    std::vector<Snapshot> removed;
    std::set<std::string> named;
    for (const std::string& id : ids)  // every one is found before any is removed
      if (named.insert(id).second) removed.push_back(load_id(repo, id).snapshot);
    discard(repo, removed);
    std::sort(removed.begin(), removed.end(), newer);
    return removed;
  });
}

Restored restore(const fs::path& repo,
                 const std::string& id,
                 const fs::path& target,
                 bool overwrite,
                 bool skip_existing,
                 bool dry_run,
                 Progress& progress) {
  return guarded([&] {
    read_settings(repo);
    const Lock lock(repo, false);
    const Manifest manifest = load_id(repo, id);
    const fs::path data = snapshots_of(repo) / id / "data";
    Restored restored;
    // A snapshot bk did not make, or not stored as its manifest says, is
    // refused before anything is written.
    std::error_code error;
    std::string problem = manifest_problem(manifest);
    if (problem.empty() && !fs::is_directory(fs::symlink_status(data, error))) problem = "it has no data";
    for (auto entry = manifest.entries.begin(); problem.empty() && entry != manifest.entries.end(); ++entry)
      if (kLinks || entry->kind != 'l') problem = stored_problem(data, *entry, false);
    if (!problem.empty()) fail("Io", "snapshot " + id + " is damaged: " + problem);

    const fs::file_status target_status = fs::status(target, error);
    if (fs::exists(target_status) && !fs::is_directory(target_status))
      fail("InTheWay", shown(target) + " is in the way: it is not a folder");

    // Everything in the way, before anything is written. Each name's folder
    // is checked before it (the manifest names it before), so that none is
    // looked for through a link.
    struct Step {
      const Entry* entry;
      fs::path place;
      bool replace;
    };
    std::vector<Step> steps;
    std::vector<std::string> kept_out;  // folders whose place a file keeps: "name/"
    for (const Entry& entry : manifest.entries) {
      if (!kLinks && entry.kind == 'l') continue;
      if (std::any_of(kept_out.begin(), kept_out.end(), [&](const std::string& prefix) {
            return entry.name.starts_with(prefix);
          }))
        continue;
      const fs::path place = target / path_of(entry.name);
      const fs::file_status status = fs::symlink_status(place, error);
      if (!fs::exists(status)) {
        steps.push_back({&entry, place, false});
        continue;
      }
      const bool folder_there = fs::is_directory(status);
      if (entry.kind == 'd' && folder_there) continue;
      if (skip_existing) {
        restored.kept.push_back(place);
        if (entry.kind == 'd') kept_out.push_back(entry.name + "/");
        continue;
      }
      if (entry.kind == 'd' || folder_there)
        fail("InTheWay", shown(place) + " is in the way: a folder never replaces a file, nor a file a folder");
      if (!overwrite) fail("InTheWay", shown(place) + " is in the way (--overwrite replaces, --skip-existing keeps)");
      steps.push_back({&entry, place, true});
    }
    if (dry_run) {
      for (const Step& step : steps) restored.written.push_back(step.place);
      return restored;
    }

    std::vector<fs::path> made_above;  // the target's folders this restore created
    std::vector<const Entry*> made;    // what it created below the target
    std::optional<Folders> folders;    // each reached without following a link
    try {
      if (!fs::exists(target_status)) {
        fs::path missing = target;  // the folders to create, the highest first
        std::vector<fs::path> chain;
        while (!missing.empty() && !fs::exists(fs::symlink_status(missing, error))) {
          chain.push_back(missing);
          if (missing == missing.parent_path()) break;
          missing = missing.parent_path();
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
          if (make_folder(*it)) made_above.push_back(*it);
      }
      folders.emplace(target);
      remove_leftovers(*folders, manifest);
      std::uint64_t done = 0;
      for (const Step& step : steps) {
        if (progress.cancelled()) fail("Cancelled", "the restore was cancelled; what it had written is deleted");
        const Entry& entry = *step.entry;
        const auto [in, leaf] = folder_and_leaf(entry.name);
        const Folder& folder = folders->at(in);
        if (entry.kind == 'd') {
          folder.make(leaf);
        } else {
          const std::string temporary = temporary_name();
          try {
            if (entry.kind == 'l') {
              folder.link(entry.target, temporary);
            } else {
              Output out(folder, temporary);
              const Copied copied = copy_into(data / path_of(entry.name), out);
              if (copied.size != entry.size || copied.hash != entry.hash)
                fail("Io", "snapshot " + id + " is damaged: " + entry.name + " is not as it was stored");
              // Only bytes as stored take the stored mode, before they bear
              // their name: never readable by more than they were.
              out.set_mode(entry.mode);
              out.finish();
            }
            if (!folder.move(temporary, leaf, step.replace))
              fail("InTheWay", shown(step.place) + " is in the way: it appeared while bk restored");
          } catch (...) {
            folder.remove(temporary, false);
            throw;
          }
        }
        if (!step.replace) made.push_back(&entry);
        restored.written.push_back(step.place);
        progress.step(++done, steps.size(), bytes_of(step.place));
      }
    } catch (...) {
      for (auto it = made.rbegin(); folders && it != made.rend(); ++it) {
        const auto [in, leaf] = folder_and_leaf((*it)->name);
        try {
          folders->at(in).remove(leaf, (*it)->kind == 'd');
        } catch (const Failure&) {  // no longer reached without a link: left as it is
        }
      }
      folders.reset();
      for (auto it = made_above.rbegin(); it != made_above.rend(); ++it) remove_empty_folder(*it);
      throw;
    }
    return restored;
  });
}

std::vector<Snapshot> prune(const fs::path& repo,
                            std::optional<std::uint32_t> keep_last,
                            std::optional<std::uint32_t> keep_daily,
                            std::optional<std::uint32_t> keep_weekly,
                            bool dry_run) {
  return guarded([&] {
    if (!keep_last && !keep_daily && !keep_weekly)
      fail("BadSetting", "prune keeps the last, daily or weekly snapshots: say which");
    read_settings(repo);
    const Lock lock(repo, !dry_run);
    if (!dry_run) clean_leftovers(repo);
    const std::vector<Snapshot> snapshots = all_snapshots(repo);  // newest first
    std::vector<bool> kept(snapshots.size(), false);
    // Keeps the first (newest) snapshot of each of the first N periods.
    const auto keep_per = [&](std::optional<std::uint32_t> count, auto period_of) {
      if (!count) return;
      std::optional<std::int64_t> last;
      std::uint32_t periods = 0;
      for (std::size_t i = 0; i < snapshots.size(); ++i) {
        const std::int64_t period = period_of(snapshots[i].time);
        if (last && *last == period) continue;
        if (periods == *count) break;
        ++periods;
        last = period;
        kept[i] = true;
      }
    };
    keep_per(keep_last, [i = std::int64_t{0}](std::int64_t) mutable { return i++; });
    keep_per(keep_daily, [](std::int64_t time) { return floor_div(time, 86400); });
    // ISO weeks start on Monday; 1970-01-01 was a Thursday.
    keep_per(keep_weekly, [](std::int64_t time) { return floor_div(floor_div(time, 86400) + 3, 7); });
    std::vector<Snapshot> removed;
    for (std::size_t i = 0; i < snapshots.size(); ++i)
      if (!kept[i]) removed.push_back(snapshots[i]);
    if (!dry_run) discard(repo, removed);
    return removed;
  });
}

std::string config_get(const fs::path& repo, std::string_view key) {
  return guarded([&] {
    Settings settings = read_settings(repo);
    const std::string* value = field(settings, key);
    if (!value) fail("BadSetting", setting_problem(key, ""));
    return *value;
  });
}

void config_set(const fs::path& repo, std::string_view key, std::string_view value) {
  guarded([&] {
    read_settings(repo);
    if (const std::string problem = setting_problem(key, value); !problem.empty()) fail("BadSetting", problem);
    const Lock lock(repo, true);
    clean_leftovers(repo);
    Settings settings = read_settings(repo);
    *field(settings, key) = value;
    write_settings(repo, settings);
  });
}

std::vector<std::pair<std::string, std::string>> config_list(const fs::path& repo) {
  return guarded([&] {
    Settings settings = read_settings(repo);
    std::vector<std::pair<std::string, std::string>> settings_list;
    settings_list.reserve(std::size(kKeys));
    for (const std::string_view key : kKeys) settings_list.emplace_back(key, *field(settings, key));
    return settings_list;
  });
}

std::vector<std::string> verify(const fs::path& repo) {
  std::vector<std::string> problems;
  try {
    read_settings(repo);
    const Lock lock(repo, false);
    std::error_code error;
    for (const auto& folder : fs::directory_iterator(snapshots_of(repo))) {
      const std::string name = bytes_of(folder.path().filename());
      const auto report = [&](const std::string& problem) {
        problems.push_back(("snapshot " + name + ": ") += problem);
      };
      const std::optional<Manifest> manifest = load(folder.path());
      if (!manifest) {
        report("its manifest is missing, incomplete or not its own");
        continue;
      }
      if (const std::string problem = manifest_problem(*manifest); !problem.empty()) {
        report(problem);
        continue;
      }
      for (const auto& beside : fs::directory_iterator(folder.path())) {
        const fs::path leaf = beside.path().filename();
        if (leaf != "data" && leaf != "manifest")
          report("it holds " + bytes_of(leaf) + ", which its manifest does not name");
      }
      const fs::path data = folder.path() / "data";
      if (!fs::is_directory(fs::symlink_status(data, error))) {
        report("no data");
        continue;
      }
      std::set<std::string> named, unsound;  // unsound: folders not stored as folders, not looked into
      for (const Entry& entry : manifest->entries) {
        named.insert(entry.name);
        if (unsound.contains(std::string(folder_and_leaf(entry.name).first))) {
          if (entry.kind == 'd') unsound.insert(entry.name);
          continue;
        }
        if (const std::string problem = stored_problem(data, entry, true); !problem.empty()) {
          report(problem);
          if (entry.kind == 'd') unsound.insert(entry.name);
        }
      }
      for (auto it = fs::recursive_directory_iterator(data); it != fs::recursive_directory_iterator(); ++it) {
        const std::string stored = generic_bytes_of(it->path().lexically_relative(data));
        if (!named.contains(stored)) report("it holds " + stored + ", which its manifest does not name");
      }
    }
  } catch (const Failure& failure) {
    problems.emplace_back(failure.what());
  } catch (const fs::filesystem_error& failure) {
    problems.emplace_back(failure.what());
  }
  return problems;
}

}  // namespace bk::repository
