#pragma once
// The student's completed reviews in the order they were done (internal to the API).
#include <vector>

#include "backend/database/database.h"
#include "backend/memory/history.h"

namespace quillet::api {

// Every completed session with a completion date and a rating that reads as a number, ordered by
// completed_date (stable), as memory::Review values: topics numbered in the order first met, the
// day as days since the epoch, the grade from the rating.
std::vector<memory::Review> completed_review_history(database::Store& store);

}  // namespace quillet::api
