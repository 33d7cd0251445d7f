// Browser mode (`quillet serve`): the API over loopback HTTP, guarded by the access token and
// the Host check; and the fall-back to browser mode when no display is available.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "backend/database/database.h"
#include "common/json_text.h"
#include "support/test_support.h"
#include "test_paths.h"

namespace quillet::testing {
namespace {

// `quillet serve` takes this port when no --port is given. It must match the program's own value,
// or occupying it below does not force the server to choose another.
constexpr int USUAL_PORT = 38741;

// Runs the real program as a child process: start() reads port and token from the address it
// prints, call() posts to the API with just the headers a test hands over, and goal() reads the
// effect from the shared data folder. That separates what the server answered from what it did.
class BrowserModeTest : public DataTest {
 protected:
  // Starts `quillet` with `args` and waits for the address it prints.
  ServedAddress start(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), QUILLET_BINARY);
    // The new process starts before the assignment destroys the old one, so a test that needs the
    // first server gone must stop it itself.
    server_ = std::make_unique<ChildProcess>(args, env);
    auto line = server_->wait_for_line("#token=", 60);
    // ADD_FAILURE records the failure and goes on, because the fatal assertions can be used only
    // in functions that return void. The caller then gets an empty address.
    if (!line) ADD_FAILURE() << "no address printed; stderr: " << server_->err();
    auto address = line ? parse_served_address(*line) : std::nullopt;
    return address ? *address : ServedAddress{};
  }
  // Adds no token on its own, so leaving it out or spoiling it is up to the test. Without a
  // `host`, the Host header is left to http_request.
  HttpAnswer call(const ServedAddress& at, const std::string& operation, const std::string& body,
                  std::vector<std::string> headers = {}, std::optional<std::string> host = std::nullopt) {
    return http_request(at.port, "POST", "/api/" + operation, body, headers, host);
  }
  static std::string token_header(const std::string& token) { return "X-Quillet-Token: " + token; }
  // Reads the store directly and not through the server, so a refused call that ran all the same
  // would be noticed.
  int goal() { return quillet::testing::test_store().get_settings()["daily_goal_minutes"].get<int>(); }

  // Declared in the derived class, so it is destroyed before the data folder the server works in.
  std::unique_ptr<ChildProcess> server_;
};

TEST_F(BrowserModeTest, ACallWithTheTokenAnswersItsResultAsJson) {
  // Port 0 lets the system choose a free port, so tests can run side by side; the printed address
  // tells which one it was.
  ServedAddress at = start({"serve", "--port", "0"});
  // regex_match covers the whole string: exactly 64 lowercase hex digits, which is 256 bits.
  EXPECT_TRUE(std::regex_match(at.token, std::regex("[0-9a-f]{64}"))) << at.token;

  // The body is a JSON array of the operation's arguments, here none; update_settings below gets
  // one, the map of settings.
  HttpAnswer version = call(at, "get_version", "[]", {token_header(at.token)});
  EXPECT_EQ(version.status, 200);
  EXPECT_EQ(version.header("Content-Type"), "application/json");
  EXPECT_EQ(version.body, version_answer());

  HttpAnswer update = call(at, "update_settings", R"([{"daily_goal_minutes": 95}])", {token_header(at.token)});
  EXPECT_EQ(update.status, 200) << update.body;
  // The test process sees the new value in the database, so the call was carried out and not
  // merely answered.
  EXPECT_EQ(goal(), 95);
  EXPECT_EQ(dir_.error_records(), 0);

  // The pages themselves need no token: it reaches them in the address fragment.
  HttpAnswer page = http_request(at.port, "GET", "/index.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("js/app.js"), std::string::npos);
  // The window's self-test is no page of the program: only the tests' pages carry it.
  EXPECT_EQ(http_request(at.port, "GET", "/js/selftest.js").status, 404);
}

// A browser offers compressed answers; an API answer over loopback is sent as it is.
TEST_F(BrowserModeTest, AnswersACallUncompressedWhateverTheClientAccepts) {
  ServedAddress at = start({"serve", "--port", "0"});
  // Adding topics also plans sessions, which gives get_sessions something to return.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(call(at, "add_topic", R"([{"name": "Topic )" + std::to_string(i) + R"(", "subject": "Maths"}])",
                   {token_header(at.token)})
                  .status,
              200);
  HttpAnswer answer = call(at, "get_sessions", "[]", {token_header(at.token), "Accept-Encoding: br, gzip"});
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.header("Content-Encoding"), "");
  // Parsing the raw body is the stronger check, as compressed bytes would not parse whatever the
  // headers say.
  auto sessions = try_parse_json(answer.body);
  ASSERT_TRUE(sessions && sessions->is_array()) << answer.body.substr(0, 200);
  EXPECT_FALSE(sessions->empty());
}

TEST_F(BrowserModeTest, RefusesACallWithoutTheRightTokenOrHostAndRunsNothing) {
  ServedAddress at = start({"serve", "--port", "0"});
  const int before = goal();
  std::string other = at.token;
  // Changes only the last digit, so the wrong token keeps its length and stays valid hex; a
  // comparison that stops early would let it through.
  other.back() = other.back() == '0' ? '1' : '0';
  const std::string port = std::to_string(at.port);
  struct Case {
    const char* what;
    std::vector<std::string> headers;
    // Each token case differs from a good call in the token alone, while the two host cases carry
    // the right token, so their refusal must come from the Host header. The cut and lengthened
    // tokens catch a comparison by prefix.
    std::optional<std::string> host;
  } cases[] = {
      {"no token", {}, std::nullopt},
      {"empty token", {"X-Quillet-Token: "}, std::nullopt},
      {"wrong token", {token_header(other)}, std::nullopt},
      {"token cut short", {token_header(at.token.substr(0, 32))}, std::nullopt},
      {"token with more", {token_header(at.token + "0")}, std::nullopt},
      {"token as a cookie", {"Cookie: token=" + at.token}, std::nullopt},
      {"foreign host (DNS rebinding)", {token_header(at.token)}, "rebind.example:" + port},
      {"host without port", {token_header(at.token)}, std::string("127.0.0.1")},
  };
  for (const auto& c : cases) {
    HttpAnswer answer = call(at, "update_settings", R"([{"daily_goal_minutes": 17}])", c.headers, c.host);
    EXPECT_EQ(answer.status, 403) << c.what;
    // The status alone does not prove that nothing ran; the goal would be 17 if the call had got
    // through.
    EXPECT_EQ(goal(), before) << c.what;
  }
  EXPECT_EQ(dir_.error_records(), 0);
}

TEST_F(BrowserModeTest, AFailingOperationAnswersItsMessageAndLeavesOneRecord) {
  ServedAddress at = start({"serve", "--port", "0"});
  // [5] is a well-formed argument list, so it passes the check of the body and fails inside the
  // operation: 500 with its message, not 400.
  HttpAnswer answer = call(at, "update_settings", "[5]", {token_header(at.token)});
  EXPECT_EQ(answer.status, 500);
  auto body = try_parse_json(answer.body);
  ASSERT_TRUE(body && body->is_object()) << answer.body;
  EXPECT_EQ((*body)["error"], "update_settings needs a map of settings");
  // One failure leaves one record, although it passes through both the operation and the HTTP
  // layer.
  EXPECT_EQ(dir_.error_records(), 1);
  EXPECT_NE(dir_.error_log().find("api.update_settings"), std::string::npos);
}

TEST_F(BrowserModeTest, AnUnknownOperationOrAMalformedBodyRunsNothing) {
  ServedAddress at = start({"serve", "--port", "0"});
  const int before = goal();
  EXPECT_EQ(call(at, "no_such_operation", "[]", {token_header(at.token)}).status, 404);
  // A name with a leading underscore is answered like an unknown one, so it cannot be called from
  // outside.
  EXPECT_EQ(call(at, "_logged", "[]", {token_header(at.token)}).status, 404);
  // An object in place of the array, an array without its closing bracket, and a bare number: the
  // last is valid JSON but no argument list.
  for (const char* body : {"{\"daily_goal_minutes\": 17}", "[{\"daily_goal_minutes\": 17}", "17"}) {
    EXPECT_EQ(call(at, "update_settings", body, {token_header(at.token)}).status, 400) << body;
  }
  EXPECT_EQ(goal(), before);
  EXPECT_EQ(dir_.error_records(), 0);
}

TEST_F(BrowserModeTest, EachStartMakesANewToken) {
  ServedAddress first = start({"serve", "--port", "0"});
  // Stopped first, so the second start is a real restart and not two servers at once.
  server_->stop();
  ServedAddress second = start({"serve", "--port", "0"});
  EXPECT_NE(first.token, second.token);
  // A token kept from an earlier run must not open the new server.
  EXPECT_EQ(call(second, "get_version", "[]", {token_header(first.token)}).status, 403);
}

TEST_F(BrowserModeTest, TakesAFreePortWhenTheUsualOneIsTaken) {
  // Another test's program may hold the usual port for a moment; wait until this test holds it,
  // so the port cannot come free while the server starts.
  int holder = -1;
  // Tries up to 400 times with 25 ms between, about 10 seconds.
  for (int tries = 0; holder < 0 && tries < 400; ++tries) {
    holder = quillet::testing::occupy_loopback_port(USUAL_PORT);
    if (holder < 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ServedAddress at = start({"serve"});
  // Without --port a taken port is no error: the server moves to another.
  // FailsWhenTheAskedPortIsTaken shows the stricter rule for a port that was asked for.
  EXPECT_NE(at.port, USUAL_PORT);
  EXPECT_EQ(call(at, "get_version", "[]", {token_header(at.token)}).body, version_answer());
  // If the loop never got the port, there is no socket of this test to close.
  if (holder >= 0) ::close(holder);
}

TEST_F(BrowserModeTest, FailsWhenTheAskedPortIsTaken) {
  // Port 0 gives some free port and keeps it occupied; getsockname then tells its number, which
  // arrives in network byte order.
  int holder = quillet::testing::occupy_loopback_port(0);
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string port = std::to_string(ntohs(addr.sin_port));
  // Uses run_process and not start(), since the program is expected to exit by itself and print no
  // address.
  ProcessResult result = run_process({QUILLET_BINARY, "serve", "--port", port}, {}, 60);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("cannot listen on 127.0.0.1 port " + port), std::string::npos) << result.err;
  EXPECT_EQ(result.out.find("#token="), std::string::npos);
  ::close(holder);
}

TEST_F(BrowserModeTest, StartsBrowserModeWhenThereIsNoDisplay) {
  // Empty values hide any display of the machine the test runs on. No arguments are given, so the
  // program would otherwise open its window.
  ServedAddress at = start({}, {"DISPLAY=", "WAYLAND_DISPLAY="});
  EXPECT_NE(server_->err().find("no display is available; starting browser mode instead"), std::string::npos)
      << server_->err();
  // The fall-back has to be a complete server, with a token that works, and not just a message.
  EXPECT_EQ(call(at, "get_version", "[]", {token_header(at.token)}).body, version_answer());
}

}  // namespace
}  // namespace quillet::testing
