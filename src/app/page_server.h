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
#include <vector>

#include "common/api_call.h"

namespace quillet::app {

enum class PortChoice {
  exact,      // the port asked for or failure
  fall_back,  // the port asked for, else a free loopback port of our own
};

class PageServer {
 public:
  virtual ~PageServer() = default;
  // Adds POST /api/<operation> for each name in `operations`: the body is a JSON array of
  // arguments, handed to `call` with the name; the request must carry `token` in the
  // X-Quillet-Token header. Any other name answers 404 before its body is read. `call` must
  // stay callable while the server runs.
  virtual void enable_api(ApiCall call, std::vector<std::string> operations, std::string token) = 0;
  // Binds the listening socket on 127.0.0.1 and answers the port bound. Port 0 asks for any
  // free port. Throws when nothing could be bound.
  virtual int bind(int port, PortChoice choice) = 0;
  virtual int port() const = 0;
  // Answers requests until stop(). REQUIRES: bind() succeeded.
  virtual void serve() = 0;
  virtual void stop() = 0;
  // The file a request path names under the ui folder, or nullopt when the path is refused
  // or names nothing. `path` is the decoded path of the request.
  virtual std::optional<std::filesystem::path> resolve(std::string_view path) const = 0;
};

// A server of the ui folder (libmicrohttpd, in the services module, which this loads on first
// use). Throws when the folder does not exist or the module cannot be loaded.
std::unique_ptr<PageServer> make_page_server(const std::filesystem::path& ui_dir);

}  // namespace quillet::app
