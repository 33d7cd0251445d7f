/*
 * Gives tests a throwaway data folder with its own database, child processes with captured output,
 * and a small HTTP client over plain sockets. TempDataDir registers its store for test_store(),
 * which the record helpers rely on. run_process and ChildProcess share spawn: the first runs a
 * command to its end, the second keeps it running while its output is read in steps. http_request
 * only builds text and leaves the exchange to raw_http.
 */
#include "support/test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "backend/database/database.h"
#include "test_paths.h"

namespace quillet::testing {
namespace {
// Does not own the store; it points into the TempDataDir built last and is null when that one is
// gone.
database::Store* current_store = nullptr;
}  // namespace

database::Store& test_store() {
  if (!current_store) throw std::logic_error("no TempDataDir is alive");
  return *current_store;
}

// With `init` false, neither the data folder nor the schema is made here, which lets a test start
// from nothing.
TempDataDir::TempDataDir(bool init) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillet-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  ::setenv("APPDATA", root_.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  store_ = std::make_unique<database::Store>(db_path());
  current_store = store_.get();
  if (init) {
    std::filesystem::create_directories(data_dir());
    store_->init_db();
  }
}

TempDataDir::~TempDataDir() {
  // Cleared only if it still points at this store, so an older folder that dies later does not
  // unregister a newer one.
  if (current_store == store_.get()) current_store = nullptr;
  // The database is closed before its files are removed.
  store_.reset();
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

std::string TempDataDir::error_log() const {
  std::ifstream in(data_dir() / "logs" / "error.log", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Counts the places where a line break is followed by "[", so further lines of a record add
// nothing unless they start with a bracket too.
int TempDataDir::error_records() const {
  std::string log = error_log();
  int n = 0;
  for (std::size_t pos = 0; (pos = log.find("\n[", pos)) != std::string::npos; ++pos) ++n;
  return n;
}

// Answers a listening socket the caller has to close to free the port, or -1 when the port cannot
// be taken.
int occupy_loopback_port(int port) {
  int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(sock, 4) != 0) {
    ::close(sock);
    return -1;
  }
  return sock;
}

namespace {

// Starts argv with its standard output and error on the write ends of two pipes (closed here
// in the parent) and the extra environment entries; with `own_group` it leads a process group.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool own_group,
            int (&out_pipe)[2], int (&err_pipe)[2]) {
  // Close-on-exec keeps the pipe ends out of unrelated children; one that held a write end would
  // keep the reader from ever seeing the end of output. The copies dup2 makes on 1 and 2 do not
  // carry the flag and survive the exec.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_t pid = ::fork();
  if (pid == 0) {
    if (own_group) ::setpgid(0, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // putenv keeps the pointer instead of copying, which is fine here: the strings live in the
    // child's copy of memory until the exec.
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execvp wants a null at the end of the list. It returns only on failure, and the child then
    // leaves with 127, the shell's code for a command that was not found.
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  if (own_group) ::setpgid(pid, pid);  // also here, so the group exists before either side goes on
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  return pid;
}

}  // namespace

// Reads both pipes side by side until both have ended, so a child that fills one cannot block
// while the other is being read. On a timeout the child is killed, the status is -1 and the output
// read so far is kept.
ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          int timeout_seconds) {
  int out_pipe[2], err_pipe[2];
  pid_t pid = spawn(argv, env, /*own_group=*/false, out_pipe, err_pipe);
  ProcessResult result;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  int open_fds = 2;
  while (open_fds > 0 && std::chrono::steady_clock::now() < deadline) {
    // Waits 200 ms at most, so the deadline is looked at again even when the child is silent.
    if (::poll(fds, 2, 200) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up counts as readable: the read then gives the remaining bytes or 0, which marks
      // the end.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so a finished pipe can stay in the array.
        fds[i].fd = -1;
        --open_fds;
      } else {
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  // A pipe still open here means the deadline passed; without the kill, the waitpid below could
  // block for good.
  if (open_fds > 0) ::kill(pid, SIGKILL);
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A normal exit with 3 gives 3; death by a signal has no exit code and gives -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace quillet::testing

namespace quillet::testing {

// The child leads its own process group, so a signal to -pid_ also reaches processes it started,
// for example through a shell.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int out_pipe[2], err_pipe[2];
  pid_ = spawn(argv, env, /*own_group=*/true, out_pipe, err_pipe);
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
}

ChildProcess::~ChildProcess() {
  // A set status_ means the child has been reaped and its pid may belong to another process by
  // now, so it must not be signalled.
  if (!status_) {
    ::kill(-pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
}

// One round of reading: waits up to timeout_ms, then takes at most 4096 bytes from each pipe. The
// other methods call it repeatedly, since nothing reads the pipes in the background.
void ChildProcess::pump(int timeout_ms) {
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (::poll(fds, 2, timeout_ms) <= 0) return;
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
    char buf[4096];
    ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
    // A reference, so that closing also marks the member as -1 and later rounds and the destructor
    // leave it alone.
    int& fd = i == 0 ? out_fd_ : err_fd_;
    if (n <= 0) {
      ::close(fd);
      fd = -1;
    } else {
      (i == 0 ? out_ : err_).append(buf, static_cast<std::size_t>(n));
    }
  }
}

// Answers the first complete line containing `text`, searching all output collected so far,
// including lines from before the call. It gives up at the deadline or when the stream has ended.
std::optional<std::string> ChildProcess::wait_for_line(std::string_view text, int timeout_seconds, bool from_err) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  for (;;) {
    const std::string& seen = from_err ? err_ : out_;
    for (std::size_t at = seen.find(text); at != std::string::npos; at = seen.find(text, at + 1)) {
      std::size_t begin = seen.rfind('\n', at);
      begin = begin == std::string::npos ? 0 : begin + 1;
      std::size_t end = seen.find('\n', at);
      // A match whose line has no line break yet may be cut short, so it waits for more. In
      // "a\nunix:x\n" the match is at 2, the line runs from 2 to 8, and "unix:x" is returned.
      if (end != std::string::npos) return seen.substr(begin, end - begin);
    }
    // Tested after the search, so a line that arrived just before the stream closed is still
    // found.
    bool open = (from_err ? err_fd_ : out_fd_) >= 0;
    if (!open || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    pump(100);
    if (!status_) {
      int status = 0;
      // waitpid hands out an exit status only once, so it has to be kept for wait(), stop() and
      // the destructor.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
  }
}

// Keeps reading while it waits, because a child blocked on a full pipe would never exit. A timeout
// of 0 checks once and answers nothing if the child still runs.
std::optional<int> ChildProcess::wait(int timeout_seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (!status_) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    if (out_fd_ >= 0 || err_fd_ >= 0)
      pump(50);
    else
      ::usleep(50000);
  }
  // Collect what is left in the pipes (the group's other processes may still hold them).
  for (int i = 0; i < 20 && (out_fd_ >= 0 || err_fd_ >= 0); ++i) pump(10);
  return status_;
}

void ChildProcess::stop() {
  if (status_) return;
  ::kill(-pid_, SIGTERM);
  // The test is on the optional, so an exit status of 0 counts as ended. Only a group leader still
  // running after 10 seconds leads to the kill.
  if (!wait(10)) {
    ::kill(-pid_, SIGKILL);
    wait(10);
  }
}

std::string HttpAnswer::header(std::string_view name) const {
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  // The leading line break ties the name to the start of a line, so "Type" does not match inside
  // "Content-Type".
  std::string want = "\r\n" + lower(name) + ":";
  std::string all = lower(head);
  std::size_t at = all.find(want);
  if (at == std::string::npos) return "";
  std::size_t begin = at + want.size();
  // Lowering the case keeps the length, so a position found in `all` also fits `head`, and the
  // value keeps its original case.
  std::size_t end = head.find("\r\n", begin);
  std::string value = head.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  while (!value.empty() && value.front() == ' ') value.erase(0, 1);
  return value;
}

// Reads until the server closes the connection, so the request should ask for that. If connecting
// fails or the reply is not HTTP/1.x with a complete head, the answer keeps its default values.
HttpAnswer raw_http(int port, const std::string& request) {
  HttpAnswer answer;
  int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return answer;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The 30 seconds apply to each receive, not to the exchange as a whole.
  timeval limit{30, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(sock);
    return answer;
  }
  for (std::size_t sent = 0; sent < request.size();) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection closed
    // by the server into an error instead of a signal that would end the test program.
    ssize_t n = ::send(sock, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string bytes;
  char buf[8192];
  for (ssize_t n; (n = ::recv(sock, buf, sizeof buf, 0)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
  ::close(sock);
  std::size_t split = bytes.find("\r\n\r\n");
  if (split == std::string::npos || bytes.rfind("HTTP/1.", 0) != 0) return answer;
  answer.head = bytes.substr(0, split);
  answer.body = bytes.substr(split + 4);
  // In "HTTP/1.1 404 Not Found" the first space is at 8, so atoi starts at 9 and reads 404.
  answer.status = std::atoi(answer.head.c_str() + answer.head.find(' ') + 1);
  return answer;
}

HttpAnswer http_request(int port, std::string_view method, std::string_view target, std::string_view body,
                        const std::vector<std::string>& headers, std::optional<std::string> host) {
  std::string request = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
  // A test can give another Host to see how the server treats it, while the connection still goes
  // to the loopback port.
  request += "Host: " + (host ? *host : "127.0.0.1:" + std::to_string(port)) + "\r\n";
  request += "Connection: close\r\n";
  for (const auto& h : headers) request += h + "\r\n";
  // Only a POST announces its body's length; extra headers are sent as given, so they must not
  // contain line breaks.
  if (method == "POST") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n";
  request += body;
  return raw_http(port, request);
}

std::filesystem::path artifacts_dir() {
  // An empty variable counts as unset, and the folder then lies next to the program under test.
  const char* set = std::getenv("QUILLET_ARTIFACTS");
  std::filesystem::path dir =
      set && *set ? std::filesystem::path(set) : std::filesystem::path(QUILLET_BINARY).parent_path() / "artifacts";
  std::filesystem::create_directories(dir);
  return dir;
}

// Picks port and token out of a printed address line: one with ":5000/#token=ab12." gives 5000 and
// "ab12". Nothing is answered when either is missing.
std::optional<ServedAddress> parse_served_address(std::string_view line) {
  static constexpr std::string_view PREFIX = "http://127.0.0.1:";
  std::size_t at = line.find(PREFIX);
  std::size_t mark = line.find("#token=");
  if (at == std::string_view::npos || mark == std::string_view::npos) return std::nullopt;
  ServedAddress address;
  // atoi stops at the first character that is not a digit, so the rest of the address does no
  // harm.
  address.port = std::atoi(std::string(line.substr(at + PREFIX.size())).c_str());
  // 7 is the length of "#token=". Whatever follows the token is trimmed from the end back to the
  // last hexadecimal digit, such as a line break or a full stop.
  std::string_view token = line.substr(mark + 7);
  while (!token.empty() && std::isxdigit(static_cast<unsigned char>(token.back())) == 0) token.remove_suffix(1);
  address.token = std::string(token);
  if (address.port <= 0 || address.token.empty()) return std::nullopt;
  return address;
}

}  // namespace quillet::testing
