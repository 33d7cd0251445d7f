#pragma once
// The API object: the one boundary between the pages and the backend.
//
// Every public operation is registered under its name with a handler that takes positional
// JSON arguments and returns JSON. Whatever the transport (window bridge, browser mode,
// command line), a call goes through `API::call`, which wraps the handler: a failure is
// written to the error log under "api." + name and then passed on unchanged.
//
//   quillet::database::Store store(folder / "quillet.db");
//   quillet::api::API api(store);
//   Json version = api.call("get_version");                      // "1.3.0"
//   Json result  = api.call("update_settings", Json::array({{{"daily_goal_minutes", 90}}}));
//
// Registering an operation (in the file of its concern, from a register_* function listed
// in operations.cpp):
//
//   registry.add("get_version", [](API&, const Arguments&) { return Json(APP_VERSION); });
//
// A handler reads its arguments with `args.at(i)` (required) or `args.get(i, fallback)`
// (trailing defaults). One operation calls another through `api.call(...)`, so both are logged.
//
// Thread safety: `call` may run on any number of threads at once; the object holds nothing but
// the store it was given (itself safe on any thread), the window reference, which is set once
// before the window loop starts, and the calendar sync worker, made once on first request.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/api_call.h"
#include "common/json.h"
#include "common/window_actions.h"

namespace quillet::calendar_sync {
class SyncWorker;
}

namespace quillet::database {
class Store;
}

namespace quillet::api {

class API;

// The positional arguments of one call. A list of arguments is read where the caller holds it,
// never copied (an import carries a whole data set as one argument).
class Arguments {
 public:
  // REQUIRES: `values` outlives the Arguments.
  Arguments(std::string_view operation, const Json& values);
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;
  std::size_t size() const { return values_->size(); }
  // The i-th argument (from 0); a missing one is a failure of kind "MissingArgument".
  const Json& at(std::size_t i) const;
  // The i-th argument, or `fallback` when it was left out.
  Json get(std::size_t i, Json fallback = nullptr) const;
  const Json& all() const { return *values_; }

 private:
  std::string operation_;
  Json wrapped_;                  // the values as a list, when they came as something else
  const Json* values_ = nullptr;  // the caller's list, or wrapped_
};

using Handler = std::function<Json(API&, const Arguments&)>;
// Writes an operation's answer as JSON text in the backup form: exactly the text of what its
// Handler answers, without building that value first (a whole export).
using TextHandler = std::function<std::string(API&, const Arguments&)>;

class Registry {
 public:
  void add(std::string name, Handler handler, TextHandler text = nullptr);
  const Handler* find(std::string_view name) const;
  const TextHandler* find_text(std::string_view name) const;  // null when the operation has none
  std::vector<std::string> names() const;

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
  std::map<std::string, TextHandler, std::less<>> text_handlers_;
};

// What the window offers the window controls.
using WindowControls = WindowActions;

using quillet::UnknownOperation;

class API {
 public:
  // REQUIRES: `store` outlives the API.
  explicit API(database::Store& store);
  ~API();  // waits for a background calendar sync that is running
  // Runs one public operation with positional arguments (a JSON array; null means none).
  Json call(std::string_view name, const Json& args = Json::array());
  // The same call's answer as the JSON text transports send (the backup form), logged alike.
  std::string call_text(std::string_view name, const Json& args = Json::array());
  bool has_operation(std::string_view name) const { return registry_.find(name) != nullptr; }
  std::vector<std::string> operation_names() const { return registry_.names(); }
  // `call` as the ApiCall that transports and modules are handed. REQUIRES: this API outlives it.
  ApiCall caller() {
    return [this](std::string_view name, const Json& args) { return call(name, args); };
  }

  // The data every operation reads and writes; its folder holds the error log and backups.
  database::Store& store() const { return store_; }

  void set_window(std::shared_ptr<WindowControls> window);
  std::shared_ptr<WindowControls> window() const;

  // A calendar sync in the background soon, when a calendar account is set (debounced).
  void request_calendar_sync();

 private:
  database::Store& store_;
  Registry registry_;
  std::once_flag sync_worker_made_;
  std::unique_ptr<calendar_sync::SyncWorker> sync_worker_;
  mutable std::mutex window_mutex_;
  std::shared_ptr<WindowControls> window_;  // guarded by window_mutex_
};

}  // namespace quillet::api
