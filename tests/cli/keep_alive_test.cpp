// Browser mode on one kept-alive connection: small answers come as fast as on fresh
// connections. Without TCP_NODELAY each answer's second segment waits for the browser's
// delayed acknowledgement (about 40 ms on Linux), against well under a millisecond fresh.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "support/test_support.h"
#include "test_paths.h"

namespace quillet::testing {
namespace {

constexpr int ROUNDS = 20;

// One client connection that keeps sending requests and reads each answer by its length.
class KeptAlive {
 public:
  explicit KeptAlive(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~KeptAlive() { ::close(fd_); }
  bool connected() const { return connected_; }

  // Sends `request` in one write and answers the body of the answer; "" when none came whole.
  std::string exchange(const std::string& request) {
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return "";
    std::size_t head_end;
    while ((head_end = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!fill()) return "";
    const std::string head = buffer_.substr(0, head_end);
    const auto at = head.find("Content-Length: ");
    if (at == std::string::npos) return "";
    const std::size_t length = std::stoul(head.substr(at + 16));
    while (buffer_.size() < head_end + 4 + length)
      if (!fill()) return "";
    std::string body = buffer_.substr(head_end + 4, length);
    buffer_.erase(0, head_end + 4 + length);
    return body;
  }

 private:
  bool fill() {
    char chunk[4096];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  int fd_;
  bool connected_ = false;
  std::string buffer_;
};

TEST(KeptAliveConnectionTest, SmallAnswersAreNotHeldBack) {
  TempDataDir dir;
  ChildProcess server({QUILLET_BINARY, "serve", "--port", "0"},
                      {"APPDATA=" + dir.root().string(), "XDG_CONFIG_HOME=" + (dir.root() / "config").string()});
  auto line = server.wait_for_line("#token=", 60);
  ASSERT_TRUE(line) << server.err();
  const ServedAddress at = *parse_served_address(*line);
  const std::string token = "X-Quillet-Token: " + at.token;
  const std::string host = "127.0.0.1:" + std::to_string(at.port);
  using Clock = std::chrono::steady_clock;

  // Warm-up on both paths, then the same 20 calls each way.
  ASSERT_EQ(http_request(at.port, "POST", "/api/get_version", "[]", {token}).body, version_answer());
  KeptAlive conn(at.port);
  ASSERT_TRUE(conn.connected());
  const std::string request = "POST /api/get_version HTTP/1.1\r\nHost: " + host + "\r\n" + token +
                              "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n[]";
  ASSERT_EQ(conn.exchange(request), version_answer());

  auto start = Clock::now();
  for (int i = 0; i < ROUNDS; ++i)
    ASSERT_EQ(http_request(at.port, "POST", "/api/get_version", "[]", {token}).body, version_answer()) << i;
  const auto fresh = Clock::now() - start;

  start = Clock::now();
  for (int i = 0; i < ROUNDS; ++i) ASSERT_EQ(conn.exchange(request), version_answer()) << i;
  const auto kept = Clock::now() - start;

  using ms = std::chrono::duration<double, std::milli>;
  EXPECT_LE(kept, 2 * fresh + std::chrono::milliseconds(20))
      << "kept alive " << ms(kept).count() << " ms, fresh connections " << ms(fresh).count() << " ms";
}

}  // namespace
}  // namespace quillet::testing
