#include "backend/api/recent_completions.h"

#include <deque>
#include <mutex>
#include <utility>

namespace quillet::api::recent_completions {
namespace {

// Enough for every rating a user could still take back from the pages.
constexpr std::size_t KEPT = 64;

struct Records {
  std::mutex mutex;
  std::deque<std::pair<std::string, Json>> newest_last;
};

Records& records() {
  static Records r;
  return r;
}

}  // namespace

void remember(const std::string& session_id, const Json& previous) {
  Records& r = records();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.newest_last, [&](const auto& entry) { return entry.first == session_id; });
  r.newest_last.emplace_back(session_id, previous);
  if (r.newest_last.size() > KEPT) r.newest_last.pop_front();
}

std::optional<Json> recall(const std::string& session_id) {
  Records& r = records();
  std::lock_guard lock(r.mutex);
  for (const auto& [id, previous] : r.newest_last)
    if (id == session_id) return previous;
  return std::nullopt;
}

void forget(const std::string& session_id) {
  Records& r = records();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.newest_last, [&](const auto& entry) { return entry.first == session_id; });
}

}  // namespace quillet::api::recent_completions
