#include <malloc.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "app/server/connection_deadlines.h"
#include "app/server/http_page_server.h"
#include "app/server/request_head.h"
#include "common/access_token.h"
#include "common/json_text.h"
#include "common/worker_pool.h"
#include "services/services.h"

namespace quillet::app {
namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

// The start's calls read a year of sessions and rebuild the plan; glibc keeps the pages they
// freed in its heap, so a long-running server would stay at that peak. Heaps with much free
// space are handed back to the system after a call.
void hand_back_free_memory() {
  constexpr std::size_t MUCH_FREE = std::size_t{8} << 20;
  if (mallinfo2().fordblks > MUCH_FREE) malloc_trim(0);
}

constexpr const char* TOKEN_HEADER = "X-Quillet-Token";
// An import carries the whole document as one argument. The export of a very large data set
// (20,000 topics with 240,000 sessions and 100,000 flashcards, ten years of daily workouts)
// makes a body of 227 MB; the limit leaves room above that.
constexpr std::uint64_t MAX_BODY_BYTES = std::uint64_t{384} * 1024 * 1024;
// Connections open at once; more wait in the listening queue. Each holds at most
// CONNECTION_MEMORY for its head and read buffer; a body is kept only for a call with the token.
constexpr unsigned MAX_CONNECTIONS = 512;
constexpr std::size_t CONNECTION_MEMORY = std::size_t{64} * 1024;
// The workers that run API calls. Nothing but a call that carries the token ever takes one.
constexpr std::size_t API_WORKERS = 16;
// A request line with its headers, and the idle wait of a kept-alive connection before them.
constexpr seconds HEAD_TIME{5};
// A body or an answer: TRANSFER_TIME plus a second per MiB, never more than MAX_TRANSFER_TIME.
constexpr seconds TRANSFER_TIME{10};
constexpr seconds MAX_TRANSFER_TIME{600};
// Pages may load only what this server serves: no network, no foreign frames.
constexpr const char* CONTENT_POLICY =
    "default-src 'self' 'unsafe-inline' data: blob:; object-src 'none'; base-uri 'self'; "
    "form-action 'self'; frame-ancestors 'self'";
constexpr const char* TEXT = "text/plain; charset=utf-8";
constexpr const char* JSON_TYPE = "application/json";

enum class Kind { text, file, api };

ConnectionDeadlines::Clock::duration transfer_budget(std::uint64_t bytes) {
  const auto mebibytes = static_cast<seconds::rep>(std::min<std::uint64_t>(bytes >> 20, MAX_TRANSFER_TIME.count()));
  return std::min(TRANSFER_TIME + seconds(mebibytes), MAX_TRANSFER_TIME);
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool plain_name(std::string_view name) {
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

std::optional<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string error_json(const std::string& message) { return to_json_text(Json{{"error", message}}, JsonForm::backup); }

ConnectionDeadlines::Entry* entry_of(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info ? static_cast<ConnectionDeadlines::Entry*>(info->socket_context) : nullptr;
}

MHD_Result collect_head(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto& head = *static_cast<RequestHead*>(cls);
  if (::strcasecmp(key, MHD_HTTP_HEADER_HOST) == 0) head.hosts.emplace_back(value ? value : "");
  if (::strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) head.lengths.emplace_back(value ? value : "");
  return MHD_YES;
}

// One SO_REUSEADDR, and no SO_REUSEPORT: a second listener on our port must fail to bind
// rather than silently share the port with us. TCP_NODELAY, which every accepted connection
// inherits from the listening socket: a small answer on a kept-alive connection is sent at
// once instead of waiting for the peer's delayed acknowledgement of the previous one.
int open_listener(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int bound_port(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
  return ntohs(addr.sin_port);
}

}  // namespace

struct HttpPageServer::Exchange {
  bool file = false;  // a file named by the request path, answered once its head is done
  std::string operation;
  std::string body;
  std::mutex mutex;
  bool started = false;  // guarded by mutex: handed to a worker
  bool done = false;     // guarded by mutex: status and answer are set
  int status = 0;
  std::string answer;
};

struct HttpPageServer::Stop {
  std::mutex mutex;
  std::condition_variable wake;
  bool asked = false;     // guarded by mutex
  std::size_t calls = 0;  // guarded by mutex: calls handed to a worker whose connection is not resumed yet
};

std::string content_type_for(const fs::path& file) {
  static const std::map<std::string, std::string, std::less<>> TYPES = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  };
  auto it = TYPES.find(lower(file.extension().string()));
  return it == TYPES.end() ? "application/octet-stream" : it->second;
}

HttpPageServer::HttpPageServer(const fs::path& ui_dir)
    : root_(fs::canonical(ui_dir)),
      deadlines_(std::make_unique<ConnectionDeadlines>()),
      workers_(std::make_unique<WorkerPool>(API_WORKERS)),
      stop_(std::make_unique<Stop>()) {}

HttpPageServer::~HttpPageServer() {
  workers_.reset();  // joined first: a worker's last step touches stop_
  if (listener_ >= 0) ::close(listener_);
}

void HttpPageServer::enable_api(ApiTextCall call, std::vector<std::string> operations, std::string token) {
  call_ = std::move(call);
  operations_ = std::set<std::string, std::less<>>(operations.begin(), operations.end());
  token_ = std::move(token);
}

int HttpPageServer::bind(int port, PortChoice choice) {
  int fd = port != 0 ? open_listener(port) : -1;
  if (fd < 0 && (port == 0 || choice == PortChoice::fall_back)) fd = open_listener(0);
  if (fd < 0) throw std::runtime_error("cannot listen on 127.0.0.1 port " + std::to_string(port));
  listener_ = fd;
  return port_ = bound_port(fd);
}

namespace {

MHD_Result on_request_cb(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                         const char* upload, std::size_t* upload_size, void** request_state) {
  return static_cast<MHD_Result>(
      static_cast<HttpPageServer*>(cls)->on_request(connection, url, method, upload, upload_size, request_state));
}

void on_request_done_cb(void* cls, MHD_Connection* connection, void** request_state, MHD_RequestTerminationCode) {
  static_cast<HttpPageServer*>(cls)->on_request_done(connection, request_state);
}

void on_connection_cb(void* cls, MHD_Connection* connection, void** socket_state, MHD_ConnectionNotificationCode code) {
  static_cast<HttpPageServer*>(cls)->on_connection(connection, socket_state, code == MHD_CONNECTION_NOTIFY_STARTED);
}

std::size_t decode_path_cb(void*, MHD_Connection*, char* text) { return decode_path_in_place(text); }

}  // namespace

void HttpPageServer::serve() {
  daemon_ =
      MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr,
                       &on_request_cb, this, MHD_OPTION_LISTEN_SOCKET, listener_, MHD_OPTION_CONNECTION_LIMIT,
                       MAX_CONNECTIONS, MHD_OPTION_CONNECTION_MEMORY_LIMIT, CONNECTION_MEMORY,
                       MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(HEAD_TIME.count() * 2),
                       MHD_OPTION_NOTIFY_COMPLETED, &on_request_done_cb, this, MHD_OPTION_NOTIFY_CONNECTION,
                       &on_connection_cb, this, MHD_OPTION_UNESCAPE_CALLBACK, &decode_path_cb, nullptr, MHD_OPTION_END);
  if (!daemon_) throw std::runtime_error("cannot start the page server on port " + std::to_string(port_));
  listener_ = -1;  // the daemon's now; it closes it when it stops
  {
    std::unique_lock lock(stop_->mutex);
    stop_->wake.wait(lock, [this] { return stop_->asked; });
    // Calls still running finish and resume their connections; new ones are refused meanwhile.
    stop_->wake.wait(lock, [this] { return stop_->calls == 0; });
  }
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

void HttpPageServer::stop() {
  {
    std::lock_guard lock(stop_->mutex);
    stop_->asked = true;
  }
  stop_->wake.notify_all();
}

bool HttpPageServer::host_allowed(std::string_view host) const {
  std::string want = ":" + std::to_string(port_);
  std::string given = lower(host);
  return given == "127.0.0.1" + want || given == "localhost" + want;
}

std::optional<fs::path> HttpPageServer::resolve(std::string_view path) const {
  if (path.empty() || path.front() != '/') return std::nullopt;
  if (path.find('\0') != std::string_view::npos || path.find('\\') != std::string_view::npos) return std::nullopt;
  fs::path file = root_;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    // Refuses "..", "." and hidden files alike; an empty segment ("a//b") adds nothing.
    if (!segment.empty() && segment.front() == '.') return std::nullopt;
    if (!segment.empty()) file /= std::string(segment);
    start = end + 1;
  }
  std::error_code ec;
  if (fs::is_directory(file, ec)) file /= "index.html";
  fs::path real = fs::canonical(file, ec);  // follows every symbolic link
  if (ec) return std::nullopt;
  fs::path inside = real.lexically_relative(root_);
  if (inside.empty() || *inside.begin() == "..") return std::nullopt;
  if (!fs::is_regular_file(real, ec)) return std::nullopt;
  return real;
}

void HttpPageServer::on_connection(MHD_Connection* connection, void** socket_state, bool opened) {
  if (opened) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info) *socket_state = deadlines_->watch(info->connect_fd, HEAD_TIME);
  } else if (*socket_state) {
    deadlines_->forget(static_cast<ConnectionDeadlines::Entry*>(*socket_state));
    *socket_state = nullptr;
  }
}

void HttpPageServer::on_request_done(MHD_Connection* connection, void** request_state) {
  delete static_cast<Exchange*>(*request_state);
  *request_state = nullptr;
  // A kept-alive connection: its idle wait and its next request's head.
  deadlines_->arm(entry_of(connection), HEAD_TIME + HEAD_TIME);
}

int HttpPageServer::on_request(MHD_Connection* connection, std::string_view url, std::string_view method,
                               const char* upload, std::size_t* upload_size, void** request_state) {
  auto* exchange = static_cast<Exchange*>(*request_state);
  if (!exchange) return first_look(connection, url, method, request_state);
  if (exchange->file) {
    if (*upload_size == 0) return serve_file(connection, url);
    *upload_size = 0;  // a chunked body nobody asked for, under the connection's deadline
    return MHD_YES;
  }
  if (*upload_size > 0) {
    // Only a chunked body can grow past the limit here; a longer announced one was refused.
    if (exchange->body.size() + *upload_size > MAX_BODY_BYTES) return MHD_NO;
    exchange->body.append(upload, *upload_size);
    *upload_size = 0;
    return MHD_YES;
  }
  std::unique_lock lock(exchange->mutex);
  if (exchange->done) {
    lock.unlock();
    return answer(connection, exchange->status, std::move(exchange->answer), JSON_TYPE, true);
  }
  // The body is in: the call runs on a worker while the connection waits, holding no thread.
  // The worker resumes it only after marking the answer done under the lock held here.
  if (exchange->started) {
    MHD_suspend_connection(connection);
    return MHD_YES;
  }
  {
    std::lock_guard stop_lock(stop_->mutex);
    if (stop_->asked) {
      lock.unlock();
      return answer(connection, 503, error_json("the server is stopping"), JSON_TYPE, true);
    }
    ++stop_->calls;
  }
  exchange->started = true;
  MHD_suspend_connection(connection);
  deadlines_->arm(entry_of(connection), std::nullopt);
  workers_->post([this, connection, exchange] {
    run_call(*exchange);
    {
      std::lock_guard done_lock(exchange->mutex);
      exchange->done = true;
    }
    MHD_resume_connection(connection);
    {
      std::lock_guard stop_lock(stop_->mutex);
      --stop_->calls;
    }
    stop_->wake.notify_all();
  });
  return MHD_YES;
}

// Everything a request is refused for is decided here, from its head, before any byte of its
// body is read; an answer queued now makes the library drop the body and close the connection.
int HttpPageServer::first_look(MHD_Connection* connection, std::string_view url, std::string_view method,
                               void** request_state) {
  RequestHead head;
  MHD_get_connection_values(connection, MHD_HEADER_KIND, &collect_head, &head);
  if (head.hosts.size() > 1) return answer(connection, 400, "Bad request: more than one Host header\n", TEXT, false);
  if (head.hosts.empty() || !host_allowed(head.hosts.front()))
    return answer(connection, 403, "Forbidden\n", TEXT, false);
  const BodyLength length = checked_body_length(head.lengths, MAX_BODY_BYTES);
  if (length.refusal == 413)
    return answer(connection, 413, "The request body is larger than this server accepts\n", TEXT, false);
  if (length.refusal != 0)
    return answer(connection, length.refusal, "Bad request: a malformed or repeated Content-Length\n", TEXT, false);

  if (method == MHD_HTTP_METHOD_GET || method == MHD_HTTP_METHOD_HEAD) {
    // Without a body the answer waits for the library's next call, which keeps the connection
    // open for the next request; a body is not read but dropped with the connection.
    if (length.bytes > 0) return serve_file(connection, url);
    auto exchange = std::make_unique<Exchange>();
    exchange->file = true;
    *request_state = exchange.release();
    return MHD_YES;
  }
  constexpr std::string_view API_PREFIX = "/api/";
  const std::string_view name = url.substr(std::min(url.size(), API_PREFIX.size()));
  if (method != MHD_HTTP_METHOD_POST || url.rfind(API_PREFIX, 0) != 0 || !plain_name(name))
    return answer(connection, 404, "Not found\n", TEXT, false);
  if (!call_) return answer(connection, 404, error_json("the API is not served here"), JSON_TYPE, true);
  const char* token = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, TOKEN_HEADER);
  if (!same_token(token ? token : "", token_))
    return answer(connection, 403, error_json("missing or wrong access token"), JSON_TYPE, true);
  if (!operations_.count(name))
    return answer(connection, 404, error_json("unknown operation: " + std::string(name)), JSON_TYPE, true);

  auto exchange = std::make_unique<Exchange>();
  exchange->operation = std::string(name);
  exchange->body.reserve(length.bytes);
  *request_state = exchange.release();
  deadlines_->arm(entry_of(connection), transfer_budget(length.bytes));
  return MHD_YES;
}

int HttpPageServer::serve_file(MHD_Connection* connection, std::string_view url) {
  auto file = resolve(url);
  std::optional<std::string> bytes = file ? read_file(*file) : std::nullopt;
  if (!bytes) return answer(connection, 404, "Not found\n", TEXT, false);
  return answer(connection, 200, std::move(*bytes), content_type_for(*file).c_str(), false);
}

// Answers are sent as they are: nothing is compressed, whatever the client accepts.
int HttpPageServer::answer(MHD_Connection* connection, int status, std::string body, const char* type, bool api) {
  auto* owned = new std::string(std::move(body));
  MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
      owned->size(), owned->data(), [](void* cls) { delete static_cast<std::string*>(cls); }, owned);
  if (!response) {
    delete owned;
    return MHD_NO;
  }
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  if (api) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  } else {
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    MHD_add_response_header(response, "Content-Security-Policy", CONTENT_POLICY);
  }
  deadlines_->arm(entry_of(connection), transfer_budget(owned->size()));
  const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(status), response);
  MHD_destroy_response(response);
  return queued;
}

void HttpPageServer::run_call(Exchange& exchange) const {
  auto fail = [&](int status, const std::string& message) {
    exchange.status = status;
    exchange.answer = error_json(message);
  };
  Json args = Json::array();
  if (!exchange.body.empty()) {
    JsonParse parse = parse_json_text(exchange.body);
    std::string().swap(exchange.body);
    if (parse.too_deep)
      return fail(400,
                  "the request body nests lists or maps deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
    if (parse.too_large) return fail(400, "the request body holds more values than its size allows");
    if (!parse.value || !parse.value->is_array())
      return fail(400, "the request body must be a JSON array of arguments");
    args = std::move(*parse.value);
  }
  try {
    exchange.answer = call_(exchange.operation, args);
    exchange.status = 200;
  } catch (const std::exception& e) {
    fail(500, e.what());
  } catch (...) {
    fail(500, "unknown failure");
  }
  hand_back_free_memory();
}

}  // namespace quillet::app

namespace quillet::services {

std::unique_ptr<PageServer> make_page_server(const std::filesystem::path& ui_dir) {
  return std::make_unique<app::HttpPageServer>(ui_dir);
}

}  // namespace quillet::services
