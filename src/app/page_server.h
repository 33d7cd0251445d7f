#pragma once
// The loopback page server: the `ui` folder over HTTP on 127.0.0.1, and in browser mode the
// API under POST /api/<operation>.
//
//   PageServer server(find_ui_dir());
//   int port = server.bind(version::HTTP_PORT, PortChoice::fall_back);  // listening from here on
//   std::thread([&] { server.serve(); }).detach();
//
// Every request must name this server in its Host header (127.0.0.1:<port> or
// localhost:<port>), so a foreign site reached by DNS rebinding gets 403. Static files are
// looked up under the ui folder only: "..", dot files and symbolic links that lead out of the
// folder answer 404. Nothing is logged per request.
//
// Thread safety: configure (enable_api, bind) on one thread before serve(); serve() answers
// requests on the server's own worker threads; stop() may be called from any thread.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace httplib {
class Server;
}
namespace quillet::api {
class API;
}

namespace quillet::app {

enum class PortChoice {
  exact,      // the port asked for or failure
  fall_back,  // the port asked for, else a free loopback port of our own
};

// The content type answered for a file name, by its extension.
std::string content_type_for(const std::filesystem::path& file);

class PageServer {
 public:
  explicit PageServer(const std::filesystem::path& ui_dir);
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  // Adds POST /api/<operation>: the body is a JSON array of arguments; the request must carry
  // `token` in the X-Quillet-Token header. `api` must outlive the server.
  void enable_api(api::API& api, std::string token);

  // Binds the listening socket on 127.0.0.1 and answers the port bound. Port 0 asks for any
  // free port. Throws when nothing could be bound.
  int bind(int port, PortChoice choice);
  int port() const { return port_; }

  // Answers requests until stop(). REQUIRES: bind() succeeded.
  void serve();
  void stop();

  // The file a request path names under the ui folder, or nullopt when the path is refused
  // or names nothing. `path` is the decoded path of the request.
  std::optional<std::filesystem::path> resolve(std::string_view path) const;

 private:
  bool host_allowed(std::string_view host) const;
  void install_routes();

  std::filesystem::path root_;  // canonical ui folder
  std::unique_ptr<httplib::Server> server_;
  api::API* api_ = nullptr;
  std::string token_;
  int port_ = 0;
};

}  // namespace quillet::app
