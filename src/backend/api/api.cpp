/*
 * Runs the public operations by name. The constructor fills the registry; a call then looks up its
 * handler, wraps the JSON arguments and runs with its name on a per-thread stack, which gives the
 * error log its trace and tells an outermost call from a nested one. Plan changes made by
 * outermost calls wake a background worker, which itself comes back through `call`.
 */
#include "backend/api/api.h"

#include "backend/api/error_log.h"
#include "backend/calendar_sync/calendar_sync.h"
#include "backend/calendar_sync/sync_worker.h"
#include "backend/database/calendar_records.h"
#include "backend/database/database.h"
#include "common/errors.h"
#include "common/json_text.h"

namespace quillet::api {

void register_all_operations(Registry& registry);

namespace {
// The public operations running on this thread, outermost first, for the error log's trace.
thread_local std::vector<std::string> call_stack;

// Keeps push and pop paired, so the stack is right again after a handler throws.
struct StackEntry {
  explicit StackEntry(std::string name) { call_stack.push_back(std::move(name)); }
  ~StackEntry() { call_stack.pop_back(); }
};
}  // namespace

Arguments::Arguments(std::string_view operation, const Json& values) : operation_(operation) {
  if (values.is_array()) {
    values_ = &values;
    return;
  }
  // A single value counts as a one-item list: 5 becomes [5], while null becomes an empty list.
  wrapped_ = values.is_null() ? Json::array() : Json::array({values});
  values_ = &wrapped_;
}

const Json& Arguments::at(std::size_t i) const {
  if (i >= values_->size())
    fail("MissingArgument", operation_ + " needs at least " + std::to_string(i + 1) + " argument(s)");
  return (*values_)[i];
}

Json Arguments::get(std::size_t i, Json fallback) const {
  if (i < values_->size()) return (*values_)[i];
  return fallback;
}

void Registry::add(std::string name, Handler handler, TextHandler text) {
  // `name` is copied here because the next line moves it away.
  if (text) text_handlers_[name] = std::move(text);
  handlers_[std::move(name)] = std::move(handler);
}

const TextHandler* Registry::find_text(std::string_view name) const {
  auto it = text_handlers_.find(name);
  return it == text_handlers_.end() ? nullptr : &it->second;
}

const Handler* Registry::find(std::string_view name) const {
  auto it = handlers_.find(name);
  return it == handlers_.end() ? nullptr : &it->second;
}

std::vector<std::string> Registry::names() const {
  std::vector<std::string> out;
  for (const auto& [name, handler] : handlers_) out.push_back(name);
  return out;
}

API::API(database::Store& store) : store_(store) { register_all_operations(registry_); }

// Defined here, where SyncWorker is a complete type, as the unique_ptr needs to delete it. The
// worker is declared after the registry and so is destroyed before it, while its callback can
// still look up operations.
API::~API() = default;

void API::request_calendar_sync() {
  if (!database::get_calendar_account(store_)) return;
  // Several threads may ask first at once; one makes the worker and the others wait until it is
  // there.
  std::call_once(sync_worker_made_, [this] {
    sync_worker_ = std::make_unique<calendar_sync::SyncWorker>([this] {
      // Nothing to try again once the account is gone.
      return !database::get_calendar_account(store_) || call("sync_calendar").value("success", false);
    });
  });
  sync_worker_->request();
}

namespace {
// Runs one handler as a public call: on the call stack, a failure logged and passed on.
template <class Run>
auto logged(const std::filesystem::path& data_folder, std::string_view name, Run&& run) {
  std::string context = "api." + std::string(name);
  StackEntry entry(context);
  try {
    return run();
  } catch (...) {
    // The entry is still on the stack inside this catch, so the trace ends with the operation that
    // failed.
    log_error(data_folder, context, std::current_exception(), call_stack);
    throw;
  }
}
}  // namespace

Json API::call(std::string_view name, const Json& args) {
  const Handler* handler = registry_.find(name);
  if (!handler) throw UnknownOperation(std::string(name));
  // `logged` has taken its own entry off by the time it returns, so an empty stack below means
  // that no other operation on this thread made this call.
  Json answer = logged(store_.folder(), name, [&] { return (*handler)(*this, Arguments(name, args)); });
  // A change of the plan by an outermost call reaches the calendar account in the background.
  if (call_stack.empty() && calendar_sync::changes_plan(name)) request_calendar_sync();
  return answer;
}

std::string API::call_text(std::string_view name, const Json& args) {
  const TextHandler* text = registry_.find_text(name);
  // `call` does the logging on this path, so it is not wrapped a second time.
  if (!text) return to_json_text(call(name, args), JsonForm::backup);
  return logged(store_.folder(), name, [&] { return (*text)(*this, Arguments(name, args)); });
}

void API::set_window(std::shared_ptr<WindowControls> window) {
  std::lock_guard lock(window_mutex_);
  window_ = std::move(window);
}

std::shared_ptr<WindowControls> API::window() const {
  std::lock_guard lock(window_mutex_);
  // The caller gets its own reference, which keeps the window object alive after the lock is
  // released.
  return window_;
}

}  // namespace quillet::api
