#pragma once
// Storage: the one SQLite file that holds all of a user's data.
//
// Every operation of a Store is one transaction: it either lands whole or leaves nothing. Values are
// always bound as parameters; the keys of a change set are checked against the table's real
// columns before any SQL is built. Records are JSON objects keyed by column name in the
// file's column order, values as stored (integer, real, text, null).
//
// To make several operations one transaction (a rebuild of the plan), hold a WriteTransaction
// on the calling thread: every operation the thread runs meanwhile joins it, and one that fails
// there may leave part of its work until the transaction is rolled back. A WriteTransaction
// made inside another is a savepoint: it undoes its own part alone (one entry of an import).
// A ReadTransaction does the same for reads: everything read while it lives comes from one
// moment of the file. An operation that finds the enclosing transaction ended underneath it (the
// database rolled it back after a fault) fails instead of running on its own.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/json.h"

namespace quillet::database {

// --- where the file is (the start-up code only) -----------------------------------------
// $APPDATA/Quillet, or ~/Quillet when APPDATA is unset; created when missing. Throws a
// StorageError naming the folder when it cannot be created (a file stands at its path).
std::filesystem::path data_dir();
// The same folder, neither created nor checked.
std::filesystem::path data_dir_location();
// Creates `dir` when missing, with the failure data_dir() describes.
void create_data_dir(const std::filesystem::path& dir);
// data_dir() / "quillet.db".
std::filesystem::path get_db_path();

class Store;
namespace detail {
struct StoreState;
struct ThreadConnection;
ThreadConnection& this_thread(Store& store);
}  // namespace detail

// --- typed rows: what some operations take or answer instead of records --------------
// A new session as the planner holds it (Store::add_session).
struct NewSession {
  std::string id, topic_id, topic_name, subject, scheduled_date;
  std::optional<std::string> scheduled_time;
  std::int64_t scheduled_duration = 0;
  std::string status;
  bool is_rescheduled = false;
  std::string original_date;
  std::optional<std::string> reschedule_reason;
  std::string created_at;
};

// What the planner reads of a session (Store::get_session_facts).
struct SessionFacts {
  std::string id, topic_id, subject, status, scheduled_date, original_date;
  std::optional<std::string> reschedule_reason;  // absent when null
  std::optional<std::string> scheduled_time;     // absent when null
  Json scheduled_duration;                       // as stored
  bool timed = false;                            // its study timer runs or has run
};
// A missed session as the missed-session check reads it (Store::get_missed_between): the topic
// and day as text ("" for null) and the record.
struct MissedSession {
  std::string topic_id, scheduled_date;
  Json record;
};

// What the statistics read (Store::get_day_statuses and the readers after it).
// How many sessions of one day have one status ("" for none).
struct StatusCount {
  std::string status;
  std::int64_t sessions = 0;
};

// Completed sessions in all and those completed on one day (whose completed_date begins with
// the day's ten bytes).
struct CompletedTotals {
  std::int64_t completed = 0, completed_on_day = 0;
};

// Completed sessions per day of completion (the first ten bytes of completed_date).
struct CompletionDay {
  std::string day;
  std::int64_t sessions = 0;
};

struct SessionLoad {
  std::string scheduled_date, status;
  Json scheduled_duration;
};

struct PlannedReview {
  std::string topic_id, scheduled_date;
};

// Which cards a read of the card list takes (Store::get_flashcard_page and the due reads).
struct CardFilter {
  std::string day;                              // the day that decides which cards are due
  std::optional<std::int64_t> new_limit;        // new cards that day may bring; none for no limit
  std::string search;                           // lowered and trimmed (text::to_lower, text::trim); "" for none
  std::string subject;                          // "" for every subject
  std::optional<bool> due;                      // only the cards due that day, only the others, or both
  std::optional<std::vector<std::string>> ids;  // only these cards
};

// One page of the card list: how many cards pass the filter, and those from the offset on.
struct CardPage {
  std::int64_t total = 0;
  Json rows;                          // records as get_all_flashcards answers them, in its order
  std::vector<std::string> reversed;  // ids of rows that have their other direction
};

// Where a page of a list starts and how many rows it holds at most.
struct CardRange {
  std::int64_t offset = 0;
  std::int64_t limit = 50;
};

// Both lists of the card list: the cards due that day and the others, a page of each.
struct CardLists {
  CardPage due;
  CardPage later;
};

// The day's review in numbers (get_due_flashcards' rule): cards due, new cards first answered
// that day, new cards due that day that the limit lets in and that it holds back.
struct CardDueCounts {
  std::int64_t cards = 0;  // every card
  std::int64_t due = 0;
  std::int64_t new_today = 0;
  std::int64_t new_admitted = 0;
  std::int64_t new_waiting = 0;
};

// --- the store ------------------------------------------------------------------------
// One database file and this process's connections to it. Every storage operation is a method.
//
// Thread safety: any thread may call any method at once; each thread gets its own connection
// to the file, opened on its first call and closed when the thread ends or the store goes.
// Writers of one store take turns in memory; two stores on one file wait for each other like
// two processes (the 5-second busy wait), so a process opens each file once.
// REQUIRES: no call is running on any thread when the store is destroyed.
class Store {
 public:
  // Opens nothing yet: connections open on first use. `file` must be in an existing folder.
  explicit Store(std::filesystem::path file);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::filesystem::path& file() const;
  // The folder the file lies in (the data folder: backups and logs live beside the file).
  const std::filesystem::path& folder() const;

  // Creates the tables, inserts missing setting defaults and runs the migrations.
  void init_db();
  // Closes the calling thread's connection (a test that replaces the file underneath calls it).
  void close_thread_connection();
  // While it lives, the calling thread's connection keeps SQLite's default page cache, and then
  // gets its own size back: a read of the whole file (an export) leaves no copy of its pages.
  class SmallCacheScope {
   public:
    explicit SmallCacheScope(Store& store);
    ~SmallCacheScope();
    SmallCacheScope(const SmallCacheScope&) = delete;
    SmallCacheScope& operator=(const SmallCacheScope&) = delete;

   private:
    Store& store_;
    std::int64_t previous_;
  };
  // Copies the whole database as it stands at one moment into `target`, replacing what it held
  // (SQLite's backup, on the calling thread's connections of both; this store is only read).
  // A target opened on ":memory:" is a database of the calling thread's connection alone, so the
  // copy is there for the work that follows on this thread only.
  void copy_to(Store& target);

  // The answer `compute` gives, from one snapshot of the file: the same answer again while the
  // file holds the same data (no commit of this program or another since, as SQLite tells), else
  // computed anew. `key` names the answer and everything outside the file it depends on (such
  // as today's date). Inside an open transaction, or on a file without write-ahead log, it is
  // always computed.
  Json cached_answer(const std::string& key, const std::function<Json()>& compute);

  // --- the plan marker ----------------------------------------------------------------
  // A full rebuild of the plan that put every session back as it was leaves a marker of the day
  // it planned for and the build that planned. Every later change clears it: this program's
  // transactions when they commit having changed any row after the marker was written, another
  // program's changes to the tables the plan is made from through the file's triggers. So a
  // marker found means the file holds exactly what that rebuild left.
  // REQUIRES: called inside the rebuild's write transaction, after its last write.
  void mark_plan_rebuilt(const std::string& day, const std::string& build);
  // True when the file holds what a full rebuild for `day` by `build` left and the calling
  // thread's open transaction (if any) has changed no row since.
  bool plan_rebuilt_for(const std::string& day, const std::string& build);

  // --- settings -------------------------------------------------------------------------
  // Every stored key with its value decoded from JSON text (undecodable text as stored).
  Json get_settings();
  // Stores each entry as JSON text (settings form), one transaction; answers get_settings().
  Json update_settings(const Json& updates);

  // --- topics ---------------------------------------------------------------------------
  Json get_all_topics();                  // by priority, then name
  Json get_topic(const std::string& id);  // record or null
  // The records get_topic answers for `ids`, in their order, with one statement; an id of no
  // topic is left out.
  Json get_topics(const std::vector<std::string>& ids);
  // Only id, name, subject, priority and session_duration of every topic, in get_all_topics order.
  Json get_topic_summaries();
  // Only the columns a rebuild reads of every topic (those of get_topic_summaries and the memory
  // columns of get_topic_memory), in get_all_topics order.
  Json get_plan_topics();
  // Only id, name, subject, priority, color and last_review_date of every topic, in get_all_topics
  // order: what the pages need to name, group and paint topics.
  Json get_topic_labels();
  std::string topic_labels_text();  // the same as JSON text in the backup form, without records
  Json get_topic_subjects();        // each topic's subject once, in no particular order
  void add_topic(Json& topic);      // adds null stability/difficulty keys when absent
  void update_topic(const std::string& id, const Json& updates);
  void delete_topic(const std::string& id);  // with all of its sessions
  void restore_topic(const Json& data);      // insert-or-skip for undo and import

  // --- sessions -------------------------------------------------------------------------
  Json get_all_sessions();                                   // by scheduled_date, then scheduled_time
  Json get_session(const std::string& id);                   // record or null
  Json get_sessions_for_date(const std::string& date);       // by scheduled_time, then topic_name
  Json get_sessions_for_topic(const std::string& topic_id);  // by scheduled_date descending
  Json get_today_sessions();
  Json get_sessions_in_range(const std::string& start_date, const std::string& end_date);
  // The same as JSON text in the backup form, written straight from the rows.
  std::string sessions_in_range_text(const std::string& start_date, const std::string& end_date);
  // The sessions of get_sessions_in_range, in its order, with only the columns the calendar's
  // grids draw: id, topic_id, topic_name, subject, scheduled_date, scheduled_time,
  // scheduled_duration, status and reschedule_reason, and topic_color (the colour of the topic
  // of that id, null when there is none); and the same as JSON text.
  Json get_session_chips(const std::string& start_date, const std::string& end_date);
  std::string session_chips_text(const std::string& start_date, const std::string& end_date);
  // What the calendar's month draws of that range, as JSON text {chips, counts, subjects, colors}:
  // `chips` the first `per_day` sessions of each day of session_chips_text (only those whose
  // subject, null read as "", is `subject` when one is given), in its order; `counts` each day's
  // number of those sessions (days with none left out); `subjects` every subject of the range's
  // sessions (null as ""), once each; `colors` the topic_color of each topic_id among them.
  std::string month_chips_text(const std::string& start_date, const std::string& end_date, std::int64_t per_day,
                               const std::optional<std::string>& subject);
  // The sessions of get_sessions_in_range, in its order, with only the columns a calendar file
  // reads of them: id, topic_id, topic_name, subject, scheduled_date, scheduled_time,
  // scheduled_duration, status, rating, notes, reschedule_reason and original_date.
  Json get_calendar_sessions(const std::string& start_date, const std::string& end_date);
  Json get_missed_sessions();  // scheduled and dated before today
  void add_session(const Json& session);
  // A new session held as typed values (the planner's form), stored without building a record.
  void add_session(const NewSession& session);
  // Several new sessions in order, with one prepared insert (all or none of them).
  void add_sessions(const std::vector<NewSession>& sessions);
  void update_session(const std::string& id, const Json& updates);
  void delete_session(const std::string& id);
  void restore_session(const Json& data);
  // Deletes scheduled, automatically placed sessions dated from_date or later (one topic's only,
  // when topic_id is given). Pinned, extra, skip-forward and catch-up sessions stay, and so does a
  // session whose study timer runs or has run. Answers the number of sessions deleted.
  std::int64_t delete_auto_scheduled_sessions(const std::string& from_date,
                                              const std::optional<std::string>& topic_id = std::nullopt);
  // Whether the sessions delete_auto_scheduled_sessions(from_date) would delete are the last
  // rows of the table and, in their order, hold what add_sessions(sessions) would store in their
  // place, value and type, but for the id and the creation time; then deleting them and adding
  // `sessions` would leave the table reading as it does (with other ids and creation times).
  bool auto_scheduled_sessions_are(const std::string& from_date, const std::vector<NewSession>& sessions);

  // The columns the planner reads of every scheduled session and of every other session dated
  // `from_date` or later (finished history before it is left out), in the order of
  // get_all_sessions, without building records: a rebuild reads them on every change.
  std::vector<SessionFacts> get_session_facts(const std::string& from_date);
  // The topic and original day (as text) of every catch-up or skip replacement whose original
  // day is not empty, in no particular order: the misses that are replaced already.
  std::vector<std::pair<std::string, std::string>> get_replaced_misses();
  // The missed sessions dated `from_date` or later and before `before_date`, in the order of
  // get_all_sessions.
  std::vector<MissedSession> get_missed_between(const std::string& from_date, const std::string& before_date);
  // The sessions whose study timer is running (timer_started_at set), in no particular order.
  Json get_running_timers();
  // Marks every scheduled session dated before `date` missed (what get_missed_sessions lists).
  void mark_missed_before(const std::string& date);

  // What the statistics read, without building records where the rows are many.
  // These read the index sessions_status_day alone, never a session's row.
  // The sessions dated `day` counted by status, in no particular order.
  std::vector<StatusCount> get_day_statuses(const std::string& day);
  // Whether a session dated `day` is completed.
  bool has_completed_on(const std::string& day);
  // The days dated before `day` that hold a session neither completed, missed nor skipped.
  std::unordered_set<std::string> get_open_days_before(const std::string& day);
  CompletedTotals get_completed_totals(const std::string& day);
  // Every day of completion (as CompletedTotals cuts it) of a completed session, each once with
  // its number of sessions, in no particular order; a session completed without a date has "".
  std::vector<CompletionDay> get_completion_days();
  // Every completed session's row number, topic, completion time and rating (as stored), in no
  // particular order; the texts are valid while `visit` runs.
  void for_each_completed_review(const std::function<void(std::int64_t row, std::string_view topic_id,
                                                          std::string_view completed_date, const Json& rating)>& visit);
  // The day, status and planned minutes (as stored) of the sessions dated start_date to end_date,
  // both included, in no particular order.
  std::vector<SessionLoad> get_session_loads(const std::string& start_date, const std::string& end_date);
  // The topic and day of every scheduled session dated from_date or later, in no particular order.
  std::vector<PlannedReview> get_planned_reviews(const std::string& from_date);
  // Only subject and the memory columns (ease_factor, interval, repetitions, stability,
  // difficulty) of every topic, in no particular order: what the memory levels are told from.
  Json get_topic_levels();
  // Only id, subject and the memory columns (ease_factor, interval, repetitions, stability,
  // difficulty, last_review_date) of every topic, as records in get_all_topics order.
  Json get_topic_memory();

  // --- exams (topic_ids travel as a list) -----------------------------------------------
  Json get_all_exams();
  void add_exam(const Json& exam);
  void update_exam(const std::string& id, const Json& updates);
  void delete_exam(const std::string& id);

  // --- flashcards -----------------------------------------------------------------------
  Json get_all_flashcards();
  // Only id, question and the columns that say when a card is due and whether it is new
  // (next_review_date, first_review_date, last_review_date, created_at), in get_all_flashcards order.
  Json get_flashcard_due_fields();
  Json get_flashcard(const std::string& id);  // record or null
  // The cards that pass `filter`, `limit` of them from `offset` on, in get_all_flashcards order
  // (with ties in the order of the table's rows). A card is due as get_due_flashcards decides:
  // an answered card dated up to the day, or one of the never-answered ones the day's limit
  // admits (oldest first).
  CardPage get_flashcard_page(const CardFilter& filter, std::int64_t offset, std::int64_t limit);
  // The pages of both lists that pass `filter` (its `due` ignored): each what
  // get_flashcard_page answers for it with `due` true and false; a search reads the cards once.
  CardLists get_flashcard_lists(const CardFilter& filter, const CardRange& due, const CardRange& later);
  // The ids of the due cards that pass `filter` (its `due` ignored), in the same order.
  std::vector<std::string> get_due_flashcard_ids(const CardFilter& filter);
  // The counts of the day (filter.day and filter.new_limit; the rest ignored).
  CardDueCounts get_flashcard_due_counts(const CardFilter& filter);
  // The cards' subjects, each once, without "" and null, in no particular order.
  std::vector<std::string> get_flashcard_subjects();
  // The earliest next_review_date that is not null or "", or null.
  Json get_first_flashcard_review_date();
  Json get_reverse_flashcards(const std::string& id);  // the cards made as its other direction
  void add_flashcard(const Json& card);
  void update_flashcard(const std::string& id, const Json& updates);
  void delete_flashcard(const std::string& id);

  // --- special dates and study restrictions ---------------------------------------------
  Json get_all_special_dates();
  // Without the entries of busy calendars: what an export carries.
  Json get_own_special_dates();
  void add_special_date(const Json& sd);
  void update_special_date(const std::string& id, const Json& updates);
  void delete_special_date(const std::string& id);

  Json get_all_study_restrictions();
  void add_study_restriction(const Json& restriction);
  // Restrictions are not edited by the pages; this marks the entries of a series.
  void update_study_restriction(const std::string& id, const Json& updates);
  void delete_study_restriction(const std::string& id);

  // --- fitness --------------------------------------------------------------------------
  Json get_all_fitness_sports();
  Json get_fitness_sport(const std::string& id);
  void add_fitness_sport(const Json& sport);
  void update_fitness_sport(const std::string& id, const Json& updates);
  void delete_fitness_sport(const std::string& id);  // with its workouts and exercises

  Json get_all_fitness_workouts();
  Json get_workouts_for_sport(const std::string& sport_id);
  void add_fitness_workout(const Json& workout);
  void update_fitness_workout(const std::string& id, const Json& updates);
  void delete_fitness_workout(const std::string& id);  // with its exercises

  Json get_all_fitness_exercises();
  // A workout's exercises when workout_id is given and not empty, else the sport's general list.
  Json get_exercises_for_sport(const std::string& sport_id,
                               const std::optional<std::string>& workout_id = std::nullopt);
  void add_fitness_exercise(const Json& exercise);
  void update_fitness_exercise(const std::string& id, const Json& updates);
  void delete_fitness_exercise(const std::string& id);

  // Appends to `out` the list get_all_<table> answers as JSON text in the backup form, written
  // straight from the rows without building records (the export of a large plan). Any table of
  // user data but exams, whose topic_ids are decoded as they are read; special_dates without busy
  // calendars' entries.
  void append_records_text(const std::string& table, std::string& out);
  // The list get_all_topics answers as JSON text in the backup form, written straight from the
  // rows, each record changed: `changes` is handed the topic's values of `columns` (a record of
  // just those) and answers a map; a member named as a column stands for that column's value
  // where it is, the others follow the columns in the map's order.
  std::string topics_text(const std::vector<std::string>& columns, const std::function<Json(const Json&)>& changes);

  // Deletes every row of every table but settings, in one transaction; the entries of busy
  // calendars stay with their subscriptions, which are no data of the student's.
  void clear_all_data();
  // The number of rows of one of the tables clear_all_data empties, those it keeps not counted
  // (any other name fails).
  long long count_rows(const std::string& table);

 private:
  friend detail::ThreadConnection& detail::this_thread(Store& store);
  std::filesystem::path file_, folder_;
  std::shared_ptr<detail::StoreState> state_;
};

class WriteTransaction {
 public:
  // REQUIRES: used on one thread; destroyed on the thread that made it; `store` outlives it.
  explicit WriteTransaction(Store& store);
  ~WriteTransaction();  // rolls back unless committed
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  void commit();

 private:
  Store& store_;
  bool done_ = false;
};

class ReadTransaction {
 public:
  // REQUIRES: used on one thread for reads only; destroyed on the thread that made it; `store`
  // outlives it.
  explicit ReadTransaction(Store& store);
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  Store& store_;
};

}  // namespace quillet::database
