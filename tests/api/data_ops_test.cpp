// Export, import and the backups folder, against the real database file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "api/study_fixture.h"
#include "backend/version/version.h"
#include "common/errors.h"
#include "common/json_text.h"

namespace quillet::api::testing {
namespace {

using quillet::testing::test_store;

namespace fs = std::filesystem;

// Binary mode keeps every byte as it is on disk. A file that cannot be opened gives an empty
// string and no error, so a caller has to check or parse the result.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The temporary stream is closed at the end of the statement, so the text is in the file on
// return. An existing file is replaced; the folder must exist, since a failed write is not
// reported.
void write_text(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Fixture for a round trip through real files: fill() gives every table a row, export_doc() and
// content() take snapshots to compare, and import() goes through the same call as the pages. Tests
// change the data between two snapshots and compare again.
class DataOpsTest : public StudyTest {
 protected:
  // One record of every table, with the values whose form is easy to get wrong.
  void fill() {
    // The name mixes a control character, quotes, a tab and characters outside ASCII, and the
    // description a backslash and a line break, all of which the JSON text must escape or keep.
    // 1.0 and 1e16 are doubles with whole values, which must not turn into integers. Fields left
    // out here, such as the colour, take their defaults.
    test_store().restore_topic({{"id", "t1"},
                                {"name", "Gödel \x01 \"tab\"\t✓ 😀"},
                                {"subject", "Logic"},
                                {"priority", 2},
                                {"description", "back\\slash\nline"},
                                {"ease_factor", 1.0},
                                {"interval", 4},
                                {"last_review_date", day(-3)},
                                {"last_rating", 8},
                                {"created_at", "2026-01-01T10:00:00"},
                                {"stability", 1e16},
                                {"difficulty", 5.25}});
    // The later session is stored first, so that an export in order of insertion would differ from
    // one in order of date.
    test_store().add_session(quillet::testing::session_record("s1", "t1", day(2)));
    // The start of the timer carries an offset with a half hour, text that has to come back
    // unchanged and not be converted to local time.
    test_store().update_session("s1", {{"timer_started_at", day(0) + "T08:30:00-03:30"}, {"timer_seconds", 300}});
    Json done = quillet::testing::session_record("s2", "t1", day(-3), nullptr, "completed");
    done["completed_date"] = day(-3) + "T18:00:00";
    done["rating"] = 8;
    done["actual_duration"] = 30;
    test_store().restore_session(done);
    // "gone" names no stored topic. The list has to keep it through export and import rather than
    // be cleaned up on the way.
    test_store().add_exam({{"id", "e1"},
                           {"name", "Finals"},
                           {"subject", "Logic"},
                           {"exam_date", day(20)},
                           {"importance", 3},
                           {"topic_ids", Json::array({"t1", "gone"})},
                           {"notes", ""},
                           {"created_at", "x"}});
    test_store().add_flashcard({{"id", "f1"},
                                {"question", "Q?"},
                                {"answer", "A"},
                                {"subject", "Logic"},
                                {"topic_id", "t1"},
                                {"ease_factor", 2.36},
                                {"interval", 6},
                                {"repetitions", 2},
                                {"next_review_date", day(4)},
                                {"created_at", "x"}});
    // The review figures are set in a second step, as the storage does after a review; an import
    // has to bring back both steps from a single entry.
    test_store().update_flashcard(
        "f1", {{"last_review_date", day(-2)}, {"last_correct", 1}, {"times_correct", 3}, {"times_shown", 5}});
    add_special(day(5), day(6), "off");
    test_store().add_study_restriction({{"id", "r1"},
                                        {"name", "Pause"},
                                        {"scope", "subject"},
                                        {"subject", "Logic"},
                                        {"topic_id", nullptr},
                                        {"topic_name", nullptr},
                                        {"start_date", day(8)},
                                        {"end_date", day(9)},
                                        {"created_at", "x"}});
    test_store().add_fitness_sport({{"id", "sp1"},
                                    {"name", "Run"},
                                    {"color", "#9065B0"},
                                    {"icon", "🏃"},
                                    {"show_in_calendar", 1},
                                    {"use_scheduling", 1},
                                    {"ease_factor", 2.5},
                                    {"interval", 2},
                                    {"repetitions", 0},
                                    {"notes", ""},
                                    {"created_at", "x"}});
    test_store().add_fitness_workout({{"id", "w1"},
                                      {"sport_id", "sp1"},
                                      {"name", "Tempo"},
                                      {"scheduled_date", day(-1)},
                                      {"scheduled_time", "07:00"},
                                      {"duration", 45},
                                      {"status", "completed"},
                                      {"notes", ""},
                                      {"created_at", "x"}});
    // Tests below clear this value or write it into a document, and expect the import to bring
    // back 7.
    test_store().update_fitness_workout("w1", {{"difficulty", 7}});
    test_store().add_fitness_exercise({{"id", "x1"},
                                       {"sport_id", "sp1"},
                                       {"workout_id", "w1"},
                                       {"name", "Strides"},
                                       {"sets", 4},
                                       {"reps", "100 m"},
                                       {"weight", nullptr},
                                       {"duration_min", nullptr},
                                       {"distance", "0.4 km"},
                                       {"notes", ""},
                                       {"order_index", 0},
                                       {"created_at", "x"}});
    // first_run belongs to the installation and is left out of an export, while the name and the
    // goal belong to the user and are part of it.
    test_store().update_settings({{"user_name", "Zoë"}, {"daily_goal_minutes", 95}, {"first_run", false}});
  }

  Json export_doc() { return call("export_data"); }
  // The text in the form of a backup file, built from the parsed document and so independent of
  // the writer that export_file uses.
  std::string export_text() { return to_json_text(export_doc(), JsonForm::backup); }

  // Everything the user has, installation settings included; not the export's timestamp.
  Json content() {
    // The export leaves out the installation settings, so they are put in from the storage;
    // otherwise a refused import that changed first_run would go unnoticed. The timestamp goes
    // because it differs between two calls.
    Json doc = export_doc();
    doc.erase("exported_at");
    doc["settings"] = test_store().get_settings();
    return doc;
  }

  Json import(const std::string& text) { return call("import_data", text); }

  fs::path backups() const { return dir_.data_dir() / "backups"; }
  // Sorted because the order of a directory listing is unspecified. A missing folder counts as no
  // backups, where iterating over it would throw.
  std::vector<std::string> backup_names() const {
    std::vector<std::string> names;
    if (!fs::exists(backups())) return names;
    for (const auto& e : fs::directory_iterator(backups())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(DataOpsTest, ExportHoldsEveryTableInColumnOrderWithoutInstallationSettings) {
  fill();
  Json doc = export_doc();
  std::vector<std::string> keys;
  // Walking the keys in the order they were written makes the comparison cover their order as well
  // as their names.
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"quillet_version", "exported_at", "topics", "sessions", "exams",
                                            "flashcards", "special_dates", "study_restrictions", "fitness_sports",
                                            "fitness_workouts", "fitness_exercises", "settings"}));
  EXPECT_EQ(doc["quillet_version"], version::APP_VERSION);
  EXPECT_EQ(doc["exported_at"].get<std::string>().substr(0, 10), TODAY);
  // The entry has every column of the table, also those fill() did not give, such as repetitions
  // and session_duration.
  std::vector<std::string> topic_keys;
  for (auto it = doc["topics"][0].begin(); it != doc["topics"][0].end(); ++it) topic_keys.push_back(it.key());
  EXPECT_EQ(topic_keys,
            (std::vector<std::string>{"id", "name", "subject", "priority", "description", "color", "ease_factor",
                                      "interval", "repetitions", "next_review_date", "last_review_date", "last_rating",
                                      "created_at", "session_duration", "stability", "difficulty"}));
  // The list comes out as a JSON array and not as text that holds one, with the unknown id still
  // in it.
  EXPECT_EQ(doc["exams"][0]["topic_ids"], Json::array({"t1", "gone"}));
  EXPECT_EQ(doc["sessions"].size(), 2u);
  EXPECT_EQ(doc["sessions"][0]["id"], "s2");  // by date
  for (const char* key : {"auto_start", "auto_start_actual", "first_run"})
    EXPECT_FALSE(doc["settings"].contains(key)) << key;
  EXPECT_EQ(doc["settings"]["user_name"], "Zoë");
}

TEST_F(DataOpsTest, ExportOfAMigratedFileListsTheAddedColumnsLast) {
  // The connection has to be closed before the files go: an open one would keep working on the
  // deleted file.
  test_store().close_thread_connection();
  // The -wal and -shm files belong to the database beside them. Left behind, they would sit next
  // to a new file whose content they do not describe.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(dir_.db_path().string() + suffix);
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(dir_.db_path().c_str(), &h), SQLITE_OK);
    // A sessions table from before scheduled times and ratings existed.
    sqlite3_exec(h,
                 "CREATE TABLE sessions (id TEXT PRIMARY KEY, topic_id TEXT NOT NULL, topic_name TEXT NOT NULL, "
                 "subject TEXT NOT NULL, scheduled_date TEXT NOT NULL, scheduled_duration INTEGER DEFAULT 25, "
                 "completed_date TEXT, actual_duration INTEGER, notes TEXT DEFAULT '', status TEXT DEFAULT "
                 "'scheduled', is_rescheduled INTEGER DEFAULT 0, original_date TEXT, reschedule_reason TEXT, "
                 "created_at TEXT NOT NULL);"
                 "INSERT INTO sessions (id, topic_id, topic_name, subject, scheduled_date, created_at) "
                 "VALUES ('old', 't', 'T', 'S', '2025-01-01', 'x');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(h);
  }
  test_store().close_thread_connection();
  // init_db has to add the missing columns to the table as it finds it. SQLite appends an added
  // column at the end, which is why the export lists these four last and not where a new table has
  // them.
  test_store().init_db();
  Json session = call("export_data")["sessions"][0];
  std::vector<std::string> keys;
  for (auto it = session.begin(); it != session.end(); ++it) keys.push_back(it.key());
  // Without at least four keys the iterator arithmetic below would start before the vector.
  ASSERT_GE(keys.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(keys.end() - 4, keys.end()),
            (std::vector<std::string>{"scheduled_time", "rating", "timer_started_at", "timer_seconds"}));
  // The row written under the old table is still there after the columns were added.
  EXPECT_EQ(session["id"], "old");
}

TEST_F(DataOpsTest, ExportImportExportGivesTheSameDocument) {
  fill();
  Json before = export_doc();
  // The text is taken before the changes below, so it is the only place the original data is left.
  std::string text = to_json_text(before, JsonForm::backup);
  // Changes that the import must undo, in every table and in the settings.
  test_store().delete_topic("t1");
  // A topic the document does not know has to vanish, since an import replaces the data rather
  // than merging into it.
  Json extra_topic = quillet::testing::topic_record("t9", "New");
  test_store().add_topic(extra_topic);
  test_store().delete_exam("e1");
  test_store().update_flashcard("f1", {{"times_shown", 9}});
  test_store().update_fitness_workout("w1", {{"difficulty", nullptr}});
  // The goal is expected to return to 95, while first_run is expected to stay true, as the
  // document does not hold it.
  test_store().update_settings({{"daily_goal_minutes", 200}, {"first_run", true}});

  // The counts cover the document, one topic and two sessions, and nothing may be skipped: every
  // entry that was exported has to be accepted again.
  Json answer = import(text);
  ASSERT_EQ(answer["success"], true) << answer.dump();
  EXPECT_EQ(answer["topics"], 1);
  EXPECT_EQ(answer["sessions"], 2);
  EXPECT_EQ(answer["skipped"], 0);
  Json after = export_doc();
  before.erase("exported_at");
  after.erase("exported_at");
  EXPECT_EQ(after, before);
  // Installation settings stay this installation's.
  EXPECT_EQ(test_store().get_settings()["first_run"], true);
}

// A table of many entries reads within the same budget whether its text is written on one line
// or pretty-printed: every table is read as compact rows, not as one JSON value.
TEST_F(DataOpsTest, LargeTablesImportTheSameOnOneLineOrPrettyPrinted) {
  fill();
  const Json doc = export_doc();
  // Tables other than topics and sessions, which have a test of their own below for how their
  // entries are read.
  for (const char* table : {"exams", "flashcards", "special_dates", "study_restrictions", "fitness_workouts"}) {
    SCOPED_TRACE(table);
    Json copy = doc;
    Json many = Json::array();
    for (int i = 0; i < 20000; ++i) {
      Json entry = doc[table][0];
      // Each copy gets its own id; with a repeated one the import would skip all but the first.
      entry["id"] = std::string(table) + "-" + std::to_string(i);
      many.push_back(std::move(entry));
    }
    copy[table] = std::move(many);
    // -1 writes the document on one line and 2 spreads each entry over many, which makes the same
    // data a much longer text.
    for (int indent : {-1, 2}) {
      Json answer = import(copy.dump(indent));
      ASSERT_EQ(answer["success"], true) << answer.dump().substr(0, 300);
      EXPECT_EQ(answer["skipped"], 0);
      // The second pass imports the same ids over the first. The count stays at 20000 because the
      // old rows are gone before the new ones arrive.
      EXPECT_EQ(export_doc()[table].size(), 20000u);
    }
  }
}

// The export's text is written straight from the rows; it must be the text of export_data's
// document to the byte, in every table, with text another tool stored that is not UTF-8 too,
// both in the file the pages save and in export_data's answer as the transports send it.
TEST_F(DataOpsTest, TheExportTextIsTheDocumentsTextToTheByte) {
  fill();
  // The second topic adds numbers whose text is easy to get wrong in a writer of its own: a
  // negative zero, which keeps its sign, and a large double with no fraction.
  Json extra = quillet::testing::topic_record("t2", "Zweite", "Logic", 1);
  extra["ease_factor"] = -0.0;
  extra["stability"] = 123456789012345.0;
  test_store().add_topic(extra);
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(dir_.db_path().c_str(), &h), SQLITE_OK);
    // The cast plants bytes that are not UTF-8, as SQLite stores text without checking it. The
    // storage is bypassed, since the case is about text written by another tool.
    ASSERT_EQ(sqlite3_exec(h, "UPDATE sessions SET notes = CAST(X'61ED' || X'A080FF' AS TEXT) WHERE id = 's1'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
  }
  // Two texts are compared with the serialised document: the one in export_file's answer here and
  // the raw answer of export_data below. Each time the document takes over the timestamp of the
  // text, so nothing else is excused from the comparison.
  const std::string text = call("export_file")["text"];
  Json doc = export_doc();
  doc["exported_at"] = Json::parse(text)["exported_at"];  // the clock moves on between the two
  EXPECT_EQ(text, to_json_text(doc, JsonForm::backup));
  const std::string answer = api_.call_text("export_data");
  doc["exported_at"] = Json::parse(answer)["exported_at"];
  EXPECT_EQ(answer, to_json_text(doc, JsonForm::backup));
  // Two texts with empty tables would match as well. This shows that every table has an entry in
  // the text and that the entry starts with its id.
  for (const char* table : {"topics", "sessions", "exams", "flashcards", "special_dates", "study_restrictions",
                            "fitness_sports", "fitness_workouts", "fitness_exercises"})
    EXPECT_NE(text.find(std::string("\"") + table + "\": [{\"id\": "), std::string::npos) << table;
}

TEST_F(DataOpsTest, BackupFileHasTheExactTextForm) {
  fill();
  Json answer = call("auto_backup");
  ASSERT_EQ(answer["success"], true) << answer.dump();
  // The name carries the date of the fixed clock, here quillet-backup-2026-03-02.json.
  fs::path file = backups() / (std::string("quillet-backup-") + TODAY + ".json");
  EXPECT_EQ(answer["file"], file.string());
  std::string text = read_text(file);
  ASSERT_FALSE(text.empty());
  // rfind with position 0 looks only at the start, so this tests a prefix. The version and the
  // timestamp have to be the first two keys.
  EXPECT_EQ(text.rfind("{\"quillet_version\": \"" + std::string(version::APP_VERSION) +
                           "\", \"exported_at\": \"2026-03-02T09:00:00",
                       0),
            0u)
      << text.substr(0, 100);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // No byte order mark: the text starts directly with the brace.
  EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
  const std::string topic =
      "\"topics\": [{\"id\": \"t1\", \"name\": \"Gödel \\u0001 \\\"tab\\\"\\t✓ 😀\", \"subject\": \"Logic\", "
      "\"priority\": 2, \"description\": \"back\\\\slash\\nline\", \"color\": \"#1D4ED8\", \"ease_factor\": 1.0, "
      "\"interval\": 4, \"repetitions\": 0, \"next_review_date\": null, \"last_review_date\": \"2026-02-27\", "
      "\"last_rating\": 8, \"created_at\": \"2026-01-01T10:00:00\", \"session_duration\": null, "
      "\"stability\": 1e+16, \"difficulty\": 5.25}]";
  EXPECT_NE(text.find(topic), std::string::npos) << text.substr(0, 700);
  EXPECT_NE(text.find("\"topic_ids\": [\"t1\", \"gone\"]"), std::string::npos);
  EXPECT_NE(text.find("\"ease_factor\": 2.36"), std::string::npos);
  EXPECT_EQ(text.back(), '}');
  // It reads back as the export of the same moment.
  Json parsed = Json::parse(text);
  // Checks the values where the lines above check the form. Only the timestamp may differ between
  // the file and a new export.
  Json now = export_doc();
  parsed.erase("exported_at");
  now.erase("exported_at");
  EXPECT_EQ(parsed, now);
}

// Text another tool stored without checking it is UTF-8: the backup still reads back and
// restores, the bad bytes as U+FFFD and every other value as it was.
TEST_F(DataOpsTest, ABackupOfTextThatIsNotUtf8StillRestores) {
  fill();
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(dir_.db_path().c_str(), &h), SQLITE_OK);
    // Bad bytes are put between good letters, so that the test can tell whether the letters around
    // them survive.
    ASSERT_EQ(sqlite3_exec(h,
                           "UPDATE topics SET subject = CAST(X'4CC0806F67ED' || X'A0806963FF' AS TEXT) "
                           "WHERE id = 't1'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
  }
  // The snapshot holds the subject as stored, bad bytes included, which is why the subject is
  // compared on its own further down.
  Json before = export_doc();
  ASSERT_EQ(call("auto_backup")["success"], true);
  const std::string name = std::string("quillet-backup-") + TODAY + ".json";
  std::string text = read_text(backups() / name);
  // Checked before the topic is deleted, so a backup that cannot be parsed is reported as such and
  // not as a failed restore.
  ASSERT_TRUE(try_parse_json(text)) << "the backup does not read back";
  test_store().delete_topic("t1");

  Json restored = call("restore_backup", name);
  ASSERT_EQ(restored["success"], true) << restored.dump();
  Json after = export_doc();
  // Each bad byte becomes one U+FFFD, here two, three and one of them, and the letters between
  // stay in place.
  EXPECT_EQ(after["topics"][0]["subject"], "L\uFFFD\uFFFDog\uFFFD\uFFFD\uFFFDic\uFFFD");
  // With the one value that had to change set back, the comparison covers every other value in
  // every table.
  after["topics"][0]["subject"] = before["topics"][0]["subject"];
  before.erase("exported_at");
  after.erase("exported_at");
  EXPECT_EQ(after, before);
}

TEST_F(DataOpsTest, ImportRestoresAsTheDocumentSaysAndCountsTopicsAndSessions) {
  fill();
  Json doc = export_doc();
  doc["topics"].push_back(doc["topics"][0]);  // the same topic twice
  // Only the columns a session cannot do without. The status and the duration have to come from
  // the defaults, "scheduled" and 25.
  doc["sessions"].push_back(Json{{"id", "bare"},
                                 {"topic_id", "t1"},
                                 {"topic_name", "T"},
                                 {"subject", "Logic"},
                                 {"scheduled_date", day(3)},
                                 {"created_at", "x"}});
  doc["fitness_workouts"][0]["difficulty"] = 7;
  doc["flashcards"][0]["times_shown"] = 5;
  doc["flashcards"][0]["times_correct"] = 3;
  // Both installation settings are set against this installation's values, so that it shows if the
  // import takes them over.
  doc["settings"]["first_run"] = true;
  doc["settings"]["auto_start"] = true;
  doc["settings"]["daily_goal_minutes"] = 60;
  // A key this program does not know is kept with its value, so that settings do not get lost on
  // the way through an import.
  doc["settings"]["brand_new_key"] = Json::array({1, 2});
  // Emptied first, so that what is found afterwards can only come from the document.
  test_store().clear_all_data();

  Json answer = import(doc.dump());
  ASSERT_EQ(answer["success"], true) << answer.dump();
  // A repeated topic is passed over without an error and still counts, so two topics are reported
  // while one is stored. The skipped figure makes up the difference.
  EXPECT_EQ(answer["topics"], 2);
  EXPECT_EQ(answer["sessions"], 3);
  EXPECT_EQ(answer["skipped"], 1);  // the second copy of the topic
  EXPECT_EQ(test_store().get_all_topics().size(), 1u);
  Json sessions = test_store().get_all_sessions();
  ASSERT_EQ(sessions.size(), 3u);
  Json bare = test_store().get_session("bare");
  // Neither value was in the document.
  EXPECT_EQ(bare["status"], "scheduled");
  EXPECT_EQ(bare["scheduled_duration"], 25);
  EXPECT_EQ(test_store().get_all_fitness_workouts()[0]["difficulty"], 7);
  Json card = test_store().get_all_flashcards()[0];
  EXPECT_EQ(card["times_shown"], 5);
  EXPECT_EQ(card["times_correct"], 3);
  // The result of the last review and its date come back along with the counters, and the next
  // review date is the one in the document, not a newly computed one.
  EXPECT_EQ(card["last_correct"], 1);
  EXPECT_EQ(card["last_review_date"], day(-2));
  EXPECT_EQ(card["next_review_date"], day(4));
  Json settings = test_store().get_settings();
  // The document said true for both, and both are still false.
  EXPECT_EQ(settings["first_run"], false);
  EXPECT_EQ(settings["auto_start"], false);
  EXPECT_EQ(settings["daily_goal_minutes"], 60);
  EXPECT_EQ(settings["brand_new_key"], Json::array({1, 2}));
  // No replanning: only the document's sessions, though the topic is due and has no plan.
  EXPECT_EQ(test_store().get_all_sessions().size(), 3u);
}

TEST_F(DataOpsTest, EntriesTheDatabaseRefusesAreSkippedAndTheRestIsRestored) {
  // Each list mixes what can be stored with what cannot: values that are no map, entries without
  // an id or a needed column, a list given as text. One bad entry must cost neither its table nor
  // the rest of the document.
  Json doc = {
      {"topics", Json::array({quillet::testing::topic_record("ok", "Kept"), 42, Json{{"name", "no id"}}})},
      {"exams", Json::array({Json{{"id", "bad"},
                                  {"name", "E"},
                                  {"subject", "S"},
                                  {"exam_date", day(9)},
                                  {"importance", 2},
                                  {"topic_ids", "not a list"},
                                  {"notes", ""},
                                  {"created_at", "x"}},
                             Json{{"id", "short"}, {"name", "E"}}})},
      {"special_dates", "not a list"},
      {"fitness_sports", Json::array({Json{{"id", "sp"},
                                           {"name", "Swim"},
                                           {"color", "#000000"},
                                           {"icon", "x"},
                                           {"show_in_calendar", 1},
                                           {"use_scheduling", 0},
                                           {"ease_factor", 2.5},
                                           {"interval", 2},
                                           {"repetitions", 0},
                                           {"notes", ""},
                                           {"created_at", "x"}}})},
  };
  doc["fitness_sports"].push_back(doc["fitness_sports"][0]);  // a repeated id
  Json answer = import(doc.dump());
  ASSERT_EQ(answer["success"], true) << answer.dump();
  // The non-object topic fails and is not counted; the one without an id is skipped by the
  // restore and counted, as the restore skips rather than fails.
  EXPECT_EQ(answer["topics"], 2);
  // Two topics (the number and the one without an id), both exams and the repeated sport make
  // five. special_dates is no list, so it has no entries to count.
  EXPECT_EQ(answer["skipped"], 5);
  EXPECT_EQ(test_store().get_all_topics().size(), 1u);
  EXPECT_EQ(test_store().get_all_exams().size(), 0u);
  EXPECT_EQ(test_store().get_all_fitness_sports().size(), 1u);
  // Reading the exams back shows that no row with an unreadable topic list was left in the table.
  EXPECT_NO_THROW(call("get_exams"));
}

// Topics and sessions are read straight from the text into the database; what lands must be
// what restoring each entry of the parsed document through the storage gives: keys in any order,
// a repeated key or list counting with its later value, unknown keys, lists and maps as values,
// missing and null ids, entries that are no map, escapes.
TEST_F(DataOpsTest, TopicsAndSessionsLandAsTheStorageRestoresEachParsedEntry) {
  // The text is written by hand because a Json value could not hold the repeated keys. The first
  // sessions list comes before the topics and is replaced by the later one, so a reader that
  // stores entries as it goes has to drop what it already took from it.
  const std::string text = R"({"sessions": [{"id": "dropped", "topic_id": "a", "topic_name": "T", "subject": "S",
      "scheduled_date": "2026-03-05", "created_at": "x"}],
    "topics": [
      {"name": "Out of order", "created_at": "x", "subject": "S", "id": "a", "priority": 1},
      {"id": "b", "name": "First", "subject": "S", "name": "Second", "created_at": "x", "no_such_column": [1, {"d": true}]},
      {"id": "c", "name": "Values", "subject": "S", "description": 2.5, "color": 7,
       "created_at": "x", "interval": true, "repetitions": 9223372036854775807, "ease_factor": 1e300,
       "stability": -0.0, "difficulty": 2.0, "next_review_date": null},
      {"name": "No id", "subject": "S", "created_at": "x"}, {"id": null, "name": "Null id"}, {},
      42, "text", [1, 2], null, [],
      {"id": "a", "name": "Same id", "subject": "S", "created_at": "x"},
      {"id": "d", "subject": "S", "created_at": "x"},
      {"id": 7, "name": "Number id", "subject": "S", "created_at": "x"},
      {"id": "e", "name": "q \" b \\ n \n e \u00e9 \ud83d\ude00 \u0001", "subject": "S", "created_at": "x"}],
    "sessions": [
      {"id": "s1", "topic_id": "a", "topic_name": "T", "subject": "S", "scheduled_date": "2026-03-05", "created_at": "x"},
      {"created_at": "x", "status": "completed", "rating": 8, "actual_duration": 30, "id": "s2", "topic_id": "b",
       "topic_name": "T", "subject": "S", "scheduled_date": "2026-03-01", "notes": "n", "scheduled_time": "09:00"},
      {"id": "s1", "topic_id": "a", "topic_name": "Again", "subject": "S", "scheduled_date": "2026-03-06", "created_at": "x"},
      {"id": "s3", "topic_id": "a", "subject": "S", "scheduled_date": "2026-03-06", "created_at": "x"},
      "no map"],
    "special_dates": "not a list"})";
  // First the import's own way through the text; its tables are kept and then compared with those
  // the storage builds from the parsed document.
  Json answer = import(text);
  ASSERT_EQ(answer["success"], true) << answer.dump();
  const Json topics = test_store().get_all_topics(), sessions = test_store().get_all_sessions();

  test_store().clear_all_data();
  // The parser also lets the later of two equal keys win, so it can serve as the measure for the
  // import.
  const Json doc = Json::parse(text);
  long long counted[2] = {0, 0}, given = 0;
  for (int t = 0; t < 2; ++t) {
    for (const Json& entry : doc[t == 0 ? "topics" : "sessions"]) {
      ++given;
      // An entry that is no map counts as given but is not passed to the storage, and so it ends
      // up as skipped.
      if (!entry.is_object()) continue;
      // A refusal by the storage leaves the entry uncounted. An entry passed over without an
      // exception still counts, as in the import's answer. Any other exception fails the test.
      try {
        t == 0 ? test_store().restore_topic(entry) : test_store().restore_session(entry);
        ++counted[t];
      } catch (const quillet::Failure&) {
      }
    }
  }
  EXPECT_EQ(test_store().get_all_topics(), topics);
  EXPECT_EQ(test_store().get_all_sessions(), sessions);
  EXPECT_EQ(answer["topics"], counted[0]);
  EXPECT_EQ(answer["sessions"], counted[1]);
  // Skipped is what was given less what is stored: 15 topics and 5 sessions, of which 5 and 2 are
  // in the tables, leave 13.
  EXPECT_EQ(answer["skipped"], given - static_cast<long long>(topics.size() + sessions.size()));
  // Spot checks that the comparison is not between two empty tables.
  ASSERT_EQ(topics.size(), 5u);
  EXPECT_EQ(test_store().get_topic("b")["name"], "Second");
  // The column holds text, so the number 2.5 is stored as the string "2.5".
  EXPECT_EQ(test_store().get_topic("c")["description"], "2.5");
  EXPECT_EQ(test_store().get_topic("a")["color"], "#1D4ED8");
  EXPECT_EQ(test_store().get_session("s3"), nullptr);  // no topic_name
  EXPECT_EQ(test_store().get_session("dropped"), nullptr);
  EXPECT_EQ(test_store().get_session("s1")["status"], "scheduled");
}

// Another call reads how far a running import has come: never more than its entries, never
// backwards, and not running once it is over.
TEST_F(DataOpsTest, ImportProgressIsReadWhileTheImportRuns) {
  EXPECT_EQ(call("get_import_progress")["running"], false);
  Json doc = {{"topics", Json::array()}, {"sessions", Json::array()}};
  // Enough sessions to keep the import busy while the other thread reads. Their topic does not
  // exist, which does not stop a session from being imported.
  for (int i = 0; i < 20000; ++i)
    doc["sessions"].push_back(quillet::testing::session_record("s" + std::to_string(i), "t", day(1 + i % 30)));
  const std::string text = doc.dump();
  const long long total = 20000;

  bool seen_running = false;
  // Whether the reader gets a turn during the import is up to the system, so a run that saw
  // nothing is repeated, up to 20 times.
  for (int attempt = 0; attempt < 20 && !seen_running; ++attempt) {
    // The flag is atomic because both threads use it. The list needs no lock: the reader alone
    // fills it, and it is looked at only after the join.
    std::atomic<bool> over{false};
    std::vector<Json> seen;
    std::thread reader([&] {
      API other{test_store()};  // as the pages' second call does
      while (!over) seen.push_back(other.call("get_import_progress", Json::array()));
    });
    Json answer = import(text);
    over = true;
    // Joined before the first ASSERT: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the whole process.
    reader.join();
    ASSERT_EQ(answer["success"], true) << answer.dump();
    // Starts again at 0 for each attempt, as every import counts from the beginning.
    long long last = 0;
    for (const Json& p : seen) {
      // Reads from before the start or after the end of the import say it is not running and are
      // left out; their figures belong to another state.
      if (p["running"] != true) continue;
      seen_running = true;
      EXPECT_EQ(p["total"], total);
      EXPECT_GE(p["done"].get<long long>(), last);
      EXPECT_LE(p["done"].get<long long>(), total);
      last = p["done"];
    }
  }
  EXPECT_TRUE(seen_running) << "no read ever saw the import running";
  // After the end the figures stay at 20000 of 20000 and only running changes, so a late read
  // still sees the final count.
  EXPECT_EQ(call("get_import_progress"), (Json{{"running", false}, {"done", total}, {"total", total}}));
}

// Refused documents change nothing at all and leave no safety copy behind.
TEST_F(DataOpsTest, RefusedDocumentsLeaveTheDataExactlyAsItWas) {
  fill();
  // 300 lists inside one another: a short text whose depth alone has to be refused, before a
  // recursive reader could exhaust the stack.
  const std::string deep =
      "{\"topics\": [{\"id\": \"x\", \"notes\": " + std::string(300, '[') + std::string(300, ']') + "}]}";
  // Millions of tiny values nested inside a topic would take far more memory than their text.
  std::string ones = "[1";
  // Five million more after the first make 5,000,001 values in about 10 MB of text. The same list
  // is used twice below, as a table and inside a topic, with different results.
  for (int i = 0; i < 5000000; ++i) ones += ",1";
  ones += "]";
  const std::string tiny_table = "{\"topics\": [], \"flashcards\": " + ones + "}";
  const std::string tiny_nested = "{\"topics\": [{\"id\": \"x\", \"notes\": " + ones + "}]}";
  // The texts are plain pointers, so the strings behind deep and tiny_nested have to stay alive
  // and unchanged until the loop is done.
  struct Case {
    const char* text;
    const char* error_start;  // nullptr: the call fails (logged) instead of answering
  } cases[] = {
      {"not json", "Invalid JSON: "},
      {"", "Invalid JSON: "},
      {"{\"topics\": [", "Invalid JSON: "},
      {"[1, 2]", "This is not a Quillet export"},
      {"\"text\"", "This is not a Quillet export"},
      {"{\"a\": 1}", "This is not a Quillet export"},
      {"{\"settings\": {\"user_name\": \"X\"}}", "This is not a Quillet export"},
      {"{\"topics\": [], \"settings\": {\"daily_goal_minutes\": \"lots\"}}", "The file's setting daily_goal_minutes"},
      {"{\"topics\": [], \"settings\": [1]}", nullptr},
      {deep.c_str(), "Invalid JSON: the JSON text nests deeper than"},
      {tiny_nested.c_str(), "The file is too large to import: the JSON text holds more values than its size allows"},
  };
  // Taken once and compared after every case, so that a change is reported with the document that
  // caused it.
  const Json before = content();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text).substr(0, 80));
    if (c.error_start) {
      Json answer = import(c.text);
      EXPECT_EQ(answer["success"], false);
      // Only the start of the message is fixed; what follows, such as the parser's own words, may
      // vary.
      EXPECT_EQ(answer["error"].get<std::string>().rfind(c.error_start, 0), 0u) << answer.dump();
    } else {
      // The failure has to reach the caller and also leave exactly one record in the log, neither
      // none nor one for each layer it passes through.
      int records = dir_.error_records();
      EXPECT_ANY_THROW(import(c.text));
      EXPECT_EQ(dir_.error_records(), records + 1);
    }
    EXPECT_EQ(content(), before);
  }
  EXPECT_EQ(call("import_data")["success"], false);  // no text at all
  EXPECT_EQ(content(), before);
  // A refusal comes before the safety copy is written. Otherwise every bad file would add a copy,
  // and as only three are kept, push out a useful one.
  EXPECT_TRUE(backup_names().empty());

  // Millions of entries that are no map only count as skipped: a table of them is read without
  // keeping them, and the document imports as the empty one it is.
  Json answer = import(tiny_table);
  EXPECT_EQ(answer["success"], true) << answer.dump();
  // Every value of the list is counted, the first 1 and the five million after it.
  EXPECT_EQ(answer["skipped"], 5000001);
  // The flashcard from fill() is gone, as this document was accepted and replaced the data with
  // its empty tables.
  EXPECT_EQ(call("get_flashcards"), Json::array());
}

TEST_F(DataOpsTest, AFaultOfTheFileMidwayRollsTheWholeImportBack) {
  fill();
  Json doc = export_doc();
  const Json before = content();
  // A trigger that cannot run: the database reports an error that is no refusal of a value.
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(dir_.db_path().c_str(), &h), SQLITE_OK);
    // SQLite accepts a trigger that calls an unknown function and reports the error only when it
    // fires, here on the first exercise inserted. That table comes last in the export, so a fault
    // there is a hard test for undoing the others.
    ASSERT_EQ(sqlite3_exec(h,
                           "CREATE TRIGGER broken BEFORE INSERT ON fitness_exercises "
                           "BEGIN SELECT no_such_function(); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
  }
  test_store().close_thread_connection();
  // A visible difference in the first table: if the topics were kept when the exercises fail, this
  // name would show it.
  doc["topics"][0]["name"] = "Changed";
  int records = dir_.error_records();
  // Unlike a refused value, which is skipped and counted, a fault of the database ends the import
  // with an exception and one record in the log.
  EXPECT_ANY_THROW(import(doc.dump()));
  EXPECT_EQ(dir_.error_records(), records + 1);
  // The old rows are back as well, although an import replaces them.
  EXPECT_EQ(content(), before);
}

TEST_F(DataOpsTest, ImportSavesTheCurrentDataFirstAndKeepsThreeSuchCopies) {
  fill();
  const std::string original = export_text();
  Json first = import(original);
  ASSERT_EQ(first["success"], true) << first.dump();
  // The answer names the copy, so that the user can be told where the previous data is.
  fs::path copy = first["safety_copy"].get<std::string>();
  EXPECT_EQ(copy.parent_path(), backups());
  EXPECT_EQ(copy.filename().string().rfind("quillet-before-import-", 0), 0u);
  // The copy is a full export of the data before the import. It is compared as parsed values and
  // without the timestamp, which is that of the copy.
  Json saved = Json::parse(read_text(copy));
  saved.erase("exported_at");
  Json expected = Json::parse(original);
  expected.erase("exported_at");
  EXPECT_EQ(saved, expected);

  // Daily backups are never touched by this pruning, nor it by theirs.
  write_text(backups() / "quillet-backup-2026-01-01.json", "{}");
  std::vector<std::string> copies;
  // Four imports a minute apart, at 10:00 to 10:03, give four names that sort by time. With the
  // copy from the first import there are five, of which the oldest two have to go.
  for (int i = 0; i < 4; ++i) {
    ScopedFixedClock later(LocalDateTime{*parse_date(TODAY), 10, i, 0, 0});
    copies.push_back(fs::path(import(original)["safety_copy"].get<std::string>()).filename().string());
  }
  ScopedFixedClock again(TODAY);
  // Keeping one daily backup removes the one from January. The three safety copies stay, although
  // they lie in the same folder and are more than one.
  call("auto_backup", 1);
  std::vector<std::string> names = backup_names();
  EXPECT_EQ(names, (std::vector<std::string>{std::string("quillet-backup-") + TODAY + ".json", copies[1], copies[2],
                                             copies[3]}));
}

TEST_F(DataOpsTest, DailyBackupsKeepTheFirstOfEachDayAndTheNewestSeven) {
  fs::create_directories(backups());
  // With today's file and the one named "latest" there are ten daily names, three more than are
  // kept.
  for (int d = 1; d <= 8; ++d)
    write_text(backups() / ("quillet-backup-2026-02-0" + std::to_string(d) + ".json"), "old");
  write_text(backups() / "quillet-backup-latest.json", "letters sort after digits");
  write_text(backups() / "notes.txt", "the user's own");
  write_text(backups() / "quillet-manual-2025-01-01-090000.json", "{}");

  test_store().update_settings({{"user_name", "First"}});
  // The first backup of the day is written and the old ones are pruned; the second call succeeds
  // but has to leave today's file alone, which the user name in it shows.
  ASSERT_EQ(call("auto_backup")["success"], true);
  test_store().update_settings({{"user_name", "Second"}});
  ASSERT_EQ(call("auto_backup")["success"], true);  // the same day: writes nothing
  const std::string today_name = std::string("quillet-backup-") + TODAY + ".json";
  EXPECT_EQ(Json::parse(read_text(backups() / today_name))["settings"]["user_name"], "First");
  // The newest are found by comparing names. "latest" therefore takes one of the seven places,
  // today's file another, and February 4 to 8 the other five. The text file and the manual backup
  // match no daily name and are neither counted nor removed.
  EXPECT_EQ(backup_names(),
            (std::vector<std::string>{"notes.txt", "quillet-backup-2026-02-04.json", "quillet-backup-2026-02-05.json",
                                      "quillet-backup-2026-02-06.json", "quillet-backup-2026-02-07.json",
                                      "quillet-backup-2026-02-08.json", today_name, "quillet-backup-latest.json",
                                      "quillet-manual-2025-01-01-090000.json"}));
  // The number to keep has to be a whole number above zero: zero, a negative number, a fraction
  // and a number given as text are each refused rather than rounded or converted.
  for (const Json& keep : {Json(0), Json(-3), Json(2.5), Json("7")})
    EXPECT_EQ(call("auto_backup", keep)["success"], false) << keep.dump();
}

TEST_F(DataOpsTest, ABackupThatCannotBeWrittenAnswersItsFailure) {
  // A plain file under the folder's name makes it impossible to create the folder, also for a user
  // whom file permissions would not stop.
  write_text(dir_.data_dir() / "backups", "a file where the folder should be");
  Json answer = call("auto_backup");
  EXPECT_EQ(answer["success"], false);
  // The failure is answered with a message and not thrown, so the caller can show it.
  EXPECT_FALSE(answer["error"].get<std::string>().empty());
  EXPECT_EQ(call("backup_now")["success"], false);
  // Without a place for the safety copy nothing is imported.
  fill();
  const Json before = content();
  // The document itself is good, so the refusal comes from the missing safety copy alone. The data
  // must not be replaced while its previous state cannot be saved.
  Json refused = import(export_text());
  EXPECT_EQ(refused["success"], false);
  EXPECT_EQ(content(), before);
}

TEST_F(DataOpsTest, BackupNowListAndRestore) {
  fill();
  Json made = call("backup_now");
  ASSERT_EQ(made["success"], true) << made.dump();
  // The fixed clock gives both backups the same time, so a name made from the time alone would
  // overwrite the first.
  Json again = call("backup_now");  // the same second: a name of its own
  ASSERT_EQ(again["success"], true);
  EXPECT_NE(again["name"], made["name"]);
  call("auto_backup");
  test_store().delete_topic("t1");
  test_store().update_settings({{"user_name", "Changed"}});

  Json list = call("list_backups");
  EXPECT_EQ(list["folder"], backups().string());
  // Two manual backups and the daily one.
  ASSERT_EQ(list["files"].size(), 3u);
  std::set<std::string> kinds;
  for (const Json& f : list["files"]) {
    kinds.insert(f["kind"]);
    EXPECT_EQ(f["size"], static_cast<long long>(fs::file_size(backups() / f["name"].get<std::string>())));
    // 19 characters are a date and a time to the second, as in 2026-03-02T09:00:00.
    EXPECT_EQ(f["modified"].get<std::string>().size(), 19u);
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"daily", "manual"}));

  Json restored = call("restore_backup", made["name"]);
  ASSERT_EQ(restored["success"], true) << restored.dump();
  EXPECT_EQ(restored["file"], made["name"]);
  EXPECT_EQ(restored["topics"], 1);
  EXPECT_EQ(test_store().get_topic("t1")["name"], "Gödel \x01 \"tab\"\t✓ 😀");
  EXPECT_EQ(test_store().get_settings()["user_name"], "Zoë");
  // Restoring goes through the import, so it first saved the data it was about to replace, and
  // that copy now heads the list.
  EXPECT_EQ(call("list_backups")["files"][0]["kind"], "safety");

  write_text(dir_.root() / "outside.json", "{\"topics\": []}");
  // Paths that leave the folder, a name that is no backup's, one that starts like a backup and
  // then climbs out, and a proper name without a file. All have to answer a failure rather than
  // throw.
  for (const char* name : {"../outside.json", "../Quillet/quillet.db", "notes.txt",
                           "quillet-backup-x/../../outside.json", "quillet-backup-missing.json"})
    EXPECT_EQ(call("restore_backup", name)["success"], false) << name;
  // The file written above has an empty topics list, so restoring it would have removed this
  // topic.
  EXPECT_EQ(test_store().get_topic("t1")["name"], "Gödel \x01 \"tab\"\t✓ 😀");
}

TEST_F(DataOpsTest, TemporaryFilesOfEndedWritersAreCleanedUpOthersKept) {
  fs::create_directories(backups());
  // pid 1 always runs; a pid above the kernel's limit never does.
  write_text(backups() / ".quillet-partial-1-0-quillet-backup-2026-03-02.json", "{");
  write_text(backups() / ".quillet-partial-99999999-0-quillet-backup-2026-03-02.json", "{");
  // Writing a backup also clears away what earlier writers left behind. The number after "partial"
  // is the process id: while that process runs the file may still be in use, so only the one whose
  // process is gone is removed.
  ASSERT_EQ(call("auto_backup")["success"], true);
  std::vector<std::string> names = backup_names();
  EXPECT_EQ(names, (std::vector<std::string>{".quillet-partial-1-0-quillet-backup-2026-03-02.json",
                                             std::string("quillet-backup-") + TODAY + ".json"}));
}

}  // namespace
}  // namespace quillet::api::testing
