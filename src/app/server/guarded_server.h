#pragma once
// The loopback HTTP server with deadlines per connection and a pool that grows, so that clients
// which trickle their requests (or never read the answers) cannot hold every worker.
//
// Each connection gets a deadline for its request line and headers, then one for its body (by
// its announced length), none while the handler runs, one for writing the answer (by its length)
// and again one for the next request on the same connection. A connection past its deadline is
// shut down, which ends the blocked read or write at once. Connections wait for a worker only
// when MAX_WORKERS of them are being served.
//
// Thread safety: configure before listening, as any httplib::Server; the phase marks below are
// called from the server's handlers, on the connection's own worker thread.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

namespace quillet::app {

class GuardedServer : public httplib::Server {
 public:
  static constexpr std::size_t MAX_WORKERS = 128;
  static constexpr std::chrono::seconds HEADER_DEADLINE{5};     // request line and headers
  static constexpr std::chrono::seconds TRANSFER_DEADLINE{10};  // body or answer, plus 1 s per MiB

  GuardedServer();
  ~GuardedServer() override;
  // The port bound, by which the server tells its accepted connections from other sockets.
  void set_port(int port) { port_ = port; }

  // Marks, on the connection's worker thread: the headers are in (the body may follow), the
  // handler runs, the answer is about to be written, the answer is written.
  static void headers_read(std::size_t body_bytes);
  static void handler_started();
  static void answer_ready(std::size_t body_bytes);
  static void answer_written();

  class Watch;  // the deadlines of every open connection and the thread that enforces them

 private:
  std::unique_ptr<Watch> watch_;
  std::atomic<int> port_{0};
};

}  // namespace quillet::app
