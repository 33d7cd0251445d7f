#include "app/gui/bridge.h"

#include <memory>

#include "common/json_text.h"

namespace quillet::app::gui {
namespace {

constexpr const char* HANDLER_NAME = "quillet";
constexpr std::size_t MAX_CALL_THREADS = 8;

// Runs at document start in our own pages. The reply is a JSON text; JSON.parse turns it into
// the value, so a result is data and never code.
constexpr const char* BRIDGE_SCRIPT = R"JS((() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.quillet;
  if (!channel || window.quillet) return;
  const message = (failure) =>
    typeof failure === 'string' ? failure : (failure && failure.message) || String(failure);
  async function call(name, ...args) {
    const request = JSON.stringify([String(name), args]);
    let answer;
    try {
      answer = await channel.postMessage(request);
    } catch (failure) {
      throw new Error(message(failure));
    }
    return JSON.parse(answer);
  }
  Object.defineProperty(window, 'quillet', {
    value: Object.freeze({ call }), writable: false, enumerable: false, configurable: false,
  });
})();)JS";

// One page call between its arrival and its answer. Owned by exactly one place at a time:
// the worker task, then the main-loop source that answers it and frees it.
struct PendingCall {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::string name;
  Json args;
  bool succeeded = false;
  std::string answer;  // the result as JSON text, or the failure's message

  PendingCall(WebKitScriptMessageReply* r, JSCContext* c, std::string n, Json a)
      : reply(webkit_script_message_reply_ref(r)),
        context(JSC_CONTEXT(g_object_ref(c))),
        name(std::move(n)),
        args(std::move(a)) {}
  ~PendingCall() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;
};

void reject(WebKitScriptMessageReply* reply, const std::string& message) {
  webkit_script_message_reply_return_error_message(reply, message.c_str());
}

// On the main thread: hands the answer to the page.
gboolean answer_call(gpointer data) {
  auto* call = static_cast<PendingCall*>(data);
  if (call->succeeded) {
    JSCValue* text = jsc_value_new_string(call->context, call->answer.c_str());
    webkit_script_message_reply_return_value(call->reply, text);
    g_object_unref(text);
  } else {
    reject(call->reply, call->answer);
  }
  return G_SOURCE_REMOVE;
}

void free_call(gpointer data) { delete static_cast<PendingCall*>(data); }

}  // namespace

Bridge::Bridge(ApiTextCall call, std::string origin)
    : call_(std::move(call)), origin_(std::move(origin)), pool_(MAX_CALL_THREADS) {}

Bridge::~Bridge() = default;

void Bridge::attach(WebKitWebView* view, WebKitUserContentManager* manager) {
  view_ = view;
  g_signal_connect(manager, "script-message-with-reply-received::quillet", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, HANDLER_NAME, nullptr);
  // Script patterns name a host but no port; on_message checks the full origin.
  const char* allow[] = {"http://127.0.0.1/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(BRIDGE_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

bool Bridge::from_our_pages() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  std::string prefix = origin_ + "/";
  return uri && std::string_view(uri).substr(0, prefix.size()) == prefix;
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer self) {
  try {
    static_cast<Bridge*>(self)->receive(value, reply);
  } catch (const std::exception& e) {
    reject(reply, e.what());
  } catch (...) {
    reject(reply, "the call could not be started");
  }
  return TRUE;
}

void Bridge::receive(JSCValue* value, WebKitScriptMessageReply* reply) {
  if (!from_our_pages()) {
    reject(reply, "calls are accepted only from Quillet's own pages");
    return;
  }
  std::optional<Json> request;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    request = try_parse_json(text);
    g_free(text);
  }
  if (!request || !request->is_array() || request->size() != 2 || !(*request)[0].is_string() ||
      !(*request)[1].is_array()) {
    reject(reply, "malformed call: expected [name, [arguments...]]");
    return;
  }
  // A name that is no operation is rejected with the call's own failure ("unknown operation").
  std::string name = (*request)[0].get<std::string>();
  auto call =
      std::make_unique<PendingCall>(reply, jsc_value_get_context(value), std::move(name), std::move((*request)[1]));
  pool_.post([this, call = call.release()] {
    try {
      call->answer = call_(call->name, call->args);
      call->succeeded = true;
    } catch (const std::exception& e) {
      call->answer = e.what();
    } catch (...) {
      call->answer = "unknown failure";
    }
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, answer_call, call, free_call);
  });
}

}  // namespace quillet::app::gui
