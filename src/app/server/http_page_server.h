#pragma once
// The page server over cpp-httplib (inside the services module); see app/page_server.h.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/page_server.h"

namespace httplib {
class Server;
}

namespace quillet::app {

// The content type answered for a file name, by its extension.
std::string content_type_for(const std::filesystem::path& file);

class HttpPageServer final : public PageServer {
 public:
  explicit HttpPageServer(const std::filesystem::path& ui_dir);
  ~HttpPageServer() override;
  HttpPageServer(const HttpPageServer&) = delete;
  HttpPageServer& operator=(const HttpPageServer&) = delete;

  // Adds POST /api/<operation>: the body is a JSON array of arguments; the request must carry
  // `token` in the X-Quillet-Token header. `api` must outlive the server.
  void enable_api(api::API& api, std::string token) override;

  // Binds the listening socket on 127.0.0.1 and answers the port bound. Port 0 asks for any
  // free port. Throws when nothing could be bound.
  int bind(int port, PortChoice choice) override;
  int port() const override { return port_; }

  // Answers requests until stop(). REQUIRES: bind() succeeded.
  void serve() override;
  void stop() override;

  // The file a request path names under the ui folder, or nullopt when the path is refused
  // or names nothing. `path` is the decoded path of the request.
  std::optional<std::filesystem::path> resolve(std::string_view path) const override;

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
