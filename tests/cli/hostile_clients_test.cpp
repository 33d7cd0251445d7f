// Hostile callers of `quillet serve` and `quillet call`: bodies and arguments nested deep enough
// to exhaust a recursive walk are refused as malformed, and the program keeps serving; requests
// whose head already refuses them are answered before their body is sent; clients that trickle
// their bytes hold nothing a call with the token needs.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iostream>
#include <thread>

#include "common/json_text.h"
#include "support/test_support.h"
#include "test_paths.h"

namespace quillet::testing {
namespace {

std::string nested_lists(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }
std::string nested_maps(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  return "[" + text + "1" + std::string(depth, '}') + "]";
}

TEST_F(DataTest, DeeplyNestedBodiesAnswer400AndTheServerKeepsServing) {
  ChildProcess server({QUILLET_BINARY, "serve", "--port", "0"});
  auto line = server.wait_for_line("#token=", 60);
  ASSERT_TRUE(line) << server.err();
  const ServedAddress at = *parse_served_address(*line);
  const std::string token = "X-Quillet-Token: " + at.token;
  for (const std::string& body : {nested_lists(100000), nested_maps(60000), nested_lists(MAX_JSON_DEPTH + 1)}) {
    HttpAnswer answer = http_request(at.port, "POST", "/api/get_version", body, {token});
    EXPECT_EQ(answer.status, 400) << answer.body.substr(0, 200);
    EXPECT_NE(answer.body.find("deeper than"), std::string::npos) << answer.body;
  }
  EXPECT_EQ(http_request(at.port, "POST", "/api/get_version", nested_lists(MAX_JSON_DEPTH), {token}).status, 200);
  EXPECT_EQ(http_request(at.port, "POST", "/api/get_version", "[]", {token}).body, version_answer());
  EXPECT_EQ(dir_.error_records(), 0);
}

TEST_F(DataTest, ADeeplyNestedCallArgumentExitsWith2) {
  const std::vector<std::string> env = {"APPDATA=" + dir_.root().string()};
  // 20,000 levels of maps still fit in one command-line argument.
  for (std::size_t depth : {std::size_t{20000}, MAX_JSON_DEPTH + 1}) {
    ProcessResult deep = run_process({QUILLET_BINARY, "call", "get_version", nested_maps(depth)}, env);
    EXPECT_EQ(deep.status, 2) << deep.err.substr(0, 300);
    EXPECT_NE(deep.err.find("deeper than"), std::string::npos) << deep.err.substr(0, 300);
  }
  // The outer list of nested_maps adds one level.
  ProcessResult fine = run_process({QUILLET_BINARY, "call", "get_version", nested_maps(MAX_JSON_DEPTH - 1)}, env);
  EXPECT_EQ(fine.status, 0) << fine.err;
}

int connect_loopback(int port) {
  int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(sock);
    return -1;
  }
  return sock;
}

// Closed by the server: readable with nothing to read, or refusing what is sent.
bool closed_by_server(int sock, char next_byte) {
  pollfd p{sock, POLLIN, 0};
  if (::poll(&p, 1, 0) > 0) {
    char c;
    if (::recv(sock, &c, 1, MSG_DONTWAIT) <= 0) return true;
  }
  return ::send(sock, &next_byte, 1, MSG_NOSIGNAL) < 0;
}

TEST_F(DataTest, TricklingClientsHoldNoWorkerAndAreCutOff) {
  ChildProcess server({QUILLET_BINARY, "serve", "--port", "0"});
  auto line = server.wait_for_line("#token=", 60);
  ASSERT_TRUE(line) << server.err();
  const ServedAddress at = *parse_served_address(*line);
  // Headers that would take a minute to arrive at one byte a second.
  const std::string request = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(at.port) +
                              "\r\nX-Slow: " + std::string(40, 'a') + "\r\n\r\n";
  constexpr int kSlow = 32;
  std::vector<int> slow;
  for (int i = 0; i < kSlow; ++i) {
    int sock = connect_loopback(at.port);
    ASSERT_GE(sock, 0);
    ASSERT_EQ(::send(sock, request.data(), 1, MSG_NOSIGNAL), 1);
    slow.push_back(sock);
  }
  // Every slow client sends its next byte each second while a normal call is made.
  std::atomic<bool> stop{false};
  std::vector<bool> cut(kSlow, false);
  std::thread trickle([&] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    for (std::size_t sent = 1; !stop && sent < request.size() && std::chrono::steady_clock::now() < give_up; ++sent) {
      for (int i = 0; i < kSlow; ++i)
        if (!cut[i]) cut[i] = closed_by_server(slow[i], request[sent]);
      if (std::all_of(cut.begin(), cut.end(), [](bool c) { return c; })) break;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });
  auto normal = std::async(std::launch::async, [&] {
    return http_request(at.port, "POST", "/api/get_version", "[]", {"X-Quillet-Token: " + at.token});
  });
  HttpAnswer answer = normal.get();
  EXPECT_EQ(answer.status, 200) << "a normal call waited behind the slow clients";
  EXPECT_EQ(answer.body, version_answer());
  // The slow clients are cut off long before their headers could be complete.
  trickle.join();
  EXPECT_EQ(std::count(cut.begin(), cut.end(), true), kSlow);
  for (int sock : slow) ::close(sock);
}

// Calls that carry the token but trickle their bodies, a byte a second of a hundred announced:
// each request's whole time is bounded, so they are cut off long before their bodies are in.
TEST_F(DataTest, ACallThatTricklesItsBodyIsCutOff) {
  ChildProcess server({QUILLET_BINARY, "serve", "--port", "0"});
  auto line = server.wait_for_line("#token=", 60);
  ASSERT_TRUE(line) << server.err();
  const ServedAddress at = *parse_served_address(*line);
  const std::string head = "POST /api/get_version HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(at.port) +
                           "\r\nX-Quillet-Token: " + at.token + "\r\nContent-Length: 100\r\n\r\n[";
  constexpr int kSlow = 4;
  std::vector<int> slow;
  for (int i = 0; i < kSlow; ++i) {
    const int sock = connect_loopback(at.port);
    ASSERT_GE(sock, 0);
    ASSERT_EQ(::send(sock, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    slow.push_back(sock);
  }
  std::vector<bool> cut(kSlow, false);
  for (int sent = 1; sent < 99 && std::count(cut.begin(), cut.end(), true) < kSlow; ++sent) {
    for (int i = 0; i < kSlow; ++i)
      if (!cut[i]) cut[i] = closed_by_server(slow[i], ' ');
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  EXPECT_EQ(std::count(cut.begin(), cut.end(), true), kSlow);
  for (int sock : slow) ::close(sock);
  EXPECT_EQ(http_request(at.port, "POST", "/api/get_version", "[]", {"X-Quillet-Token: " + at.token}).status, 200);
}

// The status of what the server answers on `sock` while the client keeps trickling spaces into
// the body it announced (the body never completes), or 0 when the server closes without an answer
// or none comes within the guard of 200 bytes.
int answer_while_trickling(int sock) {
  std::string bytes;
  char buf[4096];
  for (int round = 0; round < 200 && bytes.find("\r\n") == std::string::npos; ++round) {
    pollfd p{sock, POLLIN, 0};
    if (::poll(&p, 1, 100) == 0) {
      ::send(sock, " ", 1, MSG_NOSIGNAL);
      continue;
    }
    const ssize_t n = ::recv(sock, buf, sizeof buf, 0);
    if (n <= 0) return 0;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  if (bytes.rfind("HTTP/1.", 0) != 0 || bytes.find("\r\n") == std::string::npos) return 0;
  return std::atoi(bytes.c_str() + bytes.find(' ') + 1);
}

// Each request is sent up to its head and the start of its body, and the body then trickles on
// without end: only a server that decides from the head answers it. The bodies are valid as far
// as they go, so a server that reads what the lengths announce runs the call. Nothing may run.
TEST_F(DataTest, ARequestRefusedByItsHeadIsAnsweredBeforeItsBody) {
  ChildProcess server({QUILLET_BINARY, "serve", "--port", "0"});
  auto line = server.wait_for_line("#token=", 60);
  ASSERT_TRUE(line) << server.err();
  const ServedAddress at = *parse_served_address(*line);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(at.port) + "\r\n";
  const std::string token = "X-Quillet-Token: " + at.token + "\r\n";
  std::string wrong_token = token;
  wrong_token[wrong_token.size() - 3] = wrong_token[wrong_token.size() - 3] == '0' ? '1' : '0';
  const std::string update = "POST /api/update_settings HTTP/1.1\r\n" + host;
  const std::string body = R"([{"daily_goal_minutes": 17}])";
  const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  const struct {
    const char* what;
    std::string head;
    int status;
  } cases[] = {
      {"a length just over the limit", update + token + "Content-Length: 402653185\r\n", 413},
      {"a length far over the limit", update + token + "Content-Length: 402653184000\r\n", 413},
      {"a length past 2^64", update + token + "Content-Length: 18446744073709551617\r\n", 413},
      {"a negative length", update + token + "Content-Length: -1\r\n", 400},
      {"an invalid length", update + token + "Content-Length: 12abc\r\n", 400},
      {"a length with a space", update + token + "Content-Length: 28 1\r\n", 400},
      {"a length in hexadecimal", update + token + "Content-Length: 0x1c\r\n", 400},
      {"two lengths", update + token + length + "Content-Length: 100000000\r\n", 400},
      {"two Host headers", update + "Host: rebind.example\r\n" + token + length, 400},
      {"the same Host header twice", update + host + token + length, 400},
      {"a body sent before a wrong token", update + wrong_token + "Content-Length: 1000000\r\n", 403},
  };
  for (const auto& c : cases) {
    const int sock = connect_loopback(at.port);
    ASSERT_GE(sock, 0);
    const std::string sent = c.head + "\r\n" + body;
    ASSERT_EQ(::send(sock, sent.data(), sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(sent.size())) << c.what;
    EXPECT_EQ(answer_while_trickling(sock), c.status) << c.what;
    ::close(sock);
  }
  // The server still answers, and nothing ran.
  HttpAnswer settings = http_request(at.port, "POST", "/api/get_settings", "[]", {token.substr(0, token.size() - 2)});
  ASSERT_EQ(settings.status, 200) << settings.body;
  EXPECT_NE(parse_json_text(settings.body).value.value()["daily_goal_minutes"], 17);
  EXPECT_EQ(dir_.error_records(), 0);
}

// 200 clients announce large bodies without the token and trickle them; a call with the token
// must be answered while they are still trickling, not after they stop.
TEST_F(DataTest, ACallWithTheTokenIsAnsweredWhileManyClientsTrickleBodiesWithoutIt) {
  ChildProcess server({QUILLET_BINARY, "serve", "--port", "0"});
  auto line = server.wait_for_line("#token=", 60);
  ASSERT_TRUE(line) << server.err();
  const ServedAddress at = *parse_served_address(*line);
  const std::string head = "POST /api/update_settings HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(at.port) +
                           "\r\nContent-Type: application/json\r\nContent-Length: 300000000\r\n\r\n[";
  constexpr int kClients = 200;
  constexpr int kRounds = 300;  // one byte per client every 100 ms: half a minute of trickling
  // The clients arrive a little apart, so that a server with a short listening queue has taken
  // each of them in before the call comes.
  std::vector<int> clients;
  for (int i = 0; i < kClients; ++i) {
    const int sock = connect_loopback(at.port);
    ASSERT_GE(sock, 0) << i;
    ASSERT_EQ(::send(sock, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size())) << i;
    clients.push_back(sock);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::atomic<bool> answered{false}, trickle_done{false};
  std::thread trickle([&] {
    for (int round = 0; round < kRounds && !answered; ++round) {
      for (int sock : clients) ::send(sock, " ", 1, MSG_NOSIGNAL | MSG_DONTWAIT);  // a refused client fails here
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    trickle_done = !answered;
  });
  HttpAnswer answer = http_request(at.port, "POST", "/api/get_version", "[]", {"X-Quillet-Token: " + at.token});
  const bool trickling_still = !trickle_done;
  answered = true;
  trickle.join();
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, version_answer());
  EXPECT_TRUE(trickling_still) << "the call was answered only once the trickling clients had stopped";
  for (int sock : clients) ::close(sock);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UNDER_ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UNDER_ADDRESS_SANITIZER = true;
#else
constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif

// The peak resident memory of a process so far, in bytes, from /proc.
std::size_t peak_resident(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

// A list of `count` copies of `item`: "[item, item, ...]".
std::string list_of(const std::string& item, std::size_t count) {
  std::string text = "[";
  text.reserve(count * (item.size() + 1) + 2);
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ',';
    text += item;
  }
  return text + "]";
}

// Session records shaped like an export's, `count` of them, as the items of a list.
std::string session_records(int count) {
  std::string sessions;
  for (int i = 0; i < count; ++i) {
    if (i) sessions += ", ";
    sessions += R"({"id": "0b1f3c2e-7d4a-4e8b-9f6a-)" + std::to_string(100000000000 + i) +
                R"(", "topic_id": "5c9e2a71-3b8d-4f0e-a6c4-2d7e9b1f8a30", "topic_name": "Topic )" +
                std::to_string(i % 300) +
                R"(", "subject": "Mathematics", "scheduled_date": "2026-03-02", "scheduled_time": null, )"
                R"("scheduled_duration": 25, "status": "completed", "is_rescheduled": 0, )"
                R"("original_date": "2026-03-02", "reschedule_reason": "auto", "created_at": "2026-01-01T10:00:00", )"
                R"("completed_date": "2026-03-02T10:00:00.123456", "rating": 4, "notes": ""})";
  }
  return sessions;
}

// Reading a request body costs at most 8 times its size, whatever it holds: records are read,
// a body of many tiny values (which would cost far more per byte) is refused once its values
// outgrow what its size allows. Each body is about 20 MB and goes to a fresh server, whose peak
// resident memory is read from /proc before and after.
TEST_F(DataTest, ReadingABodyCostsAtMostEightTimesItsSize) {
  if (UNDER_ADDRESS_SANITIZER) {
    GTEST_SKIP() << "AddressSanitizer keeps freed memory and guard zones of its own";
  }
  const std::string records = session_records(45000);
  const struct {
    const char* what;
    std::string body;
    int status;
  } cases[] = {
      {"an export-shaped document", R"([{"version": "1.3.0", "topics": [], "sessions": [)" + records + "]}]", 200},
      {"a document as one text (an import)", "[" + to_json_text(Json("{\"sessions\": [" + records + "]}")) + "]", 200},
      {"whole numbers", "[" + list_of("1", 10000000) + "]", 400},
      {"empty maps", "[" + list_of("{}", 7000000) + "]", 400},
      {"empty lists", "[" + list_of("[]", 7000000) + "]", 400},
      {"one-member maps", "[" + list_of(R"({"a":1})", 2500000) + "]", 400},
      {"short texts", "[" + list_of(R"("ab")", 4000000) + "]", 400},
  };
  for (const auto& c : cases) {
    ChildProcess server({QUILLET_BINARY, "serve", "--port", "0"});
    auto line = server.wait_for_line("#token=", 60);
    ASSERT_TRUE(line) << server.err();
    const ServedAddress at = *parse_served_address(*line);
    const std::size_t before = peak_resident(server.pid());
    ASSERT_GT(before, 0u);
    HttpAnswer answer = http_request(at.port, "POST", "/api/get_version", c.body, {"X-Quillet-Token: " + at.token});
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body.substr(0, 200);
    if (c.status == 400) {
      EXPECT_NE(answer.body.find("more values than its size allows"), std::string::npos) << c.what;
    }
    const std::size_t after = peak_resident(server.pid());
    std::cout << "[ figures  ] " << c.what << ": body " << c.body.size() << " bytes, peak grew by " << (after - before)
              << " bytes (" << static_cast<double>(after - before) / static_cast<double>(c.body.size()) << "x)\n";
    EXPECT_LE(after - before, 8 * c.body.size()) << c.what;
  }
}

}  // namespace
}  // namespace quillet::testing
