#pragma once
// What the flashcard operations share (internal to the API).
#include <cstdint>
#include <optional>
#include <string>

#include "backend/database/database.h"
#include "common/json.h"

namespace quillet::api {

// A new card as add_flashcard builds it: a new id, the SM-2 start state, due today.
Json new_card(const std::string& question, const std::string& answer, Json subject, Json topic_id,
              const std::string& created_at);
// Stores the other direction of a stored card (texts swapped, labels shared, linked by
// `reverse_of`) and answers its record.
Json add_reverse_of(database::Store& store, const Json& card);
// Stores a card record (an import's entry, an undone delete) with its review history and its
// link to the card it reverses. REQUIRES: a database::WriteTransaction on this thread. Throws
// Failure for a value the flashcards table refuses.
void restore_card(database::Store& store, const Json& card);

// How many new cards a day may bring: the setting new_cards_per_day, none for no limit; a
// stored value that is no whole number counts as the default.
std::optional<std::int64_t> new_card_limit(const Json& settings);

// The cards due on a day under the daily limit of new cards (get_due_flashcards' rule).
struct DueCards {
  Json cards;                         // answered cards due, then the admitted new ones, in the given order
  std::int64_t new_today = 0;         // cards first answered that day
  std::size_t new_admitted = 0;       // new cards the limit lets in
  std::size_t new_waiting = 0;        // new cards held back for the following days
  std::optional<std::int64_t> limit;  // new_cards_per_day; absent for no limit
};
// `cards` in the order of get_flashcards; `day` a date string.
DueCards due_flashcards(Json cards, const Json& settings, const std::string& day);

}  // namespace quillet::api
