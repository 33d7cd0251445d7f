#include "common/icalendar.h"

#include <chrono>
#include <cstdio>
#include <string_view>

namespace quillet::icalendar {
namespace {

// A property line is cut when it takes 75 octets or more with its CRLF.
constexpr std::size_t FOLD_AT = 75;

// Where the next piece of a line starts, `left` octets (CRLF included) remaining from `start`:
// after the last ';', ':' or ' ' among the first 74 octets (the first octet aside), else at the
// last octet among the first 75 that begins a UTF-8 character (ASCII or a lead byte), else after
// 74 octets. A cut may fall inside the CRLF itself; the text is cut there all the same.
std::size_t next_piece(std::string_view line, std::size_t start) {
  const std::size_t left = line.size() - start;
  if (left < FOLD_AT) return line.size();
  for (std::size_t pos = start + FOLD_AT - 2; pos > start; --pos) {
    const char c = line[pos];
    if (c == ';' || c == ':' || c == ' ') return pos + 1;
  }
  for (std::size_t pos = start + FOLD_AT - 1; pos > start; --pos) {
    const auto c = static_cast<unsigned char>(line[pos]);
    if ((c & 0x80) == 0 || (c & 0xc0) == 0xc0) return pos;
  }
  return start + FOLD_AT - 1;
}

// Appends `line` (ended by its CRLF), folded: each piece after the first on a line of its own,
// led by a space.
void append_folded(std::string& out, std::string_view line) {
  if (line.size() < FOLD_AT) {
    out += line;
    return;
  }
  for (std::size_t start = 0; start < line.size();) {
    const std::size_t next = next_piece(line, start);
    if (start > 0) out += "\r\n ";
    out.append(line, start, next - start);
    start = next;
  }
}

enum class Value { text, list };  // a TEXT value, or the comma-separated TEXT list of CATEGORIES

// The characters a value of each kind writes otherwise than as themselves.
struct Special {
  bool text[256] = {};
  bool list[256] = {};
  constexpr Special() {
    for (const unsigned char c : {'\n', '\r', '\b', '\f', '\\'}) text[c] = list[c] = true;
    text[static_cast<unsigned char>(',')] = text[static_cast<unsigned char>(';')] = true;
  }
};
constexpr Special SPECIAL;

void append_escaped(std::string& line, const std::string& value, Value kind) {
  const bool* special = kind == Value::text ? SPECIAL.text : SPECIAL.list;
  const char* run = value.c_str();  // the first character not yet written
  const char* p = run;
  for (; *p != '\0'; ++p) {
    const char c = *p;
    if (!special[static_cast<unsigned char>(c)]) continue;
    line.append(run, static_cast<std::size_t>(p - run));
    run = p + 1;
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\\' || c == ',' || c == ';') {
      line += '\\';
      line += c;
    }  // carriage returns, backspaces and form feeds are dropped
  }
  line.append(run, static_cast<std::size_t>(p - run));
}

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void text(const char* name, const std::string& value, Value kind = Value::text) {
    line_ = name;
    line_ += ':';
    append_escaped(line_, value, kind);
    end();
  }
  // `value` as it stands: dates, times and durations hold no character that needs escaping.
  void plain(std::string_view name, std::string_view value) {
    line_ = name;
    line_ += ':';
    line_ += value;
    end();
  }

 private:
  void end() {
    line_ += "\r\n";
    append_folded(out_, line_);
  }
  std::string& out_;
  std::string line_;
};

// `n` in `width` digits, zeros in front; what "%0<width>d" writes for a number of that many digits.
void append_digits(std::string& out, int n, int width) {
  char digits[4];
  for (int i = width - 1; i >= 0; --i, n /= 10) digits[i] = static_cast<char>('0' + n % 10);
  out.append(digits, static_cast<std::size_t>(width));
}

// YYYYMMDD, and THHMM00 after it when there is a time.
std::string day_value(const Day& d, std::optional<ClockTime> at) {
  const auto fits = [](int n, int most) { return n >= 0 && n <= most; };
  std::string out;
  if (fits(d.year, 9999) && fits(d.month, 99) && fits(d.day, 99) &&
      (!at || (fits(at->hour, 99) && fits(at->minute, 99)))) {
    append_digits(out, d.year, 4);
    append_digits(out, d.month, 2);
    append_digits(out, d.day, 2);
    if (at) {
      out += 'T';
      append_digits(out, at->hour, 2);
      append_digits(out, at->minute, 2);
      out += "00";
    }
    return out;
  }
  char value[64];
  if (at)
    std::snprintf(value, sizeof value, "%04d%02d%02dT%02d%02d00", d.year, d.month, d.day, at->hour, at->minute);
  else
    std::snprintf(value, sizeof value, "%04d%02d%02d", d.year, d.month, d.day);
  return value;
}

// DTSTART or DTEND on `d`, at `at` or all day. As libical writes them: a day after the year 3000
// as the null time, and the first day of the calendar, 0001-01-01, all day without its value
// type (it reads as a null date there). Exports keep the text they have always had.
// `dated` is the name with its value type, ";VALUE=DATE".
void date_property(Writer& w, std::string_view name, std::string_view dated, const Day& d,
                   std::optional<ClockTime> at) {
  if (d.year > 3000) {
    w.plain(name, "00000000T000000");
  } else if (at) {
    w.plain(name, day_value(d, at));
  } else {
    const bool first_day = d.year == 1 && d.month == 1 && d.day == 1;
    w.plain(first_day ? name : dated, day_value(d, std::nullopt));
  }
}

Day day_after(const Day& d) {
  using namespace std::chrono;
  const year_month_day next{
      sys_days{year{d.year} / month{static_cast<unsigned>(d.month)} / day{static_cast<unsigned>(d.day)}} + days{1}};
  return {static_cast<int>(next.year()), static_cast<int>(static_cast<unsigned>(next.month())),
          static_cast<int>(static_cast<unsigned>(next.day()))};
}

std::string stamp_value(std::int64_t stamp) {
  using namespace std::chrono;
  const sys_seconds at{seconds{stamp}};
  const sys_days day = floor<days>(at);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> time{at - day};
  char out[48];
  std::snprintf(out, sizeof out, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return out;
}

// A length of `seconds` as a DURATION: whole weeks alone ("P2W"), else days, then "T" with hours,
// minutes and seconds, each part left out when it is 0; no length at all is "PT0S".
std::string duration_value(int seconds) {
  constexpr long long WEEK = 7LL * 24 * 3600, DAY = 24LL * 3600, HOUR = 3600, MINUTE = 60;
  if (seconds == 0) return "PT0S";
  std::string out = seconds < 0 ? "-P" : "P";
  long long t = seconds < 0 ? -static_cast<long long>(seconds) : seconds;
  const auto part = [&out](long long n, char unit) {
    if (n == 0) return;
    out += std::to_string(n);
    out += unit;
  };
  if (t % WEEK == 0) {
    part(t / WEEK, 'W');
    return out;
  }
  part(t / DAY, 'D');
  t %= DAY;
  if (t == 0) return out;
  out += 'T';
  part(t / HOUR, 'H');
  part(t % HOUR / MINUTE, 'M');
  part(t % MINUTE, 'S');
  return out;
}

void append_event(Writer& w, std::string& out, const Event& e, const std::string& stamp) {
  out += "BEGIN:VEVENT\r\n";
  w.text("UID", e.uid);
  w.plain("DTSTAMP", stamp);
  w.text("SUMMARY", e.summary);
  if (!e.description.empty()) w.text("DESCRIPTION", e.description);
  date_property(w, "DTSTART", "DTSTART;VALUE=DATE", e.first, e.at);
  if (e.at) {
    w.plain("DURATION", duration_value(static_cast<int>(e.minutes * 60)));
  } else {
    date_property(w, "DTEND", "DTEND;VALUE=DATE", day_after(e.last), std::nullopt);
    w.plain("TRANSP", "TRANSPARENT");
  }
  if (!e.category.empty()) w.text("CATEGORIES", e.category, Value::list);
  out += "END:VEVENT\r\n";
}

}  // namespace

std::string text(const Calendar& calendar, std::int64_t stamp) {
  std::string out;
  // An event takes some 350 octets; reserving them spares the copies of a growing text.
  out.reserve(256 + calendar.events.size() * 384);
  Writer w(out);
  out += "BEGIN:VCALENDAR\r\n";
  w.plain("VERSION", "2.0");
  w.text("PRODID", calendar.product_id);
  w.plain("CALSCALE", "GREGORIAN");
  const std::string at = stamp_value(stamp);
  for (const Event& e : calendar.events) append_event(w, out, e, at);
  out += "END:VCALENDAR\r\n";
  return out;
}

}  // namespace quillet::icalendar
