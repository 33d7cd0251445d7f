#pragma once
// The page server over GNU libmicrohttpd (inside the services module); see PageServer in
// platform/services_port.h.
//
// The library accepts the connections and reads them on one event thread, so a client that
// trickles its bytes holds no thread. Each request is checked from its head before any byte of
// its body is read: Host, token, operation and Content-Length refuse it at once. Only a call that
// carries the token has its body read; it then runs on a pool of workers that nothing else uses,
// while its connection waits suspended. Deadlines per connection (ConnectionDeadlines) bound the
// time of every request's head, body and answer; the number of connections and the memory of
// each are bounded by the library.
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services_port.h"

struct MHD_Connection;
struct MHD_Daemon;

namespace quillet {
class WorkerPool;
}

namespace quillet::app {

using services::PageServer;
using services::PortChoice;

class ConnectionDeadlines;

// The content type answered for a file name, by its extension.
std::string content_type_for(const std::filesystem::path& file);

class HttpPageServer final : public PageServer {
 public:
  explicit HttpPageServer(const std::filesystem::path& ui_dir);
  ~HttpPageServer() override;
  HttpPageServer(const HttpPageServer&) = delete;
  HttpPageServer& operator=(const HttpPageServer&) = delete;

  void enable_api(ApiTextCall call, std::vector<std::string> operations, std::string token) override;
  int bind(int port, PortChoice choice) override;
  int port() const override { return port_; }
  void serve() override;
  void stop() override;
  std::optional<std::filesystem::path> resolve(std::string_view path) const override;

  struct Exchange;  // one API call: its body, then its answer

  // The library's callbacks, on its event thread.
  int on_request(MHD_Connection* connection, std::string_view url, std::string_view method, const char* upload,
                 std::size_t* upload_size, void** request_state);
  void on_request_done(MHD_Connection* connection, void** request_state);
  void on_connection(MHD_Connection* connection, void** socket_state, bool opened);

 private:
  int first_look(MHD_Connection* connection, std::string_view url, std::string_view method, void** request_state);
  int answer(MHD_Connection* connection, int status, std::string body, const char* type, bool api);
  int serve_file(MHD_Connection* connection, std::string_view url);
  void run_call(Exchange& exchange) const;
  bool host_allowed(std::string_view host) const;

  std::filesystem::path root_;  // canonical ui folder
  ApiTextCall call_;
  std::set<std::string, std::less<>> operations_;
  std::string token_;
  int listener_ = -1;
  int port_ = 0;
  std::unique_ptr<ConnectionDeadlines> deadlines_;
  std::unique_ptr<WorkerPool> workers_;
  MHD_Daemon* daemon_ = nullptr;
  struct Stop;
  std::unique_ptr<Stop> stop_;
};

}  // namespace quillet::app
