// The floors the program's whole-process runs are compared with: each does the same storage work
// as one operation, written straight on the sqlite3 C API (nothing else is linked), and opens
// the file with the program's pragmas, cache size included.
//
//   floors start FILE                      opens the file, reads one setting
//   floors rebuild FILE ROWS FROM          reads the planner's inputs, deletes the automatic plan
//       from FROM on, inserts ROWS sessions with random UUIDv4 ids spread over the days after FROM
//   floors complete FILE SESSION TODAY     the reads and writes of a completion, one transaction
//   floors rows FILE QUERY [PARAM]         the rows of QUERY as a JSON list of records
//   floors calendar FILE FROM TO           the sessions, exams and days off of the range as events
//   floors export FILE                     every table as the backup document's text
//   floors import FILE DOCUMENT            safety copy as text, clear, one prepared insert per
//       table, one transaction (DOCUMENT: a file of one JSON line per row, "table\trecord")
//
// What is printed goes to standard output, as the program's answer does.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "year_study.h"

namespace {

// The one connection of the process: open() sets it, and die(), exec() and Stmt all use it, so
// open() must come before them.
sqlite3* db = nullptr;

// Exits without a COMMIT, so a transaction open at that moment leaves nothing in the file. The
// status is 1, while wrong usage ends with 2.
[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : "failed");
  std::exit(1);
}

void exec(const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) die(sql);
}

void open(const char* path) {
  // Without the create flag a missing file is an error instead of a new empty database.
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) die(path);
  sqlite3_busy_timeout(db, 5000);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA foreign_keys=ON");
  exec("PRAGMA synchronous=NORMAL");
  // A negative cache_size counts KiB, not pages: 65536 KiB is 64 MiB whatever the page size.
  exec("PRAGMA cache_size=-65536");
  // As the program's connections: the file's triggers (they clear the plan marker for other
  // programs) do not run.
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
}

// Owns one prepared statement and finalizes it at the end of its scope, which is why several reads
// below sit in their own braces. A failed prepare or step ends the process, so callers check no
// codes.
struct Stmt {
  sqlite3_stmt* st = nullptr;
  explicit Stmt(const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) die(sql);
  }
  ~Stmt() { sqlite3_finalize(st); }
  // Positions count from 1. SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as
  // the result of uuid4() or now_text() may be passed. Returning the object lets binds be chained
  // up to run().
  Stmt& text(int i, std::string_view v) {
    sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // True while there is a row to read, false at the end; any other result, a lock timeout
  // included, ends the process.
  bool step() {
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) die("step");
    return rc == SQLITE_ROW;
  }
  // Steps to the end and resets. A reset keeps the bound values, so a loop that reuses the
  // statement has to bind again whatever changes.
  void run() {
    while (step()) {
    }
    sqlite3_reset(st);
  }
  // NULL becomes an empty string. The text is fetched before its length, so the byte count is that
  // of the UTF-8 form.
  std::string col(int c) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(st, c))) : std::string();
  }
};

// JSON text of a string, escaping only what JSON requires (UTF-8 as itself).
void append_string(std::string& out, const char* s, std::size_t n) {
  out += '"';
  // run marks the start of the stretch not yet copied, so plain text is appended in blocks rather
  // than by character. For a"b the quote at index 1 first flushes a, then writes the escaped quote
  // and sets run to 2; the final append adds b.
  std::size_t run = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s + run, i - run);
    run = i + 1;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    }
  }
  out.append(s + run, n - run);
  out += '"';
}

// Appends every row of `st` as a record of the JSON list `out`.
void append_rows(std::string& out, Stmt& st) {
  // The column names of the query become the keys, so the same code serves every table and join. A
  // query with no rows gives [].
  const int n = sqlite3_column_count(st.st);
  out += '[';
  bool first = true;
  while (st.step()) {
    out += first ? "{" : ", {";
    first = false;
    for (int c = 0; c < n; ++c) {
      if (c) out += ", ";
      const char* name = sqlite3_column_name(st.st, c);
      append_string(out, name, std::strlen(name));
      out += ": ";
      switch (sqlite3_column_type(st.st, c)) {
        case SQLITE_NULL:
          out += "null";
          break;
        case SQLITE_INTEGER:
          out += std::to_string(sqlite3_column_int64(st.st, c));
          break;
        case SQLITE_FLOAT: {
          char buf[32];
          // 17 significant digits are enough to read back exactly the same double.
          std::snprintf(buf, sizeof buf, "%.17g", sqlite3_column_double(st.st, c));
          out += buf;
          break;
        }
        default:
          append_string(out, reinterpret_cast<const char*>(sqlite3_column_text(st.st, c)),
                        static_cast<std::size_t>(sqlite3_column_bytes(st.st, c)));
      }
    }
    out += '}';
  }
  out += ']';
  // The reset ends the read, so the statement is no longer active when the caller commits.
  sqlite3_reset(st.st);
}

void print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

std::string uuid4(std::mt19937_64& rng) { return quillet::bench::random_uuid4(rng); }

// Expects YYYY-MM-DD, with the month at offset 5 and the day at 8. mktime normalises an
// overflowing day: 2026-01-31 plus 1 is January 32, which becomes 2026-02-01. Starting from noon
// keeps a daylight saving shift of an hour from moving the date.
std::string day_after(const std::string& date, int days) {
  std::tm t{};
  t.tm_year = std::atoi(date.c_str()) - 1900;
  t.tm_mon = std::atoi(date.c_str() + 5) - 1;
  t.tm_mday = std::atoi(date.c_str() + 8) + days;
  t.tm_hour = 12;
  std::mktime(&t);
  char out[11];
  std::strftime(out, sizeof out, "%Y-%m-%d", &t);
  return out;
}

std::string now_text() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm t{};
  localtime_r(&ts.tv_sec, &t);
  char out[40];
  // Local time with microseconds: the nanoseconds are divided by 1000 and padded to six digits.
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%06ld", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, ts.tv_nsec / 1000);
  return out;
}

// Runs a query only for the cost of reading it. Asking for the size of each column touches every
// value, and the total gives rebuild() something to base its exit code on.
long long read_all(const char* sql, const char* param = nullptr) {
  Stmt st(sql);
  if (param) st.text(1, param);
  long long bytes = 0;
  while (st.step())
    for (int c = 0; c < sqlite3_column_count(st.st); ++c) bytes += sqlite3_column_bytes(st.st, c);
  return bytes;
}

int start() {
  // A missing setting prints an empty line and still counts as success.
  Stmt st("SELECT value FROM settings WHERE key = 'user_name'");
  std::string value = st.step() ? st.col(0) : "";
  print(value);
  return 0;
}

// The topics the planner places, with their names, subjects and durations.
struct Topic {
  std::string id, name, subject;
  int duration;
};

int rebuild(int rows, const std::string& from) {
  // Taking the write lock at the start means no other writer can change the inputs between these
  // reads and the replacement of the plan.
  exec("BEGIN IMMEDIATE");
  long long bytes = read_all("SELECT * FROM settings") + read_all("SELECT * FROM special_dates") +
                    read_all("SELECT * FROM exams") + read_all("SELECT * FROM study_restrictions");
  std::vector<Topic> topics;
  {
    Stmt st("SELECT * FROM topics ORDER BY priority, name");
    const int n = sqlite3_column_count(st.st);
    while (st.step()) {
      for (int c = 0; c < n; ++c) bytes += sqlite3_column_bytes(st.st, c);
      // With SELECT * the positions follow the table's own column order, so id, name and subject
      // have to be its first three columns. The duration is a fixed 25, not read from the row.
      topics.push_back({st.col(0), st.col(1), st.col(2), 25});
    }
  }
  bytes += read_all(
      "SELECT id, topic_id, subject, status, scheduled_date, original_date, reschedule_reason, scheduled_time, "
      "scheduled_duration FROM sessions WHERE status = 'scheduled' OR scheduled_date >= ?1 "
      "ORDER BY scheduled_date, scheduled_time",
      from.c_str());
  // Sessions marked manual, skipped, extra or missed stay. The separate IS NULL test is needed
  // because NULL NOT IN (...) is NULL, not true, and such rows would otherwise survive.
  Stmt del(
      "DELETE FROM sessions WHERE status = 'scheduled' AND scheduled_date >= ? AND "
      "(reschedule_reason IS NULL OR reschedule_reason NOT IN ('manual', 'skipped', 'extra', 'missed'))");
  del.text(1, from).run();
  Stmt ins(
      "INSERT INTO sessions (id, topic_id, topic_name, subject, scheduled_date, scheduled_time, scheduled_duration, "
      "status, is_rescheduled, original_date, reschedule_reason, created_at) "
      "VALUES (?, ?, ?, ?, ?, NULL, ?, 'scheduled', 0, ?, 'auto', ?)");
  std::mt19937_64 rng(std::random_device{}());
  // Taken once, so all rows of one rebuild share the same creation time.
  const std::string created = now_text();
  // The plan's days: two reviews per topic spread over about four months, written day by day.
  const int span = 120;
  std::vector<std::string> days;
  for (int d = 0; d < span; ++d) days.push_back(day_after(from, d));
  // Topics are taken in turn and repeat when rows exceeds their number. With no topics nothing is
  // inserted, and the modulo below never divides by zero.
  for (int i = 0; i < rows && !topics.empty(); ++i) {
    const Topic& t = topics[static_cast<std::size_t>(i) % topics.size()];
    // Spreads the rows evenly in date order: with 240 rows, 0 and 1 fall on day 0 and row 239 on
    // 239 × 120 / 240 = day 119. As i stays below rows, the index stays below 120. The product is
    // computed as long long so that a large row count cannot overflow an int.
    const std::string& date = days[static_cast<std::size_t>(static_cast<long long>(i) * span / rows)];
    ins.text(1, uuid4(rng)).text(2, t.id).text(3, t.name).text(4, t.subject).text(5, date);
    sqlite3_bind_int(ins.st, 6, t.duration);
    ins.text(7, date).text(8, created);
    ins.run();
  }
  exec("COMMIT");
  return bytes > 0 ? 0 : 1;
}

// Everything up to COMMIT is one transaction, so an unknown session id or a failing statement
// leaves the file as it was. Later reads see the earlier writes, which is why the order of the
// steps matters.
int complete(const std::string& id, const std::string& today) {
  exec("BEGIN IMMEDIATE");
  std::string out = "{\"session\": ";
  std::string topic_id;
  {
    Stmt st("SELECT * FROM sessions WHERE id = ?");
    st.text(1, id);
    if (!st.step()) die("no such session");
    // Column 1 of sessions must be topic_id; the statements about the topic below are keyed by it.
    topic_id = st.col(1);
  }
  Stmt update("UPDATE sessions SET status = 'completed', completed_date = ?, rating = 7, notes = '' WHERE id = ?");
  update.text(1, now_text()).text(2, id).run();
  {
    Stmt topic("SELECT * FROM topics WHERE id = ?");
    topic.text(1, topic_id);
    append_rows(out, topic);
  }
  {
    Stmt before("SELECT * FROM sessions WHERE topic_id = ? ORDER BY scheduled_date DESC");
    before.text(1, topic_id);
    append_rows(out, before);
  }
  read_all("SELECT * FROM settings");
  exec("UPDATE settings SET value = '1.0012' WHERE key = 'memory_calibration'");
  // The new memory values are constants, since only the write is measured; repetitions alone is
  // derived from the stored row. The interval of 13 matches the first review planned below.
  Stmt topic_update(
      "UPDATE topics SET stability = 12.5, difficulty = 5.1, interval = 13, repetitions = repetitions + 1, "
      "last_review_date = ?, last_rating = 7 WHERE id = ?");
  topic_update.text(1, today).text(2, topic_id).run();
  // Drops other automatic sessions of the same topic today, sparing the one just completed by its
  // id.
  Stmt today_other(
      "DELETE FROM sessions WHERE topic_id = ? AND scheduled_date = ? AND id <> ? AND status = 'scheduled' AND "
      "(reschedule_reason IS NULL OR reschedule_reason NOT IN ('manual', 'skipped', 'extra', 'missed'))");
  today_other.text(1, topic_id).text(2, today).text(3, id).run();
  // The topic's replan: the others' load is read, its automatic plan replaced by two reviews.
  read_all("SELECT id, subject, priority, session_duration FROM topics ORDER BY priority, name");
  read_all(
      "SELECT id, topic_id, subject, status, scheduled_date, original_date, reschedule_reason, scheduled_time, "
      "scheduled_duration FROM sessions WHERE status = 'scheduled' OR scheduled_date >= ?1 "
      "ORDER BY scheduled_date, scheduled_time",
      today.c_str());
  // Strictly after today, because today's rows were handled by the delete above.
  Stmt del(
      "DELETE FROM sessions WHERE status = 'scheduled' AND scheduled_date > ? AND topic_id = ? AND "
      "(reschedule_reason IS NULL OR reschedule_reason NOT IN ('manual', 'skipped', 'extra', 'missed'))");
  del.text(1, today).text(2, topic_id).run();
  // The topic's name and subject are copied from its row inside SQL, so no separate read is
  // needed. If the topic no longer exists, the SELECT is empty and nothing is inserted.
  Stmt ins(
      "INSERT INTO sessions (id, topic_id, topic_name, subject, scheduled_date, scheduled_time, scheduled_duration, "
      "status, is_rescheduled, original_date, reschedule_reason, created_at) "
      "SELECT ?, id, name, subject, ?, NULL, 25, 'scheduled', 0, ?, 'auto', ? FROM topics WHERE id = ?");
  std::mt19937_64 rng(std::random_device{}());
  // Days from today: for 2026-03-02 the two reviews fall on 2026-03-15 and 2026-04-11.
  for (int k : {13, 40}) {
    const std::string date = day_after(today, k);
    ins.text(1, uuid4(rng)).text(2, date).text(3, date).text(4, now_text()).text(5, topic_id).run();
  }
  {
    Stmt after("SELECT * FROM sessions WHERE topic_id = ? ORDER BY scheduled_date DESC");
    after.text(1, topic_id);
    append_rows(out, after);
  }
  // Printing waits for the commit, so an answer appears only once the changes have been accepted.
  exec("COMMIT");
  print(out + "}");
  return 0;
}

int rows(const char* query, const char* param) {
  // A plain BEGIN takes no write lock; the query reads one consistent state of the file.
  exec("BEGIN");
  Stmt st(query);
  if (param) st.text(1, param);
  std::string out;
  append_rows(out, st);
  exec("COMMIT");
  print(out);
  return 0;
}

// iCalendar text of one event (folding left out: the lines stay short).
void event(std::string& out, const std::string& uid, const std::string& summary, const std::string& start,
           const std::string& end, const std::string& stamp) {
  // Lines end in CRLF as iCalendar requires. DTEND is exclusive for whole-day events, so callers
  // pass the day after the last one: an event on 2026-03-02 ends at 20260303.
  out += "BEGIN:VEVENT\r\nUID:" + uid + "@quillet.local\r\nDTSTAMP:" + stamp + "\r\nSUMMARY:" + summary +
         "\r\nDTSTART;VALUE=DATE:" + start + "\r\nDTEND;VALUE=DATE:" + end + "\r\nEND:VEVENT\r\n";
}

// Works on its own copy of the date: 2026-03-02 becomes 20260302.
std::string compact(std::string date) {
  date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
  return date;
}

int calendar(const std::string& from, const std::string& to) {
  exec("BEGIN");
  std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillet//EN\r\n";
  const std::string stamp = "20260101T000000Z";
  {
    // The left join keeps sessions whose topic is gone; their name is then NULL, which col() turns
    // into an empty string. Dates in YYYY-MM-DD form sort as text, so BETWEEN compares them
    // correctly, both ends included.
    Stmt st(
        "SELECT s.id, s.topic_id, s.topic_name, s.subject, s.scheduled_date, s.status, t.name FROM sessions s "
        "LEFT JOIN topics t ON t.id = s.topic_id WHERE s.scheduled_date BETWEEN ? AND ? "
        "ORDER BY s.scheduled_date, s.scheduled_time");
    st.text(1, from).text(2, to);
    while (st.step()) {
      const std::string date = st.col(4);
      event(out, st.col(1) + "-" + date, st.col(6) + " (" + st.col(3) + ")", compact(date), compact(day_after(date, 1)),
            stamp);
    }
  }
  {
    Stmt st("SELECT id, name, exam_date FROM exams WHERE exam_date BETWEEN ? AND ?");
    st.text(1, from).text(2, to);
    while (st.step())
      event(out, st.col(0), "Exam: " + st.col(1), compact(st.col(2)), compact(day_after(st.col(2), 1)), stamp);
  }
  {
    // Selects periods that overlap the range, not only those inside it: for 10 to 20 March, one
    // from 5 to 12 March counts, since it ends after the start and begins before the end.
    Stmt st("SELECT id, name, start_date, end_date FROM special_dates WHERE end_date >= ? AND start_date <= ?");
    st.text(1, from).text(2, to);
    while (st.step()) event(out, st.col(0), st.col(1), compact(st.col(2)), compact(day_after(st.col(3), 1)), stamp);
  }
  exec("COMMIT");
  out += "END:VCALENDAR\r\n";
  print(out);
  return 0;
}

// Settings are not listed, so import() does not clear them; document() appends them separately.
const char* const TABLES[] = {"topics",         "sessions",         "exams",
                              "flashcards",     "special_dates",    "study_restrictions",
                              "fitness_sports", "fitness_workouts", "fitness_exercises"};

// Opens no transaction itself. The caller must hold one, or the tables could be read at different
// states of the file.
std::string document() {
  std::string out = "{\"quillet_version\": \"1\", \"exported_at\": \"" + now_text() + "\"";
  for (const char* table : TABLES) {
    out += ", \"";
    out += table;
    out += "\": ";
    Stmt st((std::string("SELECT * FROM ") + table).c_str());
    append_rows(out, st);
  }
  Stmt settings("SELECT * FROM settings");
  out += ", \"settings\": ";
  append_rows(out, settings);
  return out + "}";
}

int export_document() {
  exec("BEGIN");
  const std::string text = document();
  exec("COMMIT");
  print(text);
  return 0;
}

// DOCUMENT lines "table<TAB>v1<TAB>v2..." (values as text, "\N" for null), in table order.
int import(const char* path, const char* safety_path) {
  // The lock is held from the safety copy to the last insert, so the copy shows exactly what gets
  // cleared, and a failed insert leaves the old rows in place.
  exec("BEGIN IMMEDIATE");
  {
    const std::string copy = document();
    // The stream closes at the end of this block, so its buffer is written out before the first
    // table is cleared.
    std::ofstream safety(safety_path, std::ios::binary);
    safety << copy;
  }
  for (const char* table : TABLES) exec((std::string("DELETE FROM ") + table).c_str());
  std::ifstream in(path, std::ios::binary);
  std::string line, current;
  sqlite3_stmt* ins = nullptr;
  while (std::getline(in, line)) {
    // The fields are views into line and are valid only until the next getline; binding below
    // copies them.
    std::vector<std::string_view> fields;
    std::string_view rest(line);
    // Cuts at each tab, and the remainder after the last one is added below. Two tabs in a row
    // give an empty field, which is bound as empty text, not NULL.
    for (std::size_t tab; (tab = rest.find('\t')) != std::string_view::npos; rest.remove_prefix(tab + 1))
      fields.push_back(rest.substr(0, tab));
    fields.push_back(rest);
    // A new statement is prepared only when the table name changes, so a table's lines should
    // stand together. On the first line ins is still null, which sqlite3_finalize accepts.
    if (fields[0] != current) {
      sqlite3_finalize(ins);
      current = std::string(fields[0]);
      // No columns are named, so the fields must follow the table's column order and number. The
      // placeholder count comes from the first line of the group; three values give (?, ?, ?).
      std::string sql = "INSERT INTO " + current + " VALUES (";
      for (std::size_t i = 1; i < fields.size(); ++i) sql += i == 1 ? "?" : ", ?";
      if (sqlite3_prepare_v2(db, (sql + ")").c_str(), -1, &ins, nullptr) != SQLITE_OK) die(sql.c_str());
    }
    // Field 0 is the table name, so the field index is also SQLite's parameter number, which
    // starts at 1.
    for (std::size_t i = 1; i < fields.size(); ++i) {
      if (fields[i] == "\\N")
        sqlite3_bind_null(ins, static_cast<int>(i));
      else
        sqlite3_bind_text(ins, static_cast<int>(i), fields[i].data(), static_cast<int>(fields[i].size()),
                          SQLITE_TRANSIENT);
    }
    if (sqlite3_step(ins) != SQLITE_DONE) die("insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  exec("COMMIT");
  print("{\"success\": true}");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Both a mode and a file are needed; with fewer arguments the mode stays empty and the usage
  // text is printed.
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode.empty()) {
    std::fprintf(stderr, "usage: %s start|rebuild|complete|rows|calendar|export|import FILE ...\n", argv[0]);
    return 2;
  }
  open(argv[2]);
  int rc = 2;
  if (mode == "start") rc = start();
  // A row count that is not a number reads as 0: the automatic plan is then deleted and nothing
  // inserted.
  if (mode == "rebuild" && argc == 5) rc = rebuild(std::atoi(argv[3]), argv[4]);
  if (mode == "complete" && argc == 5) rc = complete(argv[3], argv[4]);
  if (mode == "rows" && argc >= 4) rc = rows(argv[3], argc > 4 ? argv[4] : nullptr);
  if (mode == "calendar" && argc == 5) rc = calendar(argv[3], argv[4]);
  if (mode == "export") rc = export_document();
  if (mode == "import" && argc == 5) rc = import(argv[3], argv[4]);
  // Each mode's statements are finalized by the time it returns, which sqlite3_close needs in
  // order to close the connection.
  sqlite3_close(db);
  return rc;
}
