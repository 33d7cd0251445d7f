#include "app/server/http_page_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "app/access_token.h"
#include "app/server/guarded_server.h"
#include "backend/api/api.h"
#include "common/json_text.h"
#include "platform/services.h"

namespace quillet::app {
namespace fs = std::filesystem;

namespace {

constexpr const char* TOKEN_HEADER = "X-Quillet-Token";
// An import carries the whole document as one argument. The export of a very large data set
// (20,000 topics with 240,000 sessions and 100,000 flashcards, ten years of daily workouts)
// makes a body of 227 MB; the limit leaves room above that.
constexpr std::size_t MAX_BODY_BYTES = std::size_t{384} * 1024 * 1024;
// Pages may load only what this server serves: no network, no foreign frames.
constexpr const char* CONTENT_POLICY =
    "default-src 'self' 'unsafe-inline' data: blob:; object-src 'none'; base-uri 'self'; "
    "form-action 'self'; frame-ancestors 'self'";

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::optional<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void answer_json(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(to_json_text(body, JsonForm::backup), "application/json");
}

// One SO_REUSEADDR, and no SO_REUSEPORT: a second listener on our port must fail to bind
// rather than silently share the port with us. TCP_NODELAY, which every accepted connection
// inherits from the listening socket: a small answer on a kept-alive connection is sent at
// once instead of waiting for the peer's delayed acknowledgement of the previous one.
void exclusive_socket_options(socket_t sock) {
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

}  // namespace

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
    : root_(fs::canonical(ui_dir)), server_(std::make_unique<GuardedServer>()) {
  server_->set_socket_options(exclusive_socket_options);
  server_->set_payload_max_length(MAX_BODY_BYTES);
  // A page makes many small calls; its connection is kept for them instead of five only.
  server_->set_keep_alive_max_count(100);
  install_routes();
}

HttpPageServer::~HttpPageServer() = default;

void HttpPageServer::enable_api(api::API& api, std::string token) {
  api_ = &api;
  token_ = std::move(token);
}

int HttpPageServer::bind(int port, PortChoice choice) {
  auto& guarded = static_cast<GuardedServer&>(*server_);
  if (port != 0 && server_->bind_to_port("127.0.0.1", port)) {
    guarded.set_port(port);
    return port_ = port;
  }
  if (port == 0 || choice == PortChoice::fall_back) {
    int got = server_->bind_to_any_port("127.0.0.1");
    if (got > 0) {
      guarded.set_port(got);
      return port_ = got;
    }
  }
  throw std::runtime_error("cannot listen on 127.0.0.1 port " + std::to_string(port));
}

void HttpPageServer::serve() { server_->listen_after_bind(); }

void HttpPageServer::stop() { server_->stop(); }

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

void HttpPageServer::install_routes() {
  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    GuardedServer::headers_read(std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10));
    if (host_allowed(req.get_header_value("Host"))) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("Forbidden\n", "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  });

  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    GuardedServer::handler_started();
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-cache");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Content-Security-Policy", CONTENT_POLICY);
    auto file = resolve(req.path);
    std::optional<std::string> bytes = file ? read_file(*file) : std::nullopt;
    if (!bytes) {
      res.status = 404;
      res.set_content("Not found\n", "text/plain; charset=utf-8");
      return;
    }
    res.set_content(*bytes, content_type_for(*file));
  });

  server_->Post(R"(/api/([A-Za-z0-9_]+))", [this](const httplib::Request& req, httplib::Response& res) {
    GuardedServer::handler_started();
    if (!api_) {
      answer_json(res, 404, Json{{"error", "the API is not served here"}});
      return;
    }
    if (!same_token(req.get_header_value(TOKEN_HEADER), token_)) {
      answer_json(res, 403, Json{{"error", "missing or wrong access token"}});
      return;
    }
    const std::string name = req.matches[1];
    if (!api_->has_operation(name)) {
      answer_json(res, 404, Json{{"error", "unknown operation: " + name}});
      return;
    }
    Json args = Json::array();
    if (!req.body.empty()) {
      JsonParse parse = parse_json_text(req.body);
      if (parse.too_deep) {
        answer_json(res, 400,
                    Json{{"error", "the request body nests lists or maps deeper than " +
                                       std::to_string(MAX_JSON_DEPTH) + " levels"}});
        return;
      }
      if (parse.too_large) {
        answer_json(res, 400, Json{{"error", "the request body holds more values than its size allows"}});
        return;
      }
      auto& parsed = parse.value;
      if (!parsed || !parsed->is_array()) {
        answer_json(res, 400, Json{{"error", "the request body must be a JSON array of arguments"}});
        return;
      }
      args = std::move(*parsed);
    }
    try {
      answer_json(res, 200, api_->call(name, args));
    } catch (const std::exception& e) {
      answer_json(res, 500, Json{{"error", e.what()}});
    } catch (...) {
      answer_json(res, 500, Json{{"error", "unknown failure"}});
    }
  });
}

namespace {

std::unique_ptr<PageServer> make_http_page_server(const fs::path& ui_dir) {
  return std::make_unique<HttpPageServer>(ui_dir);
}

const bool provided = (services::provide_page_server(&make_http_page_server), true);

}  // namespace

}  // namespace quillet::app
