/*
 * Holds pairs of session id and JSON map in one list for the whole process, oldest at the front,
 * guarded by a single mutex. remember appends, recall searches and forget erases, while same_map
 * works on its arguments alone and takes no lock.
 */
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

// The static is built on the first call, and the language makes that initialization safe between
// threads.
Records& records() {
  static Records r;
  return r;
}

}  // namespace

void remember(const std::string& session_id, const Json& previous) {
  Records& r = records();
  std::lock_guard lock(r.mutex);
  // Erasing first keeps one entry per session and moves a repeated one to the newest place.
  std::erase_if(r.newest_last, [&](const auto& entry) { return entry.first == session_id; });
  r.newest_last.emplace_back(session_id, previous);
  // Each call adds one entry, so dropping one is enough: the 65th pushes out the oldest.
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

bool same_map(const Json& given, const Json& recorded) {
  if (given.is_object() != recorded.is_object() || given.is_array() != recorded.is_array()) return false;
  if (given.is_object()) {
    if (given.size() != recorded.size()) return false;
    // With equal sizes, finding each recorded key in the given map proves that neither has an
    // extra one.
    for (auto it = recorded.begin(); it != recorded.end(); ++it) {
      auto found = given.find(it.key());
      if (found == given.end() || !same_map(*found, it.value())) return false;
    }
    return true;
  }
  if (given.is_array()) {
    if (given.size() != recorded.size()) return false;
    for (std::size_t i = 0; i < given.size(); ++i)
      if (!same_map(given[i], recorded[i])) return false;
    return true;
  }
  return given == recorded;
}

}  // namespace quillet::api::recent_completions
