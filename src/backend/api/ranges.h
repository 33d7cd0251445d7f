#pragma once
// The date range argument of the read operations (internal to the API).
#include <variant>

#include "backend/api/api.h"
#include "common/dates.h"

namespace quillet::api {

struct DateRange {
  Date start, end;  // both included
};
// Arguments 0 and 1 as a range, or the refusal to answer: `success` false with an `error` for a
// text that is no date, a range that ends before it starts or one of `max_days` days or more.
std::variant<DateRange, Json> read_range(const Arguments& args, long long max_days);

}  // namespace quillet::api
