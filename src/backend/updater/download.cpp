// The verified download, the file's digest, and showing the file in the file manager.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <memory>

#include "backend/updater/http.h"
#include "backend/updater/updater.h"
#include "platform/desktop.h"
#include "platform/services.h"

namespace quillet::updater {
namespace {

constexpr std::size_t BLOCK = std::size_t{64} * 1024;  // download blocks written to disk

// Written by the running download and read by `download_progress()`, possibly on another thread.
std::atomic<bool> progress_active{false};
std::atomic<std::uint64_t> progress_received{0}, progress_total{0};

Json result_of(bool ok, Json path, Json sha256, Json error) {
  return Json{{"ok", ok}, {"path", std::move(path)}, {"sha256", std::move(sha256)}, {"error", std::move(error)}};
}

// Accepts either letter case; `download()` lowers the digest before comparing.
bool is_hex64(const Json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The last segment of the address's path, as written; empty when there is none.
std::string last_segment(const std::string& address) {
  std::optional<services::UrlParts> parsed = services::get().parse_url(address);
  if (!parsed || !parsed->path) return {};
  const std::string& p = *parsed->path;
  // Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole path is taken. A path
  // ending in a slash gives an empty name, which `usable_name` refuses.
  return p.substr(p.rfind('/') + 1);
}

// A name that stays inside the folder and is an ordinary file name.
bool usable_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(),
                      [](unsigned char c) { return c < 0x20 || c == 0x7f || c == '/' || c == '\\'; });
}

// The download folder exists, is a real folder (not a link) owned by this user, and only the
// user may enter it.
bool private_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  // The error is not read, because a missing parent makes the mkdir below fail.
  std::filesystem::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat does not follow a link, so a link to a folder fails the S_ISDIR test.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  // 077 covers the group's and others' bits: 0755 leaves 055 and is tightened, 0700 leaves 0 and
  // stays.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
  return true;
}

// Collects the body into blocks of 64 KiB and writes each whole block to the file.
class BlockWriter {
 public:
  BlockWriter(int fd, std::uint64_t cap) : fd_(fd), cap_(cap) { buffer_.reserve(BLOCK); }
  bool add(std::string_view piece) {
    // Counted before anything is buffered: a body of exactly `cap_` bytes passes, one byte more is
    // refused. That refusal leaves `failed_` unset, unlike a write error, so `download()` can tell
    // them apart.
    written_ += piece.size();
    if (written_ > cap_) return false;
    while (!piece.empty()) {
      // With 60 KiB buffered, a piece of 10 KiB gives 4 KiB to fill and flush the block, and the
      // other 6 KiB start the next one.
      std::size_t take = std::min(piece.size(), BLOCK - buffer_.size());
      buffer_.append(piece.substr(0, take));
      piece.remove_prefix(take);
      if (buffer_.size() == BLOCK && !flush()) return false;
    }
    progress_received = written_;
    return true;
  }
  // One write may take only part of the data, so the loop goes on from `done`. An interrupted
  // write is repeated; a result of 0 counts as failure, which keeps the loop from spinning. An
  // empty buffer succeeds.
  bool flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return true;
  }
  bool failed() const { return failed_; }

 private:
  int fd_;
  std::uint64_t cap_, written_ = 0;
  std::string buffer_;
  bool failed_ = false;
};

// The counters are cleared before the flag is raised, so a reader who sees this download active
// does not get the last one's numbers. The destructor also runs when an exception leaves the
// scope; it keeps the counters.
struct ProgressScope {
  ProgressScope() {
    progress_received = 0;
    progress_total = 0;
    progress_active = true;
  }
  ~ProgressScope() { progress_active = false; }
};

}  // namespace

Json download(const Json& address, const Json& expected_sha256, const Config& config) {
  if (!url_ok(address, config)) return result_of(false, nullptr, nullptr, "refused: not an official HTTPS download");
  if (!is_hex64(expected_sha256))
    return result_of(false, nullptr, nullptr, "refused: this release publishes no SHA-256 to verify against");
  const std::string& url = address.get_ref<const std::string&>();
  std::string name = last_segment(url);
  if (!usable_name(name)) return result_of(false, nullptr, nullptr, "refused: the address names no usable file");
  if (!private_folder(config.download_dir))
    return result_of(false, nullptr, nullptr, "download failed (no_private_folder)");

  // The body goes to a fresh file of the user's own; it takes the release's name only once verified.
  std::filesystem::path final_path = config.download_dir / name;
  // In the same folder as the final name, so the rename stays within one file system. mkstemp
  // writes the chosen name back into this string.
  std::string temp = (config.download_dir / ".partial-XXXXXX").string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return result_of(false, nullptr, nullptr, "download failed (write_failed)");
  auto discard = [&] { ::unlink(temp.c_str()); };

  std::string kind;
  {
    ProgressScope progress;
    BlockWriter writer(fd, config.max_download_bytes);
    try {
      fetch(
          url, config, [&](std::string_view piece) { return writer.add(piece); },
          [](std::uint64_t total) { progress_total = total; });
      // The last bytes rarely fill a block and are still in the buffer; without this flush the
      // file would be cut short.
      if (!writer.flush()) kind = "write_failed";
    } catch (const UpdateError& e) {
      // The writer's own flag takes precedence, since the exception describes the transfer and not
      // the disk.
      kind = writer.failed() ? "write_failed" : e.kind();
    }
  }
  // Runs after failures too, so the descriptor is released. A close may report a late write error,
  // but an earlier kind is kept.
  if (::close(fd) != 0 && kind.empty()) kind = "write_failed";
  if (!kind.empty()) {
    discard();
    return result_of(false, nullptr, nullptr, "download failed (" + kind + ")");
  }

  std::string digest;
  try {
    // Reads back the closed file, so what is verified is what reached the disk.
    digest = sha256_of(temp);
  } catch (const std::exception&) {
    discard();
    return result_of(false, nullptr, nullptr, "download failed (read_failed)");
  }
  if (digest != lower(expected_sha256.get<std::string>())) {
    discard();
    return result_of(false, nullptr, digest, "checksum mismatch \u2014 the file was discarded");
  }
  ::chmod(temp.c_str(), 0644);
  // Replaces an older file of the same name in one step.
  if (::rename(temp.c_str(), final_path.c_str()) != 0) {
    discard();
    return result_of(false, nullptr, digest, "download failed (write_failed)");
  }
  return result_of(true, final_path.string(), digest, nullptr);
}

std::string sha256_of(const std::filesystem::path& file) { return services::get().sha256_of(file); }

bool reveal(const std::filesystem::path& file) {
  std::filesystem::path normal = std::filesystem::absolute(file).lexically_normal();
  if (platform::show_in_file_manager(normal, std::chrono::seconds(5))) return true;
  return platform::open_with_default_handler(normal.parent_path().string());
}

Progress download_progress() {
  return Progress{progress_active.load(), progress_received.load(), progress_total.load()};
}

}  // namespace quillet::updater
