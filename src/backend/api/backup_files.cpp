/*
 * Reads, writes, names and prunes the backup files of one folder. A new backup is written in full
 * under a partial name, flushed, and only then renamed to its final name, so a reader never meets
 * a half-written file under that name. The rename refuses a name that is taken, which keeps
 * existing backups from being overwritten. Partial files carry their writer's process id, by which
 * a later clean-up tells abandoned ones from those still being written.
 */
#include "backend/api/backup_files.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/dates.h"
#include "common/errors.h"
#include "common/halt_point.h"

namespace quillet::api::backups {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view PARTIAL_PREFIX = ".quillet-partial-";

[[noreturn]] void fail_errno(const std::string& what, int err) { fail("FileError", what + ": " + std::strerror(err)); }

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Closes the descriptor on every path out.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<std::string> read_file(const fs::path& dir, const std::string& name, std::string& why) {
  Fd in;
  // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps the open from waiting on a named
  // pipe.
  in.fd = ::open((dir / name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in.fd < 0) {
    why = errno == ELOOP ? "is a link, not a backup file" : std::string("cannot be opened: ") + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  // Asks the open descriptor, not the path, so the checks hold for the very file that is read even
  // if the name is replaced meanwhile.
  if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "is not a regular file";
    return std::nullopt;
  }
  if (static_cast<std::uint64_t>(st.st_size) > MAX_FILE_BYTES) {
    why = "is larger than " + std::to_string(MAX_FILE_BYTES / (std::uint64_t{1024} * 1024)) + " MiB";
    return std::nullopt;
  }
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  // A file that grows while it is read is read up to the size it had.
  while (got < bytes.size()) {
    const ssize_t n = ::read(in.fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::string("cannot be read: ") + std::strerror(errno);
      return std::nullopt;
    }
    // The file shrank after its size was taken; the resize below drops the unread tail.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

bool is_plain_file(const fs::directory_entry& entry) {
  // The entry's own status, not its target's: a link to a regular file does not count.
  std::error_code ec;
  return fs::is_regular_file(entry.symlink_status(ec)) && !ec;
}

namespace {

void write_all(int fd, std::string_view bytes, const fs::path& file) {
  std::size_t done = 0;
  const std::size_t half = bytes.size() / 2;
  bool halted = false;
  while (done < bytes.size()) {
    std::size_t chunk = bytes.size() - done;
    // The first half is written apart so the halt point falls between two writes: 10 bytes go as 5
    // and 5. A single byte has half 0 and halts after it; empty input never halts.
    if (!halted && done < half) chunk = std::min(chunk, half - done);
    ssize_t n = ::write(fd, bytes.data() + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_errno("cannot write " + file.string(), errno);
    }
    done += static_cast<std::size_t>(n);
    if (!halted && done >= half) {
      halted = true;
      halt_point("backup-half-written");
    }
  }
}

void sync_folder(const fs::path& dir) {
  Fd d{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd >= 0) ::fsync(d.fd);  // best effort: the rename is already atomic
}

// Moves `from` to `to` unless `to` exists. Answers false when it exists.
bool rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  int err = errno;
  if (err == EEXIST) return false;
  // Only these two errors mean that the no-replace rename is not supported; others are real
  // failures.
  if (err != EINVAL && err != ENOSYS) fail_errno("cannot rename " + from.string() + " to " + to.string(), err);
  // A file system without the no-replace rename: a hard link refuses an existing name too.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  err = errno;
  if (err == EEXIST) return false;
  fail_errno("cannot rename " + from.string() + " to " + to.string(), err);
}

}  // namespace

fs::path folder(const fs::path& data_folder) {
  fs::path dir = data_folder / "backups";
  fs::create_directories(dir);
  return dir;
}

// Looks at the name itself, so a dangling link counts as existing.
bool exists(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(dir / name, ec));
}

bool write_new(const fs::path& dir, const std::string& name, std::string_view bytes) {
  const fs::path target = dir / name;
  // Spares the writing when the name is already taken. A file that appears later is caught by the
  // rename, which has the last word.
  if (exists(dir, name)) return false;
  static std::atomic<unsigned> counter{0};
  // Process id and counter keep writers apart, in one process or several. The id must come right
  // after the prefix, where remove_abandoned reads it.
  const fs::path partial =
      dir / (std::string(PARTIAL_PREFIX) + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + name);
  {
    // The block around this descriptor closes it before the rename.
    Fd f{::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (f.fd < 0) fail_errno("cannot create " + partial.string(), errno);
    try {
      write_all(f.fd, bytes, partial);
      if (::fsync(f.fd) != 0) fail_errno("cannot flush " + partial.string(), errno);
    } catch (...) {
      ::unlink(partial.c_str());
      throw;
    }
  }
  bool moved = false;
  try {
    moved = rename_no_replace(partial, target);
  } catch (...) {
    ::unlink(partial.c_str());
    throw;
  }
  if (!moved) {
    ::unlink(partial.c_str());
    return false;
  }
  // Flushes the folder as well, since the new name is stored there and not in the file.
  sync_folder(dir);
  return true;
}

std::string timed_name(const fs::path& dir, std::string_view prefix) {
  LocalDateTime now = local_now();
  char clock[16];
  // The remainders keep each field to two digits, so the text fits the buffer: 14:05:09 gives
  // "140509".
  std::snprintf(clock, sizeof clock, "%02d%02d%02d", now.hour % 100, now.minute % 100, now.second % 100);
  std::string stem = std::string(prefix) + format_date(now.date) + "-" + clock;
  std::string name = stem + std::string(SUFFIX);
  std::error_code ec;
  // A taken name gets "-2", then "-3" and so on. The answer is free only at this moment and not
  // reserved, so write_new can still refuse it.
  for (int n = 2; fs::exists(fs::symlink_status(dir / name, ec)); ++n)
    name = stem + "-" + std::to_string(n) + std::string(SUFFIX);
  return name;
}

std::vector<std::string> names_with(const fs::path& dir, std::string_view prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (starts_with(name, prefix) && ends_with(name, SUFFIX)) names.push_back(std::move(name));
  }
  // A folder is listed in no set order; prune relies on this sort.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> prune(const fs::path& dir, std::string_view prefix, std::size_t keep) {
  std::vector<std::string> names = names_with(dir, prefix);
  std::vector<std::string> removed;
  if (names.size() <= keep) return removed;
  // Removes from the front of the name order: with 5 names and `keep` 3, those at 0 and 1 go. The
  // names that sort last are kept, whatever the files' own times say.
  for (std::size_t i = 0; i + keep < names.size(); ++i) {
    fs::remove(dir / names[i]);
    removed.push_back(names[i]);
  }
  return removed;
}

std::optional<std::string> kind_of(std::string_view name) {
  // A name with a slash has no kind, so a path is never taken for a backup's name.
  if (!ends_with(name, SUFFIX) || name.find('/') != std::string_view::npos) return std::nullopt;
  if (starts_with(name, DAILY_PREFIX)) return "daily";
  if (starts_with(name, MANUAL_PREFIX)) return "manual";
  if (starts_with(name, SAFETY_PREFIX)) return "safety";
  return std::nullopt;
}

void remove_abandoned(const fs::path& dir) {
  std::error_code ec;
  // With `ec` given, a folder that cannot be opened yields no entries instead of an exception.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    if (!starts_with(name, PARTIAL_PREFIX)) continue;
    std::string_view rest = std::string_view(name).substr(PARTIAL_PREFIX.size());
    // From "4711-0-name" this reads 4711; text without a leading number gives 0 and is skipped.
    long pid = std::strtol(std::string(rest.substr(0, rest.find('-'))).c_str(), nullptr, 10);
    // Zero and negative ids address process groups in kill, so they must not reach it.
    if (pid <= 0) continue;
    // A writer that still runs (this process or another copy of the program) keeps its file.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    // Reached only when no process has that id; one that exists but may not be signalled fails
    // with EPERM and keeps its file.
    fs::remove(entry.path(), ec);
  }
}

}  // namespace quillet::api::backups
