#include "platform/services.h"

#include <atomic>
#include <mutex>

#include "common/errors.h"
#include "platform/modules.h"

namespace quillet::services {
namespace {

std::atomic<const Table*> provided_table{nullptr};
std::atomic<PageServerMaker> provided_maker{nullptr};

// Loads the module once; its start-up code provides the table and the page server. Answers
// why nothing was provided, or "" when the module was loaded.
const std::string& load_once() {
  static const std::string why = [] {
    std::string reason;
    if (!platform::load_module(MODULE_FILE, reason)) return reason;
    if (!provided_table.load()) return std::string("the module ") + MODULE_FILE + " provided no services";
    return std::string();
  }();
  return why;
}

}  // namespace

void provide(const Table& table) { provided_table.store(&table); }
void provide_page_server(PageServerMaker maker) { provided_maker.store(maker); }

const Table& get() {
  if (const Table* table = provided_table.load()) return *table;
  const std::string& why = load_once();
  if (const Table* table = provided_table.load()) return *table;
  fail("ServiceUnavailable", why);
}

PageServerMaker page_server_maker() {
  if (PageServerMaker maker = provided_maker.load()) return maker;
  const std::string& why = load_once();
  if (PageServerMaker maker = provided_maker.load()) return maker;
  fail("ServiceUnavailable", why.empty() ? std::string("the module ") + MODULE_FILE + " has no page server" : why);
}

}  // namespace quillet::services
