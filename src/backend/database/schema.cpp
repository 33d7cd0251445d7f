// The tables, the setting defaults and the migrations that bring an older file up to date.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "backend/database/database.h"
#include "backend/database/store.h"

namespace quillet::database {
namespace {

constexpr const char* CREATE_TABLES[] = {
    R"(CREATE TABLE IF NOT EXISTS topics (
        id TEXT PRIMARY KEY,
        name TEXT NOT NULL,
        subject TEXT NOT NULL,
        priority INTEGER NOT NULL DEFAULT 3,
        description TEXT DEFAULT '',
        color TEXT DEFAULT '#1D4ED8',
        ease_factor REAL DEFAULT 2.5,
        interval INTEGER DEFAULT 1,
        repetitions INTEGER DEFAULT 0,
        next_review_date TEXT,
        last_review_date TEXT,
        last_rating INTEGER,
        created_at TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS sessions (
        id TEXT PRIMARY KEY,
        topic_id TEXT NOT NULL,
        topic_name TEXT NOT NULL,
        subject TEXT NOT NULL,
        scheduled_date TEXT NOT NULL,
        scheduled_time TEXT,
        scheduled_duration INTEGER DEFAULT 25,
        completed_date TEXT,
        actual_duration INTEGER,
        rating INTEGER,
        notes TEXT DEFAULT '',
        status TEXT DEFAULT 'scheduled',
        is_rescheduled INTEGER DEFAULT 0,
        original_date TEXT,
        reschedule_reason TEXT,
        created_at TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS exams (
        id TEXT PRIMARY KEY,
        name TEXT NOT NULL,
        subject TEXT NOT NULL,
        exam_date TEXT NOT NULL,
        importance INTEGER DEFAULT 2,
        topic_ids TEXT DEFAULT '[]',
        notes TEXT DEFAULT '',
        created_at TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS flashcards (
        id TEXT PRIMARY KEY,
        question TEXT NOT NULL,
        answer TEXT NOT NULL,
        subject TEXT DEFAULT '',
        topic_id TEXT DEFAULT '',
        ease_factor REAL DEFAULT 2.5,
        interval INTEGER DEFAULT 1,
        repetitions INTEGER DEFAULT 0,
        next_review_date TEXT,
        last_review_date TEXT,
        last_correct INTEGER DEFAULT 0,
        times_correct INTEGER DEFAULT 0,
        times_shown INTEGER DEFAULT 0,
        created_at TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS special_dates (
        id TEXT PRIMARY KEY,
        name TEXT NOT NULL,
        start_date TEXT NOT NULL,
        end_date TEXT NOT NULL,
        date_type TEXT DEFAULT 'reduced',
        max_priority INTEGER DEFAULT 2,
        start_time TEXT,
        end_time TEXT,
        created_at TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS study_restrictions (
        id TEXT PRIMARY KEY,
        name TEXT NOT NULL,
        scope TEXT NOT NULL,
        subject TEXT,
        topic_id TEXT,
        topic_name TEXT,
        start_date TEXT NOT NULL,
        end_date TEXT NOT NULL,
        created_at TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS settings (
        key TEXT PRIMARY KEY,
        value TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS fitness_sports (
        id TEXT PRIMARY KEY,
        name TEXT NOT NULL,
        color TEXT DEFAULT '#7C3AED',
        icon TEXT DEFAULT '💪',
        show_in_calendar INTEGER DEFAULT 1,
        use_scheduling INTEGER DEFAULT 0,
        ease_factor REAL DEFAULT 2.5,
        interval INTEGER DEFAULT 2,
        repetitions INTEGER DEFAULT 0,
        notes TEXT DEFAULT '',
        created_at TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS fitness_workouts (
        id TEXT PRIMARY KEY,
        sport_id TEXT NOT NULL,
        name TEXT NOT NULL DEFAULT '',
        scheduled_date TEXT,
        scheduled_time TEXT,
        duration INTEGER DEFAULT 60,
        status TEXT DEFAULT 'planned',
        difficulty INTEGER,
        notes TEXT DEFAULT '',
        created_at TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS fitness_exercises (
        id TEXT PRIMARY KEY,
        sport_id TEXT NOT NULL,
        workout_id TEXT,
        name TEXT NOT NULL,
        sets INTEGER,
        reps TEXT,
        weight TEXT,
        duration_min INTEGER,
        distance TEXT,
        notes TEXT DEFAULT '',
        order_index INTEGER DEFAULT 0,
        created_at TEXT NOT NULL))",
    // Calendar sync state of this machine, never exported: the one account (its password is in
    // the Secret Service) and what was last sent to its calendar.
    R"(CREATE TABLE IF NOT EXISTS calendar_account (
        id INTEGER PRIMARY KEY CHECK (id = 1),
        url TEXT NOT NULL,
        username TEXT NOT NULL,
        calendar_url TEXT NOT NULL,
        last_sync TEXT,
        status TEXT NOT NULL DEFAULT 'pending',
        error TEXT))",
    R"(CREATE TABLE IF NOT EXISTS busy_calendars (
        id TEXT PRIMARY KEY,
        name TEXT NOT NULL,
        url TEXT NOT NULL,
        last_refresh TEXT,
        status TEXT NOT NULL DEFAULT 'ok',
        error TEXT,
        events INTEGER DEFAULT 0))",
    R"(CREATE TABLE IF NOT EXISTS calendar_published (
        uid TEXT PRIMARY KEY,
        href TEXT NOT NULL,
        etag TEXT NOT NULL DEFAULT '',
        digest TEXT NOT NULL,
        day TEXT NOT NULL))",
    // The day and build of the last full rebuild of the plan, while nothing else has changed
    // since: a commit that changes other rows clears it (plan_marker.cpp). Not user data.
    R"(CREATE TABLE IF NOT EXISTS plan_marker (
        day TEXT NOT NULL,
        build TEXT NOT NULL))",
};

// Indexes serve the ordered and filtered reads of sessions and the look-up of a card's other
// direction; they change no column.
constexpr const char* CREATE_INDEXES[] = {
    "CREATE INDEX IF NOT EXISTS sessions_by_topic ON sessions (topic_id)",
    "CREATE INDEX IF NOT EXISTS sessions_planned ON sessions (scheduled_date, scheduled_time) "
    "WHERE status = 'scheduled'",
    "CREATE INDEX IF NOT EXISTS sessions_finished ON sessions (scheduled_date, scheduled_time) "
    "WHERE status <> 'scheduled'",
    // Every session's status and day, for the counts of the statistics, the reads of one day and
    // the review history (see history.cpp): its condition holds for every row and only those
    // reads name it.
    "CREATE INDEX IF NOT EXISTS sessions_status_day ON sessions (status, scheduled_date, completed_date, topic_id, "
    "rating) "
    "WHERE length(scheduled_date) >= 0",
    // The topics in their list order (priority, then name; ties by row, as a sort of the table
    // leaves them), for the memory read of exams and readiness (history.cpp): its condition holds
    // for every row (a name is never null) and only that read names it.
    "CREATE INDEX IF NOT EXISTS topics_in_order ON topics (priority, name) WHERE length(name) >= 0",
    "CREATE INDEX IF NOT EXISTS flashcards_by_reverse ON flashcards (reverse_of)",
    // Which cards are due and new on a day, and the subjects, are read from these without the
    // cards' texts (the card list's due split, counts and filter).
    "CREATE INDEX IF NOT EXISTS flashcards_by_answer ON flashcards (last_review_date, next_review_date)",
    "CREATE INDEX IF NOT EXISTS flashcards_by_first_answer ON flashcards (first_review_date)",
    "CREATE INDEX IF NOT EXISTS flashcards_by_subject ON flashcards (subject)",
    // The list's order (ties by the table's rows, as a sort of the table leaves them): a page of
    // the list is read from its place on without sorting every card.
    "CREATE INDEX IF NOT EXISTS flashcards_in_order ON flashcards (next_review_date, created_at DESC)",
    // The never answered cards in the order the day's room for new cards admits them: the first
    // of them due by the day are read without sorting every new card.
    "CREATE INDEX IF NOT EXISTS flashcards_new_in_order ON flashcards (created_at, next_review_date) "
    "WHERE last_review_date IS NULL OR last_review_date = ''",
};

// The tables a rebuild of the plan reads. This program clears the plan marker itself when its
// transactions commit; another program writing the file (the sqlite3 shell, an older version)
// clears it through these triggers, which this program's connections do not run.
constexpr const char* PLAN_TABLES[] = {"topics", "sessions",      "settings",
                                       "exams",  "special_dates", "study_restrictions"};
constexpr const char* ROW_EVENTS[] = {"insert", "update", "delete"};

std::vector<std::string> trigger_names() {
  std::vector<std::string> names;
  for (const char* table : PLAN_TABLES)
    for (const char* event : ROW_EVENTS) names.push_back(std::string("plan_marker_after_") + event + "_" + table);
  return names;
}

void create_triggers(sql::Connection& conn) {
  for (const char* table : PLAN_TABLES)
    for (const char* event : ROW_EVENTS)
      conn.exec((std::string("CREATE TRIGGER IF NOT EXISTS plan_marker_after_") + event + "_" + table + " AFTER " +
                 event + " ON " + table + " BEGIN DELETE FROM plan_marker; END")
                    .c_str());
}

// Stored JSON texts of the defaults, in insertion order.
constexpr std::pair<const char*, const char*> SETTING_DEFAULTS[] = {
    {"auto_start", "false"},
    {"max_sessions_per_day", "6"},
    {"default_session_duration", "25"},
    {"daily_goal_minutes", "120"},
    {"desired_retention", "0.9"},
    {"memory_calibration", "1.0"},
    {"update_last_check", "\"\""},
    {"update_skipped", "\"\""},
    {"subject_colors", "{}"},
    {"today_view_mode", "\"importance\""},
    {"first_run", "true"},
    {"user_name", "\"\""},
    {"new_cards_per_day", "20"},
};

// Each adds one column to a file made by an older version.
struct Migration {
  const char* table;
  const char* column;
  const char* declaration;
};
constexpr Migration MIGRATIONS[] = {
    {"sessions", "scheduled_time", "TEXT"},
    {"sessions", "rating", "INTEGER"},
    {"special_dates", "start_time", "TEXT"},
    {"special_dates", "end_time", "TEXT"},
    {"flashcards", "last_correct", "INTEGER DEFAULT 0"},
    {"topics", "session_duration", "INTEGER"},
    {"topics", "stability", "REAL"},
    {"topics", "difficulty", "REAL"},
    // A card's other direction names the card it was made from; the day of a card's first
    // answer lets the new cards of a day be counted.
    {"flashcards", "reverse_of", "TEXT"},
    {"flashcards", "first_review_date", "TEXT"},
    // Entries made by one repeating rule share its id and carry the rule (JSON text).
    {"special_dates", "series_id", "TEXT"},
    {"special_dates", "series_rule", "TEXT"},
    {"study_restrictions", "series_id", "TEXT"},
    {"study_restrictions", "series_rule", "TEXT"},
    // A sport's week (JSON list of weekdays, 0 = Monday); what a workout's completion changed,
    // for its undo (JSON text).
    {"fitness_sports", "weekdays", "TEXT"},
    {"fitness_workouts", "completion_undo", "TEXT"},
    // The busy calendar an entry came from; null for the user's own entries.
    {"special_dates", "busy_calendar_id", "TEXT"},
    // A session's study timer: when its current run began (a timestamp with its UTC offset, null
    // while it does not run) and the seconds of its earlier runs.
    {"sessions", "timer_started_at", "TEXT"},
    {"sessions", "timer_seconds", "INTEGER"},
};

// Looked up in the schema the connection has read (no statement is compiled); the table's
// absence answers false as well.
bool has_column(sql::Connection& conn, const Migration& m) {
  return sqlite3_table_column_metadata(conn.handle(), "main", m.table, m.column, nullptr, nullptr, nullptr, nullptr,
                                       nullptr) == SQLITE_OK;
}

// The name a CREATE ... IF NOT EXISTS statement gives its table or index.
std::string_view created_name(std::string_view create) {
  create.remove_prefix(create.find("EXISTS ") + 7);
  return create.substr(0, create.find(' '));
}

// Whether every one of `wanted` is among the texts the one-column query answers.
template <class Names>
bool holds_all(sql::Connection& conn, const char* query, const Names& wanted) {
  std::vector<std::string> found;
  for (sql::Statement st(conn, query); st.step();) found.push_back(st.text(0));
  std::sort(found.begin(), found.end());
  return std::all_of(std::begin(wanted), std::end(wanted),
                     [&](const auto& name) { return std::binary_search(found.begin(), found.end(), name); });
}

// True when the file already holds every table, index, migrated column and setting default,
// which a read transaction can tell without waiting for a writer. Every start asks this, so it
// compiles two short statements and looks the columns up in the schema SQLite has read already.
bool is_current(Store& store) {
  std::vector<std::string> objects;
  for (const char* create : CREATE_TABLES) objects.emplace_back(created_name(create));
  for (const char* index : CREATE_INDEXES) objects.emplace_back(created_name(index));
  for (std::string& trigger : trigger_names()) objects.push_back(std::move(trigger));
  bool current = false;
  detail::in_transaction(store, detail::Access::read, [&](sql::Connection& c) {
    if (!holds_all(c, "SELECT name FROM sqlite_schema", objects)) return;
    for (const Migration& m : MIGRATIONS)
      if (!has_column(c, m)) return;
    std::vector<std::string_view> keys;
    for (const auto& [key, value] : SETTING_DEFAULTS) keys.emplace_back(key);
    current = holds_all(c, "SELECT key FROM settings", keys);
  });
  return current;
}

}  // namespace

void Store::init_db() {
  sql::Connection& conn = detail::thread_connection(*this);
  // Only a new or older file needs the write lock; a current one is left as it is, so a start
  // never waits for the window's writes.
  if (is_current(*this)) return;
  for (const char* create : CREATE_TABLES) conn.exec(create);  // each takes effect by itself
  detail::write(*this, [](sql::Connection& c) {
    sql::Statement insert(c, "INSERT OR IGNORE INTO settings (key, value) VALUES (?, ?)");
    for (const auto& [key, value] : SETTING_DEFAULTS) {
      insert.bind(1, key);
      insert.bind(2, value);
      insert.run();
      insert.reset();
    }
    for (const Migration& m : MIGRATIONS) {
      if (!has_column(c, m))
        c.exec((std::string("ALTER TABLE ") + m.table + " ADD COLUMN " + m.column + " " + m.declaration).c_str());
    }
    for (const char* index : CREATE_INDEXES) c.exec(index);
    create_triggers(c);
  });
  conn.forget_columns();
}

}  // namespace quillet::database
