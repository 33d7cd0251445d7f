// A stand-in for the desktop's notification server and file manager on a private session bus.
// Prints "bus ADDRESS", then "ready" once both names are owned, then one JSON line per call.
// Options: --no-markup (does not announce "body-markup"), --silent (never answers Notify).
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

namespace {

// Startup parses the options into these flags, connects to the session bus, exports one object per
// service and requests the names; from then on the main loop does all the work. Both objects share
// one handler, which picks the reply by method name and records calls as JSON on stdout. The flags
// are set before the loop runs and only read afterwards, while the owned count rises as names are
// acquired.
bool markup = true, silent = false;
int owned = 0;

// Method calls are checked against these signatures before the handler runs, so its unpacking
// formats must match them. The order of the interfaces matters too: main registers them by index,
// notifications first.
const char* INTROSPECTION = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)";

void print(const nlohmann::json& record) {
  std::printf("%s\n", record.dump().c_str());
  // Stdout to a pipe is block-buffered, so without the flush a reader waiting for this line would
  // not see it while the process runs.
  std::fflush(stdout);
}

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer) {
  if (std::strcmp(method, "GetCapabilities") == 0) {
    // The ^as format takes a C array of strings and finds its end by the closing null.
    const char* with[] = {"body", "body-markup", nullptr};
    const char* without[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", markup ? with : without));
  } else if (std::strcmp(method, "Notify") == 0) {
    const char *app, *icon, *summary, *body;
    guint32 replaces;
    gint32 timeout;
    GVariantIter *actions, *hints;
    // The & strings are borrowed from params and need no freeing; the two iterators are allocated
    // here and must be freed.
    g_variant_get(params, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints, &timeout);
    nlohmann::json hint_names = nlohmann::json::array();
    const char* key;
    GVariant* value;
    while (g_variant_iter_loop(hints, "{&sv}", &key, &value)) hint_names.push_back(key);
    // Recorded before the silent check, so a call that gets no answer still shows up in the
    // output.
    print({{"method", "Notify"},
           {"app", app},
           {"icon", icon},
           {"summary", summary},
           {"body", body},
           {"hints", hint_names},
           {"timeout", timeout}});
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);
    if (silent) return;  // the caller waits for an answer that never comes
    // Every notification gets the same id, 7, whatever id it asks to replace.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
  } else if (std::strcmp(method, "ShowItems") == 0) {
    GVariantIter* uris;
    const char* startup;
    g_variant_get(params, "(as&s)", &uris, &startup);
    nlohmann::json list = nlohmann::json::array();
    const char* uri;
    while (g_variant_iter_loop(uris, "&s", &uri)) list.push_back(uri);
    g_variant_iter_free(uris);
    print({{"method", "ShowItems"}, {"uris", list}});
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool file_manager = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-markup") == 0) markup = false;
    if (std::strcmp(argv[i], "--silent") == 0) silent = true;
    if (std::strcmp(argv[i], "--no-file-manager") == 0) file_manager = false;
  }
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Printed before connecting, so the address comes ahead of any other output.
  std::printf("bus %s\n", address ? address : "");
  std::fflush(stdout);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return 1;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, nullptr,
                                    nullptr, nullptr);
  g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info->interfaces[1], &vtable, nullptr,
                                    nullptr, nullptr);
  // With both names wanted, the first acquisition makes the count 1 and prints nothing, and the
  // second makes it 2 and prints ready. Without the file manager, the first is enough. The
  // callbacks get a pointer to this local, which stays valid because main remains in the loop
  // below.
  int wanted = file_manager ? 2 : 1;
  auto acquired = [](GDBusConnection*, const gchar*, gpointer data) {
    if (++owned == *static_cast<int*>(data)) {
      std::printf("ready\n");
      std::fflush(stdout);
    }
  };
  g_bus_own_name_on_connection(bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE, acquired, nullptr,
                               &wanted, nullptr);
  // Without this name, the file manager object is still registered, but callers addressing the
  // service by name do not reach it.
  if (file_manager)
    g_bus_own_name_on_connection(bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE, acquired, nullptr,
                                 &wanted, nullptr);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
