#pragma once
// The bridge between the page script and the program's API inside the window.
//
// The page calls `window.quillet.call(name, ...args)` and gets a promise. The call travels as
// one JSON text to a script message handler on the GTK main thread, runs on a worker thread,
// and its answer goes back on the main thread as a plain string value that the page parses as
// JSON: nothing from a result is ever run as script. A failure, an unknown operation or a
// malformed call rejects the promise with the failure's message. Only pages served from our
// own origin may call; the bridge script is injected into those pages only.
//
// Thread safety: construct, attach and destroy on the GTK main thread. The destructor waits
// for calls that are still running (their answers are then dropped).
#include <webkit2/webkit2.h>

#include <string>

#include "common/api_call.h"
#include "common/worker_pool.h"

namespace quillet::app::gui {

class Bridge {
 public:
  // `origin` is "http://127.0.0.1:<port>" of our page server; every call goes to `call`, whose
  // answer text reaches the page as it is.
  Bridge(ApiTextCall call, std::string origin);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers the message handler and the bridge script on the view's content manager.
  void attach(WebKitWebView* view, WebKitUserContentManager* manager);

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  void receive(JSCValue* value, WebKitScriptMessageReply* reply);
  bool from_our_pages() const;

  const ApiTextCall call_;
  const std::string origin_;
  WebKitWebView* view_ = nullptr;  // not owned; the window owns it
  WorkerPool pool_;                // declared last: joined first on destruction
};

}  // namespace quillet::app::gui
