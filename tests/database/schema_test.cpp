// The database file: tables, setting defaults, migrations and files that are not databases.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "backend/database/database.h"
#include "backend/database/user_tables.h"
#include "common/errors.h"
#include "support/test_support.h"

namespace quillet::database {
namespace {

using quillet::testing::test_store;

using quillet::testing::DataTest;
using quillet::testing::TempDataDir;

// Opens the file directly, beside the storage module, to look at what it wrote.
struct RawDb {
  sqlite3* db = nullptr;
  explicit RawDb(const std::filesystem::path& p) { sqlite3_open(p.c_str(), &db); }
  ~RawDb() { sqlite3_close(db); }
  // Returns the first column of each row as text, in the order the query gives them. SQLite
  // converts numbers to text, and a null value becomes the word NULL, so the size of the list is
  // the number of rows. A query that matches nothing gives an empty list.
  std::vector<std::string> column(const std::string& query) const {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      // The text belongs to the statement and lasts only until the next step or finalize, so it is
      // copied into the list at once.
      auto* text = sqlite3_column_text(st, 0);
      out.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    sqlite3_finalize(st);
    return out;
  }
  // The result code is dropped. A caller that depends on the change looks at its effect through
  // column(), as the test that drops parts of the schema does.
  void exec(const std::string& sql) const { sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
};

// Puts a comma before each part except while the output is still empty, so {"id", "name"} gives
// "id,name" and an empty list gives "".
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ",") + p;
  return out;
}

TEST_F(DataTest, FreshFileHasTheTenTablesWithColumnsInOrder) {
  RawDb raw(dir_.db_path());
  // Each entry is compared as one string, so a column in another place fails just as a missing one
  // does. The list is not the whole schema: plan_marker, which a later test drops, is not in it.
  const std::pair<const char*, const char*> tables[] = {
      {"topics",
       "id,name,subject,priority,description,color,ease_factor,interval,repetitions,next_review_date,"
       "last_review_date,last_rating,created_at,session_duration,stability,difficulty"},
      {"sessions",
       "id,topic_id,topic_name,subject,scheduled_date,scheduled_time,scheduled_duration,completed_date,"
       "actual_duration,rating,notes,status,is_rescheduled,original_date,reschedule_reason,created_at,"
       "timer_started_at,timer_seconds"},
      {"exams", "id,name,subject,exam_date,importance,topic_ids,notes,created_at"},
      {"flashcards",
       "id,question,answer,subject,topic_id,ease_factor,interval,repetitions,next_review_date,"
       "last_review_date,last_correct,times_correct,times_shown,created_at,reverse_of,first_review_date"},
      {"special_dates",
       "id,name,start_date,end_date,date_type,max_priority,start_time,end_time,created_at,series_id,series_rule,"
       "busy_calendar_id"},
      {"study_restrictions",
       "id,name,scope,subject,topic_id,topic_name,start_date,end_date,created_at,series_id,series_rule"},
      {"settings", "key,value"},
      {"fitness_sports",
       "id,name,color,icon,show_in_calendar,use_scheduling,ease_factor,interval,repetitions,notes,"
       "created_at,weekdays"},
      {"fitness_workouts",
       "id,sport_id,name,scheduled_date,scheduled_time,duration,status,difficulty,notes,created_at,"
       "completion_undo"},
      {"fitness_exercises",
       "id,sport_id,workout_id,name,sets,reps,weight,duration_min,distance,notes,order_index,"
       "created_at"},
  };
  for (auto [table, columns] : tables)
    EXPECT_EQ(joined(raw.column(std::string("SELECT name FROM pragma_table_info('") + table + "')")), columns) << table;
  // The list of user tables the import, the export and the value checks read is the file's.
  std::vector<std::string> listed;
  // The columns of a UserTable are one text with names separated by blanks. Splitting and joining
  // them again gives the same comma form as the file's own list, so a column added to only one of
  // the two fails here.
  for (const UserTable& table : USER_TABLES) {
    listed.emplace_back(table.name);
    std::istringstream names{std::string(table.columns)};
    std::vector<std::string> in_list;
    for (std::string name; names >> name;) in_list.push_back(name);
    EXPECT_EQ(joined(in_list),
              joined(raw.column("SELECT name FROM pragma_table_info('" + std::string(table.name) + "')")))
        << table.name;
  }
  // Nine of the ten tables above, in the same order: settings is the one left out of USER_TABLES.
  EXPECT_EQ(joined(listed),
            "topics,sessions,exams,flashcards,special_dates,study_restrictions,fitness_sports,fitness_workouts,"
            "fitness_exercises");
  // Write-ahead mode is recorded in the file itself, so this separate connection sees what the
  // storage module chose.
  EXPECT_EQ(raw.column("PRAGMA journal_mode")[0], "wal");
}

TEST_F(DataTest, FreshFileHoldsTheDefaultsAsStoredText) {
  RawDb raw(dir_.db_path());
  // Ordering by rowid fixes the order in which the defaults were inserted as well as their values.
  // The values are JSON text, so an empty string is stored as two quote marks and 1.0 keeps its
  // decimal point.
  EXPECT_EQ(joined(raw.column("SELECT key || '=' || value FROM settings ORDER BY rowid")),
            "auto_start=false,max_sessions_per_day=6,default_session_duration=25,daily_goal_minutes=120,"
            "desired_retention=0.9,memory_calibration=1.0,update_last_check=\"\",update_skipped=\"\","
            "subject_colors={},today_view_mode=\"importance\",first_run=true,user_name=\"\",new_cards_per_day=20");
  Json settings = test_store().get_settings();
  Json expected = {{"auto_start", false},
                   {"max_sessions_per_day", 6},
                   {"default_session_duration", 25},
                   {"daily_goal_minutes", 120},
                   {"desired_retention", 0.9},
                   {"memory_calibration", 1.0},
                   {"update_last_check", ""},
                   {"update_skipped", ""},
                   {"subject_colors", Json::object()},
                   {"today_view_mode", "importance"},
                   {"first_run", true},
                   {"user_name", ""},
                   {"new_cards_per_day", 20}};
  EXPECT_EQ(settings, expected);
  // The JSON library treats 1 and 1.0 as equal, so the comparison above would accept an integer
  // here. The kind needs a check of its own.
  EXPECT_TRUE(settings["memory_calibration"].is_number_float());
}

TEST_F(DataTest, LaterStartKeepsChangesAndRestoresMissingDefaults) {
  test_store().update_settings({{"daily_goal_minutes", 90}});
  // The temporary RawDb is destroyed at the end of this statement, so its connection is closed
  // before the store starts again.
  RawDb(dir_.db_path()).exec("DELETE FROM settings WHERE key = 'user_name'");
  // The first start has a default to put back, and the second finds nothing missing. Neither may
  // throw, and neither may overwrite the 90 with the default of 120.
  EXPECT_NO_THROW(test_store().init_db());
  EXPECT_NO_THROW(test_store().init_db());
  Json settings = test_store().get_settings();
  EXPECT_EQ(settings["daily_goal_minutes"], 90);
  EXPECT_EQ(settings["user_name"], "");
}

// A file missing only one part of the schema is not taken for current: the next start adds
// that part again and keeps the rows.
TEST_F(DataTest, LaterStartRestoresAMissingPartOfTheSchema) {
  struct Case {
    const char* missing;
    const char* drop;
    const char* check;  // a query answering one row once the part is back
  };
  const Case cases[] = {
      {"an index", "DROP INDEX sessions_planned", "SELECT name FROM sqlite_schema WHERE name = 'sessions_planned'"},
      {"a trigger", "DROP TRIGGER plan_marker_after_update_topics",
       "SELECT name FROM sqlite_schema WHERE name = 'plan_marker_after_update_topics'"},
      {"a migrated column", "ALTER TABLE sessions DROP COLUMN timer_seconds",
       "SELECT name FROM pragma_table_info('sessions') WHERE name = 'timer_seconds'"},
      {"a table", "DROP TABLE plan_marker", "SELECT name FROM sqlite_schema WHERE name = 'plan_marker'"},
  };
  // Written once, before the loop: the same changed setting has to survive all four repairs, since
  // each case goes on with the file the previous one left.
  test_store().update_settings({{"daily_goal_minutes", 90}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    RawDb raw(dir_.db_path());
    raw.exec(c.drop);
    // Shows that the drop really happened. Without this, a failed drop would leave the part in
    // place and the check after init_db would pass with nothing repaired.
    ASSERT_EQ(raw.column(c.check).size(), 0u);
    EXPECT_NO_THROW(test_store().init_db());
    EXPECT_EQ(raw.column(c.check).size(), 1u);
    EXPECT_EQ(test_store().get_settings()["daily_goal_minutes"], 90);
  }
}

TEST(Migrations, OlderFileGainsTheNewColumnsAndKeepsItsRows) {
  // With init=false the test builds the file by hand, so init_db meets it as an existing older
  // file and not as a fresh one.
  TempDataDir dir(/*init=*/false);
  std::filesystem::create_directories(dir.data_dir());
  {
    // The inner block closes this connection before init_db opens the file.
    RawDb raw(dir.db_path());
    // This older schema has five tables and no exams, restrictions or fitness tables. Its topics
    // lack session_duration, stability and difficulty, and its sessions lack a time, a rating and
    // the timer. The one settings row differs from the default of 6, so an overwritten value would
    // show.
    raw.exec(
        "CREATE TABLE topics (id TEXT PRIMARY KEY, name TEXT NOT NULL, subject TEXT NOT NULL, priority INTEGER NOT "
        "NULL DEFAULT 3, description TEXT DEFAULT '', color TEXT DEFAULT '#1D4ED8', ease_factor REAL DEFAULT 2.5, "
        "interval INTEGER DEFAULT 1, repetitions INTEGER DEFAULT 0, next_review_date TEXT, last_review_date TEXT, "
        "last_rating INTEGER, created_at TEXT NOT NULL);"
        "CREATE TABLE sessions (id TEXT PRIMARY KEY, topic_id TEXT NOT NULL, topic_name TEXT NOT NULL, subject TEXT "
        "NOT NULL, scheduled_date TEXT NOT NULL, scheduled_duration INTEGER DEFAULT 25, completed_date TEXT, "
        "actual_duration INTEGER, notes TEXT DEFAULT '', status TEXT DEFAULT 'scheduled', is_rescheduled INTEGER "
        "DEFAULT 0, original_date TEXT, reschedule_reason TEXT, created_at TEXT NOT NULL);"
        "CREATE TABLE special_dates (id TEXT PRIMARY KEY, name TEXT NOT NULL, start_date TEXT NOT NULL, end_date "
        "TEXT NOT NULL, date_type TEXT DEFAULT 'reduced', max_priority INTEGER DEFAULT 2, created_at TEXT NOT NULL);"
        "CREATE TABLE flashcards (id TEXT PRIMARY KEY, question TEXT NOT NULL, answer TEXT NOT NULL, subject TEXT "
        "DEFAULT '', topic_id TEXT DEFAULT '', ease_factor REAL DEFAULT 2.5, interval INTEGER DEFAULT 1, "
        "repetitions INTEGER DEFAULT 0, next_review_date TEXT, last_review_date TEXT, times_correct INTEGER DEFAULT "
        "0, times_shown INTEGER DEFAULT 0, created_at TEXT NOT NULL);"
        "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "INSERT INTO settings VALUES ('max_sessions_per_day', '4');"
        "INSERT INTO topics (id, name, subject, interval, repetitions, created_at) "
        "VALUES ('t1', 'Old', 'Math', 6, 2, '2024-01-01T00:00:00');"
        "INSERT INTO sessions (id, topic_id, topic_name, subject, scheduled_date, created_at) "
        "VALUES ('s1', 't1', 'Old', 'Math', '2024-01-02', '2024-01-01T00:00:00');"
        "INSERT INTO flashcards (id, question, answer, last_review_date, times_shown, created_at) "
        "VALUES ('f1', 'q', 'a', '2024-01-03', 2, '2024-01-01T00:00:00');");
  }
  test_store().init_db();
  Json topic = test_store().get_topic("t1");
  // Added columns hold null for old rows. Nothing is worked out from the old interval of 6, which
  // stays as it was.
  EXPECT_EQ(topic["session_duration"], nullptr);
  EXPECT_EQ(topic["stability"], nullptr);
  EXPECT_EQ(topic["difficulty"], nullptr);
  EXPECT_EQ(topic["interval"], 6);
  Json session = test_store().get_all_sessions()[0];
  // Added columns stand after the ones the old file had; the study timer starts idle.
  std::vector<std::string> keys;
  for (auto it = session.begin(); it != session.end(); ++it) keys.push_back(it.key());
  // In a fresh file scheduled_time stands sixth and rating tenth, while SQLite appends an added
  // column at the end. The position of a column therefore depends on the age of the file, and only
  // its name is stable.
  EXPECT_EQ(std::vector<std::string>(keys.end() - 4, keys.end()),
            (std::vector<std::string>{"scheduled_time", "rating", "timer_started_at", "timer_seconds"}));
  EXPECT_EQ(session["timer_started_at"], nullptr);
  EXPECT_EQ(session["timer_seconds"], nullptr);
  // The card keeps its history and gains the link to another direction and the day of its first
  // answer, both unknown, after its own columns.
  ASSERT_EQ(test_store().get_all_flashcards().size(), 1u);
  Json card = test_store().get_all_flashcards()[0];
  keys.clear();
  for (auto it = card.begin(); it != card.end(); ++it) keys.push_back(it.key());
  // last_correct is appended too, although a fresh file has it between last_review_date and
  // times_correct.
  EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()),
            (std::vector<std::string>{"last_correct", "reverse_of", "first_review_date"}));
  EXPECT_EQ(card["reverse_of"], nullptr);
  EXPECT_EQ(card["first_review_date"], nullptr);
  EXPECT_EQ(card["times_shown"], 2);
  RawDb raw(dir.db_path());
  EXPECT_EQ(raw.column("SELECT name FROM pragma_table_info('flashcards') WHERE name = 'last_correct'").size(), 1u);
  // The stored 4 wins over the default of 6, while first_run, which the old file never had, is
  // filled in from the defaults.
  EXPECT_EQ(test_store().get_settings()["max_sessions_per_day"], 4);
  EXPECT_EQ(test_store().get_settings()["first_run"], true);
}

TEST(DataFile, NotADatabaseFailsAndIsLeftUntouched) {
  TempDataDir dir(/*init=*/false);
  std::filesystem::create_directories(dir.data_dir());
  // 40 bytes of text and 5000 more make the file longer than SQLite's 100-byte header, so it is
  // rejected for its content and not taken for an empty database.
  const std::string garbage = "this is a shopping list, not a database\n" + std::string(5000, 'x');
  { std::ofstream(dir.db_path(), std::ios::binary) << garbage; }
  EXPECT_THROW(test_store().init_db(), Failure);
  // Written and read in binary mode, so the comparison covers the exact bytes, including the
  // length.
  std::ifstream in(dir.db_path(), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), garbage);
  // A refused file must not gain a write-ahead file beside it either.
  EXPECT_FALSE(std::filesystem::exists(dir.data_dir() / "quillet.db-wal"));
}

TEST(DataFile, FolderFollowsAppdataOrHome) {
  TempDataDir dir(/*init=*/false);
  EXPECT_EQ(get_db_path(), dir.root() / "Quillet" / "quillet.db");
  // A std::string cannot be built from a null pointer, so APPDATA has to be set at this point.
  // HOME may be absent and is tested first. Both are copied because the calls below that change
  // the environment can invalidate what getenv returned.
  std::string saved = std::getenv("APPDATA");
  const char* home = std::getenv("HOME");
  std::string saved_home = home ? home : "";
  ::unsetenv("APPDATA");
  ::setenv("HOME", (dir.root() / "home").c_str(), 1);
  // With APPDATA gone, the same Quillet folder is looked for under HOME.
  EXPECT_EQ(get_db_path(), dir.root() / "home" / "Quillet" / "quillet.db");
  // The test does not create this folder, so asking for the path has to do it, along with the
  // missing parent "home".
  EXPECT_TRUE(std::filesystem::is_directory(dir.root() / "home" / "Quillet"));
  ::setenv("APPDATA", saved.c_str(), 1);
  ::setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
}  // namespace quillet::database
