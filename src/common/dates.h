#pragma once
// Calendar days as date strings ("2026-12-20") and the one clock of the program.
//
// Dates are passed around as text; code that does arithmetic parses them into `Date`
// (days since the epoch) and formats the result back. Today is read once per operation
// through `today()`, which tests can fix with `ScopedFixedClock`.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

using Date = std::chrono::sys_days;

// Strict ISO form: four-digit year, two-digit month, two-digit day, a real calendar day.
std::optional<Date> parse_date(std::string_view text);
// Like parse_date, but a text that is not a date is a failure (kind "InvalidDate").
Date parse_date_or_fail(std::string_view text);
std::string format_date(Date d);

// The first and last days a date string can spell (0001-01-01 and 9999-12-31).
inline constexpr Date FIRST_DAY{std::chrono::year(1) / std::chrono::January / 1};
inline constexpr Date LAST_DAY{std::chrono::year(9999) / std::chrono::December / 31};

inline Date add_days(Date d, long long n) { return d + std::chrono::days(n); }
// add_days for a count that may be absurdly large (a stored interval): never past 9999-12-31,
// the last day a date string can name.
Date add_days_clamped(Date d, long long n);
// Whole days from a to b (b - a).
inline long long days_between(Date a, Date b) { return (b - a).count(); }

// The local date and time, as the clock (or a test's fixed clock) says.
struct LocalDateTime {
  Date date;
  int hour = 0, minute = 0, second = 0, microsecond = 0;
  int utc_offset = 0;  // seconds east of UTC at that moment (a fixed clock's own, 0 unless set)
};
LocalDateTime local_now();
Date today();
std::string today_string();
// "2026-12-20T14:03:09.123456"; the fraction is left out when the microseconds are zero.
std::string format_timestamp(const LocalDateTime& t);
std::string now_timestamp();
// A moment with its offset from UTC, to the second: "2026-03-02T09:15:00+01:00".
std::string format_zoned_timestamp(const LocalDateTime& t);
// Seconds since 1970-01-01 UTC of such a text; nullopt for a text that is not one.
std::optional<long long> parse_zoned_timestamp(std::string_view text);
// Seconds since 1970-01-01 UTC of `t` (its utc_offset applied).
long long epoch_seconds(const LocalDateTime& t);

// While alive, local_now() answers `fixed` (the microseconds advance by one per call so that
// timestamps stay distinct). Not thread-safe against a concurrent change of the fixed value.
class ScopedFixedClock {
 public:
  explicit ScopedFixedClock(LocalDateTime fixed);
  explicit ScopedFixedClock(std::string_view date, int hour = 9);
  ~ScopedFixedClock();
  ScopedFixedClock(const ScopedFixedClock&) = delete;
  ScopedFixedClock& operator=(const ScopedFixedClock&) = delete;
};

}  // namespace quillet
