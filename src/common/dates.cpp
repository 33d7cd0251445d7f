/*
 * Converts between days, timestamps and their texts, and supplies the current local time. The
 * today and now functions all draw on local_now, which answers the fixed time while one is set and
 * otherwise asks the system clock. ScopedFixedClock sets and clears that fixed time under
 * fixed_mutex. parse_zoned_timestamp and epoch_seconds both count through seconds_of and then take
 * off the UTC offset, so their results can be compared directly.
 */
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
// Number of calls answered since the fixed time was set; each one moves the microseconds on by
// one.
std::atomic<int> fixed_ticks{0};

// Reads n digits from pos, or gives -1 at the first character that is no digit. It checks no
// bounds: the caller must have tested the length.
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
  // The length is tested first because the indexing here and in digits relies on it.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int y = digits(text, 0, 4), m = digits(text, 5, 2), d = digits(text, 8, 2);
  // Catches the -1 of digits as well as zeros, before month and day are cast to unsigned.
  if (y < 1 || m < 1 || d < 1) return std::nullopt;
  std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                                  std::chrono::day(static_cast<unsigned>(d))};
  // Refuses days the month does not have: 2026-02-29 fails, 2024-02-29 passes.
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
  // Compares n with the days left before adding, so a huge count never reaches the addition. From
  // 9999-12-30 one day is left, so n = 5 gives 9999-12-31.
  return n >= days_between(d, last) ? last : add_days(d, n);
}

namespace {

// Writes `value` as `width` decimal digits, zero-padded (0 <= value < 10^width).
char* put_digits(char* out, int value, int width) {
  // Fills from the right: 7 in width 2 writes '7', then '0' before it.
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

}  // namespace

std::string format_date(Date d) {
  std::chrono::year_month_day ymd(d);
  const int year = static_cast<int>(ymd.year());
  char buf[16];
  // put_digits has room for exactly four year digits, so other years take the slower snprintf,
  // which may write a longer text.
  if (year < 0 || year > 9999) {
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", year, static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buf;
  }
  char* p = put_digits(buf, year, 4);
  *p++ = '-';
  p = put_digits(p, static_cast<int>(static_cast<unsigned>(ymd.month())), 2);
  *p++ = '-';
  p = put_digits(p, static_cast<int>(static_cast<unsigned>(ymd.day())), 2);
  return std::string(buf, p);
}

LocalDateTime local_now() {
  {
    std::lock_guard lock(fixed_mutex);
    if (fixed_time) {
      LocalDateTime t = *fixed_time;
      // Wraps within the second and carries nothing into it: after 999999 comes 0.
      t.microsecond = (t.microsecond + fixed_ticks.fetch_add(1)) % 1000000;
      return t;
    }
  }
  // Seconds and nanoseconds apart: the system clock's single count of nanoseconds runs out in
  // April 2262 and would turn later days into days of the 17th century.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::time_t secs = now.tv_sec;
  const long micros = now.tv_nsec / 1000;
  // The local time of one second is worked out once: a rebuild stamps thousands of rows.
  thread_local std::time_t cached_secs = -1;
  // One cache per thread, so it needs no lock.
  thread_local LocalDateTime cached;
  if (secs != cached_secs) {
    std::tm tm{};
    localtime_r(&secs, &tm);
    // tm counts years from 1900 and months from 0: 126 and 11 stand for December 2026.
    cached.date = Date(std::chrono::year(tm.tm_year + 1900) / std::chrono::month(static_cast<unsigned>(tm.tm_mon + 1)) /
                       std::chrono::day(static_cast<unsigned>(tm.tm_mday)));
    cached.hour = tm.tm_hour;
    cached.minute = tm.tm_min;
    cached.second = tm.tm_sec;
    cached.utc_offset = static_cast<int>(tm.tm_gmtoff);
    cached_secs = secs;
  }
  LocalDateTime t = cached;
  // Set after the copy because the cache holds only what stays the same within one second.
  t.microsecond = static_cast<int>(micros);
  return t;
}

Date today() { return local_now().date; }
std::string today_string() { return format_date(today()); }

std::string format_timestamp(const LocalDateTime& t) {
  std::string out = format_date(t.date);
  // The quick path below writes fixed widths, so every part must fit its own; anything else is
  // left to snprintf.
  if (out.size() != 10 || t.hour < 0 || t.hour > 99 || t.minute < 0 || t.minute > 99 || t.second < 0 || t.second > 99 ||
      t.microsecond < 0 || t.microsecond > 999999) {
    char buf[64];
    if (t.microsecond == 0)
      std::snprintf(buf, sizeof buf, "%sT%02d:%02d:%02d", out.c_str(), t.hour, t.minute, t.second);
    else
      std::snprintf(buf, sizeof buf, "%sT%02d:%02d:%02d.%06d", out.c_str(), t.hour, t.minute, t.second, t.microsecond);
    return buf;
  }
  // Exactly full in the longest case: 'T', eight characters of time, '.' and six digits make 16.
  // There is no room for a NUL, so the text is appended by its end pointer.
  char buf[16];
  char* p = buf;
  *p++ = 'T';
  p = put_digits(p, t.hour, 2);
  *p++ = ':';
  p = put_digits(p, t.minute, 2);
  *p++ = ':';
  p = put_digits(p, t.second, 2);
  if (t.microsecond != 0) {
    *p++ = '.';
    p = put_digits(p, t.microsecond, 6);
  }
  out.append(buf, p);
  return out;
}

std::string now_timestamp() { return format_timestamp(local_now()); }

namespace {

constexpr long long DAY_SECONDS = 24LL * 60 * 60;
constexpr int MAX_OFFSET_MINUTES = 18 * 60;  // the widest offset a zone may have

// Takes the time as if it were UTC; callers subtract the offset. 1970-01-02 01:00:00 gives 86400 +
// 3600 = 90000.
long long seconds_of(Date day, int hour, int minute, int second) {
  return static_cast<long long>(day.time_since_epoch().count()) * DAY_SECONDS + hour * 3600LL + minute * 60LL + second;
}

}  // namespace

std::string format_zoned_timestamp(const LocalDateTime& t) {
  const int offset_minutes = t.utc_offset / 60;
  // The sign is written apart from the digits, as a negative remainder would spoil the minutes:
  // -19800 seconds are -330 minutes, written "-05:30".
  const int magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char tail[40];
  std::snprintf(tail, sizeof tail, "T%02d:%02d:%02d%c%02d:%02d", t.hour, t.minute, t.second,
                offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return format_date(t.date) + tail;
}

std::optional<long long> parse_zoned_timestamp(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS+HH:MM
  if (text.size() != 25 || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[22] != ':' ||
      (text[19] != '+' && text[19] != '-'))
    return std::nullopt;
  const std::optional<Date> day = parse_date(text.substr(0, 10));
  const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  const int offset_hours = digits(text, 20, 2), offset_minutes = digits(text, 23, 2);
  // The tests below zero catch the -1 of digits. A second of 60 is refused, so leap seconds do not
  // parse.
  if (!day || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || offset_hours < 0 ||
      offset_minutes < 0 || offset_minutes > 59)
    return std::nullopt;
  const int offset = offset_hours * 60 + offset_minutes;
  // Checked on the sum, so 18:00 passes and 18:01 does not.
  if (offset > MAX_OFFSET_MINUTES) return std::nullopt;
  const long long east = (text[19] == '-' ? -offset : offset) * 60LL;
  // Local time runs ahead of UTC in the east, so the offset is taken off: 09:15:00+01:00 is
  // 08:15:00 UTC.
  return seconds_of(*day, hour, minute, second) - east;
}

long long epoch_seconds(const LocalDateTime& t) {
  return seconds_of(t.date, t.hour, t.minute, t.second) - t.utc_offset;
}

ScopedFixedClock::ScopedFixedClock(LocalDateTime fixed) {
  std::lock_guard lock(fixed_mutex);
  fixed_time = fixed;
  // Starting again from 0 gives each fixed clock the same series of timestamps.
  fixed_ticks = 0;
}

// A bad date throws while the argument is built, before any fixed time is set.
ScopedFixedClock::ScopedFixedClock(std::string_view date, int hour)
    : ScopedFixedClock(LocalDateTime{parse_date_or_fail(date), hour, 0, 0, 0}) {}

// Goes back to the system clock, not to an earlier fixed time, so keep one alive at a time.
ScopedFixedClock::~ScopedFixedClock() {
  std::lock_guard lock(fixed_mutex);
  fixed_time.reset();
}

}  // namespace quillet
