#pragma once
// What the flashcard operations share (internal to the API).
#include <string>

#include "common/json.h"

namespace quillet::api {

// A new card as add_flashcard builds it: a new id, the SM-2 start state, due today.
Json new_card(const std::string& question, const std::string& answer, Json subject, Json topic_id,
              const std::string& created_at);
// Stores the other direction of a stored card (texts swapped, labels shared, linked by
// `reverse_of`) and answers its record.
Json add_reverse_of(const Json& card);

}  // namespace quillet::api
