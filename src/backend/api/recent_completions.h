#pragma once
// What the recent completions of this process overwrote and removed, so that an undo puts back
// exactly that (internal to the API module).
//
// complete_session answers its `previous` map to the page, which hands it back to
// undo_completion. A map the page changed could otherwise restore sessions the completion never
// removed, with any values; the undo therefore trusts only the map it recorded here. Only the
// newest completions are kept, and nothing outlives the process.
//
// Thread safety: all functions may be called from any thread.
#include <optional>
#include <string>

#include "common/json.h"

namespace quillet::api::recent_completions {

// Records the `previous` map of a completion of `session_id`; it replaces an older one.
void remember(const std::string& session_id, const Json& previous);
// The recorded map of the session's completion, if this process still holds it.
std::optional<Json> recall(const std::string& session_id);
// Drops the session's record (after its undo).
void forget(const std::string& session_id);

// Whether a map handed back is the recorded one: the same values, members in any order, numbers
// equal whatever their kind (a page's JSON writer turns 4.0 into 4).
bool same_map(const Json& given, const Json& recorded);

}  // namespace quillet::api::recent_completions
