#include "common/dates.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "common/errors.h"

namespace quillet {
namespace {

std::mutex fixed_mutex;
std::optional<LocalDateTime> fixed_time;  // guarded by fixed_mutex
std::atomic<int> fixed_ticks{0};

int digits(std::string_view s, std::size_t pos, std::size_t n) {
  int value = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<Date> parse_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int y = digits(text, 0, 4), m = digits(text, 5, 2), d = digits(text, 8, 2);
  if (y < 1 || m < 1 || d < 1) return std::nullopt;
  std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                                  std::chrono::day(static_cast<unsigned>(d))};
  if (!ymd.ok()) return std::nullopt;
  return Date(ymd);
}

Date parse_date_or_fail(std::string_view text) {
  auto d = parse_date(text);
  if (!d) fail("InvalidDate", "not a date string (YYYY-MM-DD): '" + std::string(text) + "'");
  return *d;
}

Date add_days_clamped(Date d, long long n) {
  static const Date last = Date(std::chrono::year(9999) / std::chrono::December / 31);
  if (d >= last) return d;
  return n >= days_between(d, last) ? last : add_days(d, n);
}

std::string format_date(Date d) {
  std::chrono::year_month_day ymd(d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

LocalDateTime local_now() {
  {
    std::lock_guard lock(fixed_mutex);
    if (fixed_time) {
      LocalDateTime t = *fixed_time;
      t.microsecond = (t.microsecond + fixed_ticks.fetch_add(1)) % 1000000;
      return t;
    }
  }
  auto now = std::chrono::system_clock::now();
  std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&secs, &tm);
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
  if (micros < 0) micros += 1000000;
  LocalDateTime t;
  t.date = Date(std::chrono::year(tm.tm_year + 1900) / std::chrono::month(static_cast<unsigned>(tm.tm_mon + 1)) /
                std::chrono::day(static_cast<unsigned>(tm.tm_mday)));
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.microsecond = static_cast<int>(micros);
  return t;
}

Date today() { return local_now().date; }
std::string today_string() { return format_date(today()); }

std::string format_timestamp(const LocalDateTime& t) {
  char buf[48];
  if (t.microsecond == 0) {
    std::snprintf(buf, sizeof buf, "%sT%02d:%02d:%02d", format_date(t.date).c_str(), t.hour, t.minute, t.second);
  } else {
    std::snprintf(buf, sizeof buf, "%sT%02d:%02d:%02d.%06d", format_date(t.date).c_str(), t.hour, t.minute, t.second,
                  t.microsecond);
  }
  return buf;
}

std::string now_timestamp() { return format_timestamp(local_now()); }

ScopedFixedClock::ScopedFixedClock(LocalDateTime fixed) {
  std::lock_guard lock(fixed_mutex);
  fixed_time = fixed;
  fixed_ticks = 0;
}

ScopedFixedClock::ScopedFixedClock(std::string_view date, int hour)
    : ScopedFixedClock(LocalDateTime{parse_date_or_fail(date), hour, 0, 0, 0}) {}

ScopedFixedClock::~ScopedFixedClock() {
  std::lock_guard lock(fixed_mutex);
  fixed_time.reset();
}

}  // namespace quillet
