// The calendar account's password in the desktop's Secret Service (libsecret), filed under the
// server's address and the user name.
#include <libsecret/secret.h>

#include "services/services.h"

namespace quillet::services {
namespace {

// Stores, looks up and clears one password, each time over a newly opened Service. The three
// operations follow the same path: open the service or answer why it is unavailable, build the
// attribute table from the key, make the blocking libsecret call, and turn its GError into a
// SecretAnswer. They must share this schema and these attributes, since libsecret finds an item by
// them; changing the schema's name or an attribute would leave stored passwords unfound.
const SecretSchema* schema() {
  static const SecretSchema value = {"io.github.quillet.Quillet.Calendar",
                                     SECRET_SCHEMA_NONE,
                                     {
                                         {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     },
                                     0,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
  return &value;
}

// Takes over `error` and frees it after copying the message. Null is allowed and is reported as a
// missing session bus.
SecretAnswer failed(GError* error) {
  SecretAnswer answer;
  answer.error = std::string("no Secret Service to keep the password: ") + (error ? error->message : "no session bus");
  if (error) g_error_free(error);
  return answer;
}

// The Secret Service on the session bus, opened anew for each use: libsecret's shared one would
// stay on the bus it first met. The bus connection must not end the program when the bus goes
// away (GIO's default for the shared connection).
class Service {
 public:
  explicit Service(const std::string& bus_address) {
    // The address is only checked for being empty, which leaves both pointers null; the connection
    // itself goes to the session bus GIO finds.
    if (bus_address.empty()) return;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) return;
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
    service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr, &error);
    if (service && !g_dbus_proxy_get_name_owner(G_DBUS_PROXY(service))) {
      // `error` is still null here because opening succeeded, as g_set_error_literal requires.
      // Dropping the service as well makes a null `service` the one sign of failure for callers.
      g_set_error_literal(&error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "org.freedesktop.secrets is not on the bus");
      g_object_unref(service);
      service = nullptr;
    }
  }
  ~Service() {
    if (service) g_object_unref(service);
    if (error) g_error_free(error);
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Hands the error over to failed(), which frees it; clearing the member keeps the destructor
  // from freeing it again.
  SecretAnswer unavailable() {
    GError* e = error;
    error = nullptr;
    return failed(e);
  }

  SecretService* service = nullptr;
  GError* error = nullptr;
};

// The table has no destroy functions and only borrows the strings of `key`, so `key` must outlive
// it. The caller releases the table.
GHashTable* attributes(const SecretKey& key) {
  GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(table, const_cast<char*>("server"), const_cast<char*>(key.server.c_str()));
  g_hash_table_insert(table, const_cast<char*>("username"), const_cast<char*>(key.username.c_str()));
  return table;
}

SecretAnswer done() {
  SecretAnswer answer;
  answer.ok = true;
  return answer;
}

}  // namespace

SecretAnswer store_secret(const SecretKey& key, const std::string& password) {
  Service s(key.bus_address);
  if (!s.service) return s.unavailable();
  const std::string label = "Quillet calendar " + key.username + " at " + key.server;
  // The length -1 tells libsecret to read up to the terminating NUL.
  SecretValue* value = secret_value_new(password.c_str(), -1, "text/plain");
  GHashTable* attrs = attributes(key);
  GError* error = nullptr;
  // An item with the same attributes in the default collection is updated, so saving a changed
  // password does not add a second one.
  gboolean stored = secret_service_store_sync(s.service, schema(), attrs, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                              value, nullptr, &error);
  g_hash_table_unref(attrs);
  secret_value_unref(value);
  if (!stored || error) return failed(error);
  return done();
}

SecretAnswer lookup_secret(const SecretKey& key) {
  Service s(key.bus_address);
  if (!s.service) return s.unavailable();
  GHashTable* attrs = attributes(key);
  GError* error = nullptr;
  SecretValue* value = secret_service_lookup_sync(s.service, schema(), attrs, nullptr, &error);
  g_hash_table_unref(attrs);
  // A null value alone is no failure: without an error it means nothing is stored for this key,
  // and the answer is ok with no password filled in.
  if (error) return failed(error);
  SecretAnswer answer = done();
  if (value) {
    gsize length = 0;
    const gchar* text = secret_value_get(value, &length);
    // Copied with its length before the value, which owns the text, is released.
    answer.password = std::string(text, length);
    secret_value_unref(value);
  }
  return answer;
}

SecretAnswer clear_secret(const SecretKey& key) {
  Service s(key.bus_address);
  if (!s.service) return s.unavailable();
  GHashTable* attrs = attributes(key);
  GError* error = nullptr;
  // The returned flag is not used because it is also false when nothing matched; clearing a
  // password that was never stored therefore succeeds, and only `error` counts as failure.
  secret_service_clear_sync(s.service, schema(), attrs, nullptr, &error);
  g_hash_table_unref(attrs);
  if (error) return failed(error);
  return done();
}

}  // namespace quillet::services
