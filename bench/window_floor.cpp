// The floor of the window's start: the least a WebKitGTK program does to open one window on the
// pages and hear from them. It shows one GTK window holding one web view, loads a page from the
// ui folder (file:), and gives the page a script message channel named as the program's bridge,
// with the bridge's own document-start script, so the page sends its calls as it does in the
// program. It has no database, no planner and no page server.
//
//   window_floor [options] <ui folder> [query, e.g. "?selftest=1"]
//     --page NAME        the page to load (default index.html)
//     --console          the page's console messages on standard output
//     --answers FILE     answers each call whose request text FILE holds with the answer recorded
//                        for it, on the main thread as it arrives (a call not in FILE is rejected);
//                        close_window ends the program
//     --record QUILLET   the same, but every call is answered by running `QUILLET call NAME ARG...`
//                        first, and the request and its answer are appended to the --answers FILE
//
// FILE holds two lines per call: the request text as the page sent it, then "=" and the answer
// text, or "!" and the failure's message. Without --answers nothing is answered: on the first
// message it prints "first-message-at <milliseconds since the epoch>" and keeps running until
// it is killed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

const char* BRIDGE_SCRIPT =
    "(() => {"
    "  const handlers = window.webkit && window.webkit.messageHandlers;"
    "  const channel = handlers && handlers.quillet;"
    "  if (!channel || window.quillet) return;"
    "  async function call(name, ...args) {"
    "    return JSON.parse(await channel.postMessage(JSON.stringify([String(name), args])));"
    "  }"
    "  Object.defineProperty(window, 'quillet', { value: Object.freeze({ call }) });"
    "})();";

struct Floor {
  bool seen = false;
  bool answering = false;
  const char* record_with = nullptr;  // the program whose `call` answers, when recording
  std::string answers_file;
  std::map<std::string, std::string> answers;  // request text -> "=" answer or "!" message
};

void load_answers(Floor& floor) {
  std::ifstream in(floor.answers_file);
  for (std::string request, answer; std::getline(in, request) && std::getline(in, answer);)
    floor.answers[request] = answer;
}

// Runs `QUILLET call NAME ARG...` for the request and keeps its answer in the file.
std::string record(Floor& floor, JSCValue* message, const std::string& request) {
  JSCValue* parsed = jsc_value_new_from_json(jsc_value_get_context(message), request.c_str());
  std::vector<std::string> words{floor.record_with, "call"};
  JSCValue* name = jsc_value_object_get_property_at_index(parsed, 0);
  char* name_text = jsc_value_to_string(name);
  words.emplace_back(name_text);
  g_free(name_text);
  g_object_unref(name);
  JSCValue* args = jsc_value_object_get_property_at_index(parsed, 1);
  JSCValue* length = jsc_value_object_get_property(args, "length");
  for (int i = 0, n = jsc_value_to_int32(length); i < n; ++i) {
    JSCValue* arg = jsc_value_object_get_property_at_index(args, static_cast<guint>(i));
    char* text = jsc_value_to_json(arg, 0);
    words.emplace_back(text);
    g_free(text);
    g_object_unref(arg);
  }
  g_object_unref(length);
  g_object_unref(args);
  g_object_unref(parsed);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  char* out = nullptr;
  char* err = nullptr;
  int status = 0;
  std::string answer;
  if (g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, nullptr) &&
      g_spawn_check_wait_status(status, nullptr)) {
    answer = std::string("=") + out;
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
  } else {
    answer = std::string("!") + (err ? err : "the call could not be run");
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    for (char& c : answer)
      if (c == '\n') c = ' ';
  }
  g_free(out);
  g_free(err);
  std::ofstream(floor.answers_file, std::ios::app) << request << "\n" << answer << "\n";
  return answer;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto& floor = *static_cast<Floor*>(data);
  if (!floor.seen) {
    floor.seen = TRUE;
    printf("first-message-at %lld\n", static_cast<long long>(g_get_real_time() / 1000));
    fflush(stdout);
  }
  if (!floor.answering) return FALSE;  // left unanswered
  char* text = jsc_value_to_string(value);
  const std::string request(text);
  g_free(text);
  auto found = floor.answers.find(request);
  std::string answer = found != floor.answers.end() ? found->second
                       : floor.record_with          ? record(floor, value, request)
                                                    : "!not recorded: " + request;
  if (answer[0] == '=') {
    JSCValue* reply_text = jsc_value_new_string(jsc_value_get_context(value), answer.c_str() + 1);
    webkit_script_message_reply_return_value(reply, reply_text);
    g_object_unref(reply_text);
  } else {
    webkit_script_message_reply_return_error_message(reply, answer.c_str() + 1);
  }
  if (request.rfind("[\"close_window\"", 0) == 0) gtk_main_quit();
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  Floor floor;
  const char* page = "index.html";
  bool console = false;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    if (std::strcmp(argv[i], "--console") == 0) {
      console = true;
    } else if (std::strcmp(argv[i], "--page") == 0 && i + 1 < argc) {
      page = argv[++i];
    } else if (std::strcmp(argv[i], "--answers") == 0 && i + 1 < argc) {
      floor.answers_file = argv[++i];
      floor.answering = true;
    } else if (std::strcmp(argv[i], "--record") == 0 && i + 1 < argc) {
      floor.record_with = argv[++i];
    } else {
      break;
    }
  }
  if (i >= argc || (floor.record_with && !floor.answering)) {
    fprintf(stderr,
            "usage: window_floor [--page NAME] [--console] [--answers FILE [--record QUILLET]] <ui folder> [query]\n");
    return 2;
  }
  if (floor.answering) load_answers(floor);
  char* file = g_build_filename(argv[i], page, NULL);
  char* uri = g_filename_to_uri(file, NULL, NULL);
  if (!uri) {
    fprintf(stderr, "window_floor: %s is not an absolute path\n", file);
    return 2;
  }
  char* address = g_strconcat(uri, i + 1 < argc ? argv[i + 1] : "", NULL);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(BRIDGE_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  g_signal_connect(manager, "script-message-with-reply-received::quillet", G_CALLBACK(on_message), &floor);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "quillet", NULL);

  WebKitSettings* settings = webkit_settings_new();
  // The pages are modules beside each other; a file: page may load them.
  g_object_set(settings, "allow-file-access-from-file-urls", TRUE, NULL);
  if (console) g_object_set(settings, "enable-write-console-messages-to-stdout", TRUE, NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  WebKitWebView* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, "settings", settings, NULL));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, address);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
