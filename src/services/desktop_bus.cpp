// Notifications and the file manager over the session bus, through GIO's GDBus.
#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "services/services.h"

namespace quillet::services {

namespace {

using Clock = std::chrono::steady_clock;

// Cancels `cancellable` when the deadline passes before the owner is done.
class Watchdog {
 public:
  // The thread sleeps until the deadline or until done_ is set. The predicate covers spurious
  // wake-ups and a done_ set before the wait began; only a deadline reached with done_ still false
  // cancels.
  Watchdog(GCancellable* cancellable, Clock::time_point deadline)
      : thread_([this, cancellable, deadline] {
          std::unique_lock lock(mutex_);
          if (!done_cv_.wait_until(lock, deadline, [this] { return done_; })) g_cancellable_cancel(cancellable);
        }) {}
  // Once join returns, the thread can no longer touch the cancellable, so the owner may release
  // it. Setting done_ under the mutex keeps the wake-up from being lost between the thread's check
  // and its wait.
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;  // guarded by mutex_
  // Must stay the last member: members are built in the order of declaration, and the thread uses
  // the mutex, the condition variable and done_ as soon as it starts.
  std::thread thread_;
};

// One private connection to the session bus with a time limit for everything done on it.
class BusSession {
 public:
  BusSession(const std::string& address, std::chrono::milliseconds limit)
      : deadline_(Clock::now() + limit), cancellable_(g_cancellable_new()) {
    // Started before connecting, because the connect call takes no timeout of its own and only the
    // cancellable can end it.
    watchdog_.emplace(cancellable_, deadline_);
    if (address.empty()) return;
    // MESSAGE_BUS_CONNECTION makes GIO say Hello to the bus daemon, which is needed before other
    // services on the bus can be called.
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    connection_ = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, cancellable_, nullptr);
  }
  ~BusSession() {
    watchdog_.reset();  // stopped first: it must never cancel a released cancellable
    if (connection_) {
      // Closed without the cancellable, which may already be cancelled after a missed deadline.
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    g_object_unref(cancellable_);
  }
  BusSession(const BusSession&) = delete;
  BusSession& operator=(const BusSession&) = delete;

  bool connected() const { return connection_ != nullptr; }

  // Calls a method and answers its reply (owned by the caller), or nullptr on any failure.
  // `args` is consumed when floating.
  GVariant* call(const char* service, const char* path, const char* interface, const char* method, GVariant* args,
                 const char* reply_type) {
    if (!connection_) {
      // The call below would have consumed a floating `args`; on the early returns it is sunk and
      // released here instead, so callers never free it.
      if (args) g_variant_unref(g_variant_ref_sink(args));
      return nullptr;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    // The calls share one limit: after 2900 of 3000 ms, the next call gets 100 ms. Zero or less
    // must not go on to GIO, where a timeout of -1 means the default one.
    if (left <= 0) {
      if (args) g_variant_unref(g_variant_ref_sink(args));
      return nullptr;
    }
    return g_dbus_connection_call_sync(connection_, service, path, interface, method, args,
                                       reply_type ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NONE,
                                       static_cast<int>(left), cancellable_, nullptr);
  }

 private:
  Clock::time_point deadline_;
  GCancellable* cancellable_;
  std::optional<Watchdog> watchdog_;
  GDBusConnection* connection_ = nullptr;
};

// Asks the notification server whether it renders markup in the body. A failed call counts as no,
// so the plain text is used.
bool server_reads_markup(BusSession& bus) {
  GVariant* reply = bus.call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                             "org.freedesktop.Notifications", "GetCapabilities", nullptr, "(as)");
  if (!reply) return false;
  bool markup = false;
  GVariantIter* caps = nullptr;
  g_variant_get(reply, "(as)", &caps);
  const char* cap = nullptr;
  // "&s" borrows each string from `reply`, so `reply` is released only after the loop.
  while (g_variant_iter_loop(caps, "&s", &cap))
    if (std::string_view(cap) == "body-markup") markup = true;
  g_variant_iter_free(caps);
  g_variant_unref(reply);
  return markup;
}

}  // namespace

bool send_notification(const std::string& bus_address, const Notification& n, std::chrono::milliseconds limit) {
  BusSession bus(bus_address, limit);
  if (!bus.connected()) return false;
  // This question uses up part of the same time limit as the Notify call that follows.
  const std::string& body = server_reads_markup(bus) ? n.body_markup : n.body_plain;
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(n.desktop_entry.c_str()));
  // The id 0 asks for a new notification rather than replacing one, the empty array offers no
  // actions, and -1 leaves the display time to the server. g_variant_new also consumes the `hints`
  // builder.
  GVariant* args = g_variant_new("(susss@asa{sv}i)", n.app_name.c_str(), 0u, n.app_icon.c_str(), n.summary.c_str(),
                                 body.c_str(), g_variant_new_strv(nullptr, 0), &hints, -1);
  GVariant* reply = bus.call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                             "org.freedesktop.Notifications", "Notify", args, "(u)");
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

bool show_in_file_manager(const std::string& bus_address, const std::string& file_uri,
                          std::chrono::milliseconds limit) {
  BusSession bus(bus_address, limit);
  if (!bus.connected()) return false;
  const char* uris[] = {file_uri.c_str(), nullptr};
  // "^as" reads a C array of strings up to its closing nullptr; the empty string is the startup
  // id.
  GVariant* args = g_variant_new("(^ass)", uris, "");
  GVariant* reply = bus.call("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                             "org.freedesktop.FileManager1", "ShowItems", args, nullptr);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace quillet::services
