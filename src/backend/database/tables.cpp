// The record operations of every table.
#include <algorithm>
#include <map>
#include <set>

#include "backend/database/database.h"
#include "backend/database/records.h"
#include "backend/database/session_rules.h"
#include "backend/database/store.h"
#include "backend/database/user_tables.h"
#include "common/dates.h"
#include "common/errors.h"
#include "common/json_text.h"

namespace quillet::database {
namespace {

using detail::read;
using detail::select_rows;
using detail::write;
using Cols = std::vector<std::string>;

// The whole answer is gathered inside one read, so its rows belong to one state of the file. A
// thread that holds a WriteTransaction on the store reads within it and sees its own uncommitted
// changes.
Json all_rows(Store& store, const std::string& query, const std::vector<Json>& params = {}) {
  return read(store, [&](sql::Connection& c) { return select_rows(c, query, params); });
}

// What all_rows answers, as JSON text in the backup form, written straight from the rows
// without building records.
// Appends the rows of `query` to `out` as a JSON list in the backup form.
void append_rows_text(Store& store, const char* query, std::string& out, const std::vector<Json>& params = {}) {
  // The brackets are written outside the transaction, so a query without rows still gives "[]".
  // Text already in `out` stays in front, which lets a caller build a larger document piece by
  // piece.
  out.push_back('[');
  detail::in_transaction(store, detail::Access::read, [&](sql::Connection& c) {
    sql::Statement st(c, query);
    st.bind_all(params);
    // `first` turns false only after a row has been written, so the separator stands between rows
    // and never before the first or after the last.
    for (bool first = true; st.step(); first = false) {
      if (!first) out += ", ";
      st.append_row_text(out, JsonForm::backup);
    }
  });
  out.push_back(']');
}

std::string all_rows_text(Store& store, const char* query, const std::vector<Json>& params = {}) {
  std::string out;
  append_rows_text(store, query, out, params);
  return out;
}

using detail::Table;

void insert(Store& store, Table table, const Json& record) {
  write(store, [&](sql::Connection& c) { detail::insert_record(c, table, record); });
}

void update(Store& store, const std::string& table, const std::string& id, const Json& updates) {
  // An update that names no column ends here, before a write transaction is opened, so it doesn't
  // wait for the store's writer turn. A value that isn't an object goes on to update_by_id.
  if (updates.is_object() && updates.empty()) return;
  write(store, [&](sql::Connection& c) { detail::update_by_id(c, table, id, updates); });
}

// For rows deleted on their own. Topics, sports and workouts don't come through here, since their
// deletes also remove dependent rows in the same write.
void remove(Store& store, const std::string& table, const std::string& id) {
  write(store, [&](sql::Connection& c) { detail::delete_by_id(c, table, id); });
}

// An exam's topic_ids as stored: a list becomes JSON text (settings form).
Json with_encoded_topic_ids(const Json& exam) {
  // The caller's record is const, so the change is made on a copy. `find` is used because indexing
  // would add the key: a partial update that doesn't mention topic_ids must not gain one. Text
  // that is already encoded passes through as it is.
  Json copy = exam;
  if (copy.is_object()) {
    auto it = copy.find("topic_ids");
    if (it != copy.end() && it->is_array()) *it = to_json_text(*it);
  }
  return copy;
}

// The reads of whole tables, shared by the record lists and their text.
constexpr const char* ALL_TOPICS = "SELECT * FROM topics ORDER BY priority ASC, name ASC";
// SQLite sorts null before any text, so a day's sessions without a time come first. The merge in
// get_session_facts has to keep to this same order.
constexpr const char* ALL_SESSIONS = "SELECT * FROM sessions ORDER BY scheduled_date ASC, scheduled_time ASC";
constexpr const char* ALL_EXAMS = "SELECT * FROM exams ORDER BY exam_date ASC";
// The two directions differ on purpose of the result: cards due soonest lead, and among cards due
// on the same day the newest leads.
constexpr const char* ALL_FLASHCARDS = "SELECT * FROM flashcards ORDER BY next_review_date ASC, created_at DESC";
constexpr const char* ALL_SPECIAL_DATES = "SELECT * FROM special_dates ORDER BY start_date ASC";
// The student's own entries: those of a busy calendar come from its subscription, which stays
// on this computer, and are read again at its refresh.
constexpr const char* OWN_SPECIAL_DATES =
    "SELECT * FROM special_dates WHERE busy_calendar_id IS NULL ORDER BY start_date ASC";
constexpr const char* ALL_RESTRICTIONS = "SELECT * FROM study_restrictions ORDER BY start_date ASC";
constexpr const char* ALL_SPORTS = "SELECT * FROM fitness_sports ORDER BY name ASC";
constexpr const char* ALL_WORKOUTS = "SELECT * FROM fitness_workouts ORDER BY scheduled_date ASC, created_at ASC";
// Exercises that share an order_index fall back to their order of creation.
constexpr const char* ALL_EXERCISES = "SELECT * FROM fitness_exercises ORDER BY order_index ASC, created_at ASC";

}  // namespace

namespace detail {

// The objects are static, so the returned reference outlives the call. Topics and sessions have
// defaults of their own; the other tables get an empty object.
const Json& restore_defaults(Table table) {
  static const Json topics = {{"priority", 3},      {"description", ""}, {"color", "#1D4ED8"},
                              {"ease_factor", 2.5}, {"interval", 1},     {"repetitions", 0}};
  static const Json sessions = {
      {"scheduled_duration", 25}, {"notes", ""}, {"status", "scheduled"}, {"is_rescheduled", 0}};
  static const Json none = Json::object();
  return table == Table::topics ? topics : table == Table::sessions ? sessions : none;
}

}  // namespace detail

// --- topics ---------------------------------------------------------------------------

Json Store::get_all_topics() { return all_rows(*this, ALL_TOPICS); }

// Same order as ALL_TOPICS, but without the columns a short list doesn't need, such as the
// description.
Json Store::get_topic_summaries() {
  return all_rows(*this,
                  "SELECT id, name, subject, priority, session_duration FROM topics ORDER BY priority ASC, name ASC");
}

// The summary columns plus the review state (ease factor, interval, repetitions, stability,
// difficulty, last review), again in the order of ALL_TOPICS.
Json Store::get_plan_topics() {
  return all_rows(*this,
                  "SELECT id, name, subject, priority, session_duration, ease_factor, interval, repetitions, "
                  "stability, difficulty, last_review_date FROM topics ORDER BY priority ASC, name ASC");
}

// One query serves both the records and the text form, so the two can't drift apart in columns or
// order.
constexpr const char* TOPIC_LABELS =
    "SELECT id, name, subject, priority, color, last_review_date FROM topics ORDER BY priority ASC, name ASC";

Json Store::get_topic_labels() { return all_rows(*this, TOPIC_LABELS); }

// Gives a flat list of values, not records. DISTINCT treats nulls as equal, so topics without a
// subject add at most one null. Without an ORDER BY the order is not something to rely on.
Json Store::get_topic_subjects() {
  return read(*this, [](sql::Connection& c) {
    // Starting from an array makes the answer [] when there are no topics, where a default Json
    // would be null.
    Json out = Json::array();
    sql::Statement st(c, "SELECT DISTINCT subject FROM topics");
    while (st.step()) out.push_back(st.value(0));
    return out;
  });
}

std::string Store::topic_labels_text() { return all_rows_text(*this, TOPIC_LABELS); }

Json Store::get_topic(const std::string& id) {
  return read(*this,
              [&](sql::Connection& c) { return detail::select_one(c, "SELECT * FROM topics WHERE id = ?", {id}); });
}

// The answer follows the order of `ids`, not of the table. An id without a topic adds nothing, so
// positions need not line up with `ids`, and an id given twice adds its topic twice.
Json Store::get_topics(const std::vector<std::string>& ids) {
  return read(*this, [&](sql::Connection& c) {
    sql::Statement st(c, "SELECT * FROM topics WHERE id = ?");
    Json out = Json::array();
    for (const std::string& id : ids) {
      st.bind_text(1, id);
      if (st.step()) out.push_back(st.row());
      // SQLite refuses to bind a statement that has been stepped and not reset, so this must run
      // for found and missing ids alike before the next turn.
      st.reset();
    }
    return out;
  });
}

// Works on the caller's own record, which keeps the keys added here after the call.
void Store::add_topic(Json& topic) {
  // Checked before the keys are added, because indexing a null Json by name would quietly turn it
  // into an object.
  if (!topic.is_object()) fail("InvalidValue", "a topics record must be a map");
  // Both columns are in the topics insert list, which a new record must carry. A missing one is
  // filled with null, and a value the caller gave is left alone.
  if (!topic.contains("stability")) topic["stability"] = nullptr;
  if (!topic.contains("difficulty")) topic["difficulty"] = nullptr;
  insert(*this, Table::topics, topic);
}

void Store::update_topic(const std::string& id, const Json& updates) { update(*this, "topics", id, updates); }

// Removes the topic's sessions of every status, finished ones included. Both deletes share one
// write, so no reader sees the topic gone with its sessions still there.
void Store::delete_topic(const std::string& id) {
  write(*this, [&](sql::Connection& c) {
    detail::run(c, "DELETE FROM sessions WHERE topic_id = ?", {id});
    detail::delete_by_id(c, "topics", id);
  });
}

void Store::restore_topic(const Json& data) {
  write(*this, [&](sql::Connection& c) {
    detail::restore_row(c, Table::topics, detail::restore_defaults(Table::topics), data);
  });
}

// --- sessions -------------------------------------------------------------------------

Json Store::get_all_sessions() { return all_rows(*this, ALL_SESSIONS); }

namespace {

// 1 for a session whose study timer runs or has run, else 0.
constexpr const char* TIMED = "(timer_started_at IS NOT NULL OR timer_seconds IS NOT NULL)";

// One ordered part of the planner's session facts; `query` binds `from` when given.
void read_facts(sql::Connection& c, const std::string& query, const std::optional<std::string>& from,
                std::vector<SessionFacts>& out) {
  // The column numbers below follow the select list in get_session_facts, from id at 0 to the
  // timer expression at 9; the two must change together. Rows are appended, so both parts can
  // gather in one list.
  sql::Statement st(c, query);
  if (from) st.bind(1, *from);
  while (st.step()) {
    SessionFacts f;
    f.id = st.text(0);
    f.topic_id = st.text(1);
    f.subject = st.text(2);
    f.status = st.text(3);
    f.scheduled_date = st.text(4);
    f.original_date = st.text(5);
    // A null reason stays unset instead of becoming "", and so does a null time below. The merge
    // depends on this, because an unset time sorts before every set one.
    if (!st.is_null(6)) f.reschedule_reason = st.text(6);
    f.scheduled_duration = st.value(7);
    if (!st.is_null(8)) f.scheduled_time = st.text(8);
    // The expression joins two IS NOT NULL tests, so it is 0 or 1 and never null.
    f.timed = st.value(9) == 1;
    out.push_back(std::move(f));
  }
}

}  // namespace

std::vector<SessionFacts> Store::get_session_facts(const std::string& from_date) {
  // Each part comes through its own partial index, so the finished history before from_date
  // is never read; the two ordered parts are then merged by date and time.
  const std::string columns =
      "SELECT id, topic_id, subject, status, scheduled_date, original_date, reschedule_reason, "
      "scheduled_duration, scheduled_time, " +
      std::string(TIMED) + " FROM sessions ";
  std::vector<SessionFacts> out;
  std::size_t planned = 0;
  // Both parts are read in one transaction. In two, a session finished between them could turn up
  // in both parts or in neither.
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    // INDEXED BY makes SQLite refuse the statement when the named index is missing or can't serve
    // it, so the WHERE clause has to keep matching the index's own condition.
    read_facts(c,
               columns +
                   "INDEXED BY sessions_planned WHERE status = 'scheduled' "
                   "ORDER BY scheduled_date ASC, scheduled_time ASC",
               std::nullopt, out);
    // Marks where the planned part ends. With 3 planned and 2 finished sessions, the merge below
    // joins positions 0 to 2 with positions 3 and 4.
    planned = out.size();
    // A null status satisfies neither this condition nor the one above, so a session without a
    // status appears in neither part.
    read_facts(c,
               columns +
                   "INDEXED BY sessions_finished WHERE status <> 'scheduled' AND scheduled_date >= ? "
                   "ORDER BY scheduled_date ASC, scheduled_time ASC",
               from_date, out);
  });
  // Merged where they stand (the planned part first among equals): the finished part from the
  // day on is short, and a merge into a third list would hold every fact twice.
  std::inplace_merge(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(planned), out.end(),
                     [](const SessionFacts& a, const SessionFacts& b) {
                       if (a.scheduled_date != b.scheduled_date) return a.scheduled_date < b.scheduled_date;
                       return a.scheduled_time < b.scheduled_time;  // no time first, as SQL orders null
                     });
  return out;
}

// Yields a topic and original day for each session whose reason is "missed" or "skipped". A null
// or empty original date is left out, since comparing null with '' is not true either. Pairs may
// repeat, and their order is not fixed.
std::vector<std::pair<std::string, std::string>> Store::get_replaced_misses() {
  std::vector<std::pair<std::string, std::string>> out;
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    // Compared as the planner's facts read them: each value as text, null as "".
    sql::Statement st(c,
                      "SELECT topic_id, original_date FROM sessions WHERE CAST(reschedule_reason AS TEXT) IN "
                      "('missed', 'skipped') AND CAST(original_date AS TEXT) <> ''");
    while (st.step()) out.emplace_back(st.text(0), st.text(1));
  });
  return out;
}

// The range is half open: from_date belongs to it and before_date does not. Asked from Monday to
// Wednesday, it answers with the missed sessions of Monday and Tuesday.
std::vector<MissedSession> Store::get_missed_between(const std::string& from_date, const std::string& before_date) {
  std::vector<MissedSession> out;
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    // The order clause of get_all_sessions over the same full scan: of the rows it lists, these
    // in the same order.
    sql::Statement st(c,
                      "SELECT * FROM sessions WHERE CAST(status AS TEXT) = 'missed' AND CAST(scheduled_date AS TEXT) "
                      ">= ? AND CAST(scheduled_date AS TEXT) < ? ORDER BY scheduled_date ASC, scheduled_time ASC");
    st.bind_text(1, from_date);
    st.bind_text(2, before_date);
    // `SELECT *` returns the columns in the table's order, so a name's position in this list is
    // its index in the row. The two positions are looked up once, before the rows are read.
    const std::vector<std::string>& columns = c.columns_of("sessions");
    const auto column = [&](const char* name) {
      return static_cast<int>(std::find(columns.begin(), columns.end(), name) - columns.begin());
    };
    const int topic_id = column("topic_id"), scheduled_date = column("scheduled_date");
    while (st.step()) out.push_back(MissedSession{st.text(topic_id), st.text(scheduled_date), st.row()});
  });
  return out;
}

// Looks at timer_started_at alone. A session that has only timer_seconds counts as timed for the
// planner but is not listed here.
Json Store::get_running_timers() {
  return all_rows(*this, "SELECT * FROM sessions WHERE timer_started_at IS NOT NULL");
}

// The comparison is strict, so sessions on `date` itself stay scheduled, as do those without a
// date. Other statuses are untouched, which makes a second call with the same date harmless.
void Store::mark_missed_before(const std::string& date) {
  write(*this, [&](sql::Connection& c) {
    sql::Statement st(c, "UPDATE sessions SET status = 'missed' WHERE status = 'scheduled' AND scheduled_date < ?");
    st.bind_text(1, date);
    st.run();
  });
}

Json Store::get_session(const std::string& id) {
  return read(*this,
              [&](sql::Connection& c) { return detail::select_one(c, "SELECT * FROM sessions WHERE id = ?", {id}); });
}

// The single parameter fills the placeholder inside the rowid subquery; the outer query has none
// of its own.
Json Store::get_sessions_for_date(const std::string& date) {
  // The day's rows are found in the status-day index (which holds every session, also those
  // without a status) and read in the table's order, as a scan of the table would meet them,
  // so that tied rows keep that order.
  return all_rows(*this,
                  "SELECT * FROM sessions WHERE rowid IN (" + detail::sessions_of_day_rowids() +
                      ") ORDER BY scheduled_time ASC, topic_name ASC",
                  {date});
}

// Latest day first, the reverse of the order used for the full list.
Json Store::get_sessions_for_topic(const std::string& topic_id) {
  return all_rows(*this, "SELECT * FROM sessions WHERE topic_id = ? ORDER BY scheduled_date DESC", {topic_id});
}

// The day is taken anew at each call, so the answer moves on after midnight.
Json Store::get_today_sessions() { return get_sessions_for_date(today_string()); }

// Both ends belong to the range: the same day given twice selects that one day. A session without
// a date fails both comparisons and is never included.
constexpr const char* SESSIONS_IN_RANGE =
    "SELECT * FROM sessions WHERE scheduled_date >= ? AND scheduled_date <= ? "
    "ORDER BY scheduled_date ASC, scheduled_time ASC";

Json Store::get_sessions_in_range(const std::string& start_date, const std::string& end_date) {
  return all_rows(*this, SESSIONS_IN_RANGE, {start_date, end_date});
}

std::string Store::sessions_in_range_text(const std::string& start_date, const std::string& end_date) {
  return all_rows_text(*this, SESSIONS_IN_RANGE, {start_date, end_date});
}

// The same scan and sort as SESSIONS_IN_RANGE (tied rows keep the table's order in both), for
// the columns the calendar's grids draw and the colour of each session's topic.
constexpr const char* SESSION_CHIPS =
    "SELECT s.id AS id, s.topic_id AS topic_id, s.topic_name AS topic_name, s.subject AS subject, "
    "s.scheduled_date AS scheduled_date, s.scheduled_time AS scheduled_time, "
    "s.scheduled_duration AS scheduled_duration, s.status AS status, s.reschedule_reason AS reschedule_reason, "
    "t.color AS topic_color FROM sessions AS s LEFT JOIN topics AS t ON t.id = s.topic_id "
    "WHERE s.scheduled_date >= ? AND s.scheduled_date <= ? ORDER BY s.scheduled_date ASC, s.scheduled_time ASC";

// The left join keeps a session whose topic no longer exists or was never set; its topic_color is
// then null.
Json Store::get_session_chips(const std::string& start_date, const std::string& end_date) {
  return all_rows(*this, SESSION_CHIPS, {start_date, end_date});
}

std::string Store::session_chips_text(const std::string& start_date, const std::string& end_date) {
  return all_rows_text(*this, SESSION_CHIPS, {start_date, end_date});
}

// One pass over the rows of SESSION_CHIPS (in order of day): a day's rows beyond `per_day` are
// counted, not written; a subject or a topic already met is looked up without a copy.
std::string Store::month_chips_text(const std::string& start_date, const std::string& end_date, std::int64_t per_day,
                                    const std::optional<std::string>& subject) {
  // Both texts start with their opening sign alone, so a size above 1 means an entry is already
  // there and a comma is due. The closing signs are added at the end, when the parts are joined.
  std::string chips = "[";
  std::string counts = "{";
  std::set<std::string, std::less<>> subjects;
  std::map<std::string, std::string, std::less<>> colors;  // topic_id: its colour as JSON text
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    sql::Statement st(c, SESSION_CHIPS);
    st.bind_all({start_date, end_date});
    // Positions in the select list of SESSION_CHIPS, which have to move with it.
    constexpr int TOPIC_ID = 1, SUBJECT = 3, DAY = 4, TOPIC_COLOR = 9;
    std::string day;
    std::int64_t count = 0;
    // Writes the total of the day that has just ended. A count of 0 means no day has been started:
    // before the first counted row, or at the end when no row was counted.
    const auto end_day = [&] {
      if (count == 0) return;
      if (counts.size() > 1) counts += ", ";
      append_json_string(counts, day, JsonForm::backup);
      counts += ": " + std::to_string(count);
    };
    while (st.step()) {
      const std::string_view session_subject = st.text_view(SUBJECT);  // "" for null
      // Collected before the filter below, so the list names every subject in the range even when
      // one is chosen. Chips, counts and colours cover the chosen subject only. The view lasts
      // until the next step, so the set stores a copy.
      if (subjects.find(session_subject) == subjects.end()) subjects.emplace(session_subject);
      if (subject && session_subject != *subject) continue;
      // A session without a topic id gets a chip but no entry among the colours.
      if (!st.is_null(TOPIC_ID)) {
        const std::string_view topic = st.text_view(TOPIC_ID);
        if (colors.find(topic) == colors.end()) {
          std::string color;
          // Kept as finished JSON text, so a topic without a colour carries a plain null that can
          // be written out as it is.
          append_json_text(color, st.value(TOPIC_COLOR), JsonForm::backup);
          colors.emplace(topic, std::move(color));
        }
      }
      // Rows arrive in order of day, so a new day means the one before is complete. Its total must
      // be written before `day` and `count` are overwritten.
      if (st.text_view(DAY) != day) {
        end_day();
        day = st.text_view(DAY);
        count = 0;
      }
      // Counts first and compares after, so the day's total includes the rows that are not
      // written. With per_day 3 and five sessions, three chips are written and the count is 5;
      // with per_day 0 there are counts and no chips.
      if (++count > per_day) continue;
      if (chips.size() > 1) chips += ", ";
      st.append_row_text(chips, JsonForm::backup);
    }
    // No further row arrives to close the last day, so it is closed here.
    end_day();
  });
  std::string out = "{\"chips\": " + chips + "], \"counts\": " + counts + "}, \"subjects\": ";
  append_json_text(out, Json(std::vector<std::string>(subjects.begin(), subjects.end())), JsonForm::backup);
  out += ", \"colors\": {";
  for (const auto& [topic, color] : colors) {
    // Each entry ends with the text of a colour value, so the last character is the opening brace
    // only while no entry has been written.
    if (out.back() != '{') out += ", ";
    append_json_string(out, topic, JsonForm::backup);
    out += ": " + color;
  }
  out += "}}";
  return out;
}

// The same query as get_sessions_in_range but for the columns: the same scan and sort, so the
// same order where sessions share a day and a time.
Json Store::get_calendar_sessions(const std::string& start_date, const std::string& end_date) {
  return all_rows(*this,
                  "SELECT id, topic_id, topic_name, subject, scheduled_date, scheduled_time, scheduled_duration, "
                  "status, rating, notes, reschedule_reason, original_date FROM sessions "
                  "WHERE scheduled_date >= ? AND scheduled_date <= ? ORDER BY scheduled_date ASC, scheduled_time ASC",
                  {start_date, end_date});
}

// These are past sessions whose status is still "scheduled", that is, ones not yet marked. Once
// mark_missed_before has run for today they no longer match, and get_missed_between finds them by
// their new status.
Json Store::get_missed_sessions() {
  return all_rows(*this, "SELECT * FROM sessions WHERE status = 'scheduled' AND scheduled_date < ?", {today_string()});
}

void Store::add_session(const Json& session) { insert(*this, Table::sessions, session); }

namespace {
// Binds a new session in the order of the table's insert columns and runs the insert. The
// texts are bound where they are: `s` outlives the statement's use in both callers.
void insert_new_session(sql::Statement& st, const NewSession& s) {
  // An absent text is bound as null instead of being skipped: SQLite keeps bindings when a
  // statement is reset, so a skipped parameter would repeat the previous session's value.
  const auto bind_optional = [&](int index, const std::optional<std::string>& text) {
    if (text)
      st.bind_kept_text(index, *text);
    else
      st.bind_null(index);
  };
  // The numbers follow the sessions row of INSERT_COLUMNS, from id at 1 to created_at at 12. A
  // column added or moved there has to be bound to match here.
  st.bind_kept_text(1, s.id);
  st.bind_kept_text(2, s.topic_id);
  st.bind_kept_text(3, s.topic_name);
  st.bind_kept_text(4, s.subject);
  st.bind_kept_text(5, s.scheduled_date);
  bind_optional(6, s.scheduled_time);
  st.bind_int(7, s.scheduled_duration);
  st.bind_kept_text(8, s.status);
  // Stored as an integer, which auto_scheduled_sessions_are expects when it compares column types.
  st.bind_int(9, s.is_rescheduled ? 1 : 0);
  st.bind_kept_text(10, s.original_date);
  bind_optional(11, s.reschedule_reason);
  st.bind_kept_text(12, s.created_at);
  st.run();
}
}  // namespace

void Store::add_session(const NewSession& s) {
  write(*this, [&](sql::Connection& c) {
    sql::Statement st = detail::insert_statement(c, Table::sessions);
    insert_new_session(st, s);
  });
}
void Store::add_sessions(const std::vector<NewSession>& sessions) {
  // Nothing to add means no write transaction and no wait for the writer turn.
  if (sessions.empty()) return;
  // One transaction and one statement serve the whole list, so other connections see all of the
  // new sessions at once instead of a growing part.
  write(*this, [&](sql::Connection& c) {
    sql::Statement st = detail::insert_statement(c, Table::sessions);
    for (const NewSession& s : sessions) {
      insert_new_session(st, s);  // binds all twelve parameters
      st.rewind();
    }
  });
}
void Store::update_session(const std::string& id, const Json& updates) { update(*this, "sessions", id, updates); }
void Store::delete_session(const std::string& id) { remove(*this, "sessions", id); }

void Store::restore_session(const Json& data) {
  write(*this, [&](sql::Connection& c) {
    detail::restore_row(c, Table::sessions, detail::restore_defaults(Table::sessions), data);
  });
}

namespace {
// The sessions a rebuild replaces: scheduled, automatic, never timed, dated `?` or later.
std::string auto_scheduled_condition() {
  // Used by both the delete and the comparison below, so the comparison judges exactly the rows
  // the delete would remove. Both callers bind from_date as the first parameter.
  return "status = '" + std::string(STATUS_SCHEDULED) + "' AND scheduled_date >= ? AND " + sql_not_committed() +
         " AND NOT " + std::string(TIMED);
}
}  // namespace

std::int64_t Store::delete_auto_scheduled_sessions(const std::string& from_date,
                                                   const std::optional<std::string>& topic_id) {
  std::string query = "DELETE FROM sessions WHERE " + auto_scheduled_condition();
  std::vector<Json> params = {from_date};
  if (topic_id) {
    // Its placeholder comes after the one in the condition, so the topic id must be the second
    // parameter.
    query += " AND topic_id = ?";
    params.emplace_back(*topic_id);
  }
  std::int64_t removed = 0;
  write(*this, [&](sql::Connection& c) {
    detail::run(c, query, params);
    // SQLite reports the rows of the latest INSERT, UPDATE or DELETE on the connection, so this
    // has to be read straight after the delete and before another write.
    removed = sqlite3_changes64(c.handle());
  });
  return removed;
}

// Tells whether replacing the automatic sessions with `sessions` would change nothing that
// matters. The stored rows must agree in number, order, values, types and defaults, and must be
// the last rows of the table, where fresh inserts would stand. The id and created_at are not
// compared. Each early return leaves the answer false.
bool Store::auto_scheduled_sessions_are(const std::string& from_date, const std::vector<NewSession>& sessions) {
  bool same = false;
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    // Every column an insert leaves out must hold its default, of the default's type.
    const std::vector<std::string>& written = detail::insert_columns(Table::sessions);
    // Starting with a true term lets each condition be added with a leading AND, and leaves a
    // valid expression when no column was left out of the insert.
    std::string defaults = "1";
    sql::Statement info(c, "SELECT name, dflt_value FROM pragma_table_info('sessions')");
    while (info.step()) {
      const std::string name = info.text(0);
      if (std::find(written.begin(), written.end(), name) != written.end()) continue;
      const std::string column = "\"" + name + "\"";
      // IS gives a plain yes or no where = would give null. The type is compared too, because
      // SQLite finds 0 and 0.0 equal: for a column x with default 0, a stored 0.0 passes `"x" IS
      // (0)` but fails on real against integer.
      defaults += info.is_null(1) ? " AND " + column + " IS NULL"
                                  : " AND " + column + " IS (" + info.text(1) + ") AND typeof(" + column +
                                        ") = typeof(" + info.text(1) + ")";
    }
    sql::Statement st(c,
                      "SELECT rowid, topic_id, topic_name, subject, scheduled_date, scheduled_time, "
                      "scheduled_duration, status, is_rescheduled, original_date, reschedule_reason, "
                      "typeof(topic_id) || typeof(topic_name) || typeof(subject) || typeof(scheduled_date) || "
                      "typeof(scheduled_time) || typeof(scheduled_duration) || typeof(status) || "
                      "typeof(is_rescheduled) || typeof(original_date) || typeof(reschedule_reason), " +
                          defaults + " FROM sessions WHERE " + auto_scheduled_condition() + " ORDER BY rowid");
    st.bind_text(1, from_date);
    std::size_t i = 0;
    std::int64_t first_rowid = 0;
    for (; st.step(); ++i) {
      // The table holds more such rows than the plan has sessions. This also keeps the index below
      // within the list.
      if (i == sessions.size()) return;
      const NewSession& n = sessions[i];
      // Spells out the ten types in the order the query joins them. A session with a time and no
      // reason expects four texts, then text, integer, text, integer, text and null.
      const std::string types = std::string("texttexttexttext") + (n.scheduled_time ? "text" : "null") +
                                "integertextinteger" + "text" + (n.reschedule_reason ? "text" : "null");
      // Types are settled before values because text() reads null as "", which would make a null
      // and an empty text look alike. It is also why the time and reason are compared below only
      // when the session has them.
      if (st.text(11) != types || st.value(12) != 1) return;
      if (st.text(1) != n.topic_id || st.text(2) != n.topic_name || st.text(3) != n.subject ||
          st.text(4) != n.scheduled_date || (n.scheduled_time && st.text(5) != *n.scheduled_time) ||
          st.value(6) != n.scheduled_duration || st.text(7) != n.status || st.value(8) != (n.is_rescheduled ? 1 : 0) ||
          st.text(9) != n.original_date || (n.reschedule_reason && st.text(10) != *n.reschedule_reason))
        return;
      // Rows come in rowid order, so the first one has the lowest rowid of the set.
      if (i == 0) first_rowid = st.value(0).get<std::int64_t>();
    }
    if (i != sessions.size()) return;
    // Nothing stored and nothing planned is a match, and there is no first row to look behind.
    if (i == 0) {
      same = true;
      return;
    }
    // They are the last rows: none other stands at or after the first of them.
    sql::Statement after(c, "SELECT count(*) FROM sessions WHERE rowid >= ?");
    after.bind_int(1, first_rowid);
    // All matched rows lie at or after the first, so an equal count leaves no room for another. If
    // rows 7, 8 and 9 matched, a count of 3 means the same; an unrelated row 10 makes it 4 and the
    // answer false.
    same = after.step() && after.value(0) == static_cast<std::int64_t>(sessions.size());
  });
  return same;
}

// --- exams ----------------------------------------------------------------------------

Json Store::get_all_exams() {
  // Undoes the encoding of with_encoded_topic_ids, so callers get topic_ids as a list again.
  Json exams = all_rows(*this, ALL_EXAMS);
  for (auto& exam : exams) {
    // Taken by reference, so the assignments below change the exam in the answer.
    Json& ids = exam["topic_ids"];
    // Null and empty text both stand for an exam without topics and become an empty list.
    if (ids.is_null() || (ids.is_string() && ids.get<std::string>().empty())) {
      ids = Json::array();
    } else if (ids.is_string()) {
      auto decoded = try_parse_json(ids.get<std::string>());
      // One exam with unreadable text fails the whole call; the message carries its id so that the
      // row can be found.
      if (!decoded) fail("InvalidJSON", "exam " + exam["id"].dump() + " has topic_ids that are not JSON");
      ids = *decoded;
    }
  }
  return exams;
}

void Store::add_exam(const Json& exam) { insert(*this, Table::exams, with_encoded_topic_ids(exam)); }
// Updates take the same encoding as new exams, so a changed list of topics is stored in the form
// get_all_exams reads back.
void Store::update_exam(const std::string& id, const Json& updates) {
  update(*this, "exams", id, with_encoded_topic_ids(updates));
}
void Store::delete_exam(const std::string& id) { remove(*this, "exams", id); }

// --- flashcards -----------------------------------------------------------------------

Json Store::get_all_flashcards() { return all_rows(*this, ALL_FLASHCARDS); }
// The order of ALL_FLASHCARDS without the answers and scheduling numbers, for callers that need
// just the question and the dates.
Json Store::get_flashcard_due_fields() {
  return all_rows(*this,
                  "SELECT id, question, next_review_date, first_review_date, last_review_date, created_at "
                  "FROM flashcards ORDER BY next_review_date ASC, created_at DESC");
}
Json Store::get_flashcard(const std::string& id) {
  return read(*this,
              [&](sql::Connection& c) { return detail::select_one(c, "SELECT * FROM flashcards WHERE id = ?", {id}); });
}
// Finds the cards whose reverse_of names this one, oldest first. The answer is a list because the
// column may hold the same id in several rows.
Json Store::get_reverse_flashcards(const std::string& id) {
  return all_rows(*this, "SELECT * FROM flashcards WHERE reverse_of = ? ORDER BY created_at ASC", {id});
}
void Store::add_flashcard(const Json& card) { insert(*this, Table::flashcards, card); }
void Store::update_flashcard(const std::string& id, const Json& updates) { update(*this, "flashcards", id, updates); }
void Store::delete_flashcard(const std::string& id) { remove(*this, "flashcards", id); }

// --- special dates and restrictions ---------------------------------------------------

Json Store::get_all_special_dates() { return all_rows(*this, ALL_SPECIAL_DATES); }
// Shares its query with append_records_text, so the records and the text leave out the same rows.
Json Store::get_own_special_dates() { return all_rows(*this, OWN_SPECIAL_DATES); }
void Store::add_special_date(const Json& sd) { insert(*this, Table::special_dates, sd); }
void Store::update_special_date(const std::string& id, const Json& updates) {
  update(*this, "special_dates", id, updates);
}
void Store::delete_special_date(const std::string& id) { remove(*this, "special_dates", id); }

Json Store::get_all_study_restrictions() { return all_rows(*this, ALL_RESTRICTIONS); }
void Store::add_study_restriction(const Json& r) { insert(*this, Table::study_restrictions, r); }
void Store::update_study_restriction(const std::string& id, const Json& updates) {
  update(*this, "study_restrictions", id, updates);
}
void Store::delete_study_restriction(const std::string& id) { remove(*this, "study_restrictions", id); }

// --- fitness --------------------------------------------------------------------------

Json Store::get_all_fitness_sports() { return all_rows(*this, ALL_SPORTS); }

Json Store::get_fitness_sport(const std::string& id) {
  return read(*this, [&](sql::Connection& c) {
    return detail::select_one(c, "SELECT * FROM fitness_sports WHERE id = ?", {id});
  });
}

void Store::add_fitness_sport(const Json& sport) { insert(*this, Table::fitness_sports, sport); }
void Store::update_fitness_sport(const std::string& id, const Json& updates) {
  update(*this, "fitness_sports", id, updates);
}

// Exercises and workouts are both found by their own sport_id, so exercises go whether or not they
// belong to a workout. The three deletes form one write and take effect together.
void Store::delete_fitness_sport(const std::string& id) {
  write(*this, [&](sql::Connection& c) {
    detail::run(c, "DELETE FROM fitness_exercises WHERE sport_id = ?", {id});
    detail::run(c, "DELETE FROM fitness_workouts WHERE sport_id = ?", {id});
    detail::delete_by_id(c, "fitness_sports", id);
  });
}

Json Store::get_all_fitness_workouts() { return all_rows(*this, ALL_WORKOUTS); }

// Latest first, unlike ALL_WORKOUTS, which runs from the earliest day.
Json Store::get_workouts_for_sport(const std::string& sport_id) {
  return all_rows(*this,
                  "SELECT * FROM fitness_workouts WHERE sport_id = ? ORDER BY scheduled_date DESC, created_at DESC",
                  {sport_id});
}

void Store::add_fitness_workout(const Json& workout) { insert(*this, Table::fitness_workouts, workout); }
void Store::update_fitness_workout(const std::string& id, const Json& updates) {
  update(*this, "fitness_workouts", id, updates);
}

// Takes the workout's exercises along in the same write. Exercises attached to the sport alone
// have no such workout_id and stay.
void Store::delete_fitness_workout(const std::string& id) {
  write(*this, [&](sql::Connection& c) {
    detail::run(c, "DELETE FROM fitness_exercises WHERE workout_id = ?", {id});
    detail::delete_by_id(c, "fitness_workouts", id);
  });
}

Json Store::get_all_fitness_exercises() { return all_rows(*this, ALL_EXERCISES); }

Json Store::get_exercises_for_sport(const std::string& sport_id, const std::optional<std::string>& workout_id) {
  // With a workout given, the workout alone decides and sport_id is not consulted. An empty id
  // counts as none given.
  if (workout_id && !workout_id->empty()) {
    return all_rows(*this,
                    "SELECT * FROM fitness_exercises WHERE workout_id = ? ORDER BY order_index ASC, created_at ASC",
                    {*workout_id});
  }
  // Without a workout, this is not every exercise of the sport but those outside any workout,
  // whether that is stored as null or as empty text.
  return all_rows(*this,
                  "SELECT * FROM fitness_exercises WHERE sport_id = ? AND (workout_id IS NULL OR workout_id = '') "
                  "ORDER BY order_index ASC, created_at ASC",
                  {sport_id});
}

void Store::add_fitness_exercise(const Json& exercise) { insert(*this, Table::fitness_exercises, exercise); }
void Store::update_fitness_exercise(const std::string& id, const Json& updates) {
  update(*this, "fitness_exercises", id, updates);
}
void Store::delete_fitness_exercise(const std::string& id) { remove(*this, "fitness_exercises", id); }

namespace {
// The condition that leaves a busy calendar's entries out of the student's data.
std::string own_rows(std::string_view table) {
  // The leading space lets callers append the result straight after the table name. Other tables
  // get an empty text and so keep all their rows in view.
  return table == "special_dates" ? " WHERE busy_calendar_id IS NULL" : "";
}
}  // namespace

void Store::append_records_text(const std::string& table, std::string& out) {
  // Exams are absent, so asking for them fails like an unknown name: their rows hold topic_ids as
  // text, which get_all_exams decodes and a direct copy of the row would not.
  static const std::pair<const char*, const char*> QUERIES[] = {{"topics", ALL_TOPICS},
                                                                {"sessions", ALL_SESSIONS},
                                                                {"flashcards", ALL_FLASHCARDS},
                                                                {"special_dates", OWN_SPECIAL_DATES},
                                                                {"study_restrictions", ALL_RESTRICTIONS},
                                                                {"fitness_sports", ALL_SPORTS},
                                                                {"fitness_workouts", ALL_WORKOUTS},
                                                                {"fitness_exercises", ALL_EXERCISES}};
  for (const auto& entry : QUERIES)
    if (table == entry.first) return append_rows_text(*this, entry.second, out);
  // Reached before anything is appended, so `out` is unchanged when the name is refused.
  fail("InvalidValue", "'" + table + "' has no records text");
}

// Writes every topic in the order of ALL_TOPICS, handing `changes` the named columns of each row
// and passing its answer on with the row. The callback runs inside the read transaction while the
// query is still open.
std::string Store::topics_text(const std::vector<std::string>& columns,
                               const std::function<Json(const Json&)>& changes) {
  std::string out = "[";
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    sql::Statement st(c, ALL_TOPICS);
    std::vector<std::pair<std::string, int>> read;  // the named columns that exist, with their index
    const std::vector<std::string>& all = c.columns_of("topics");
    for (const std::string& name : columns) {
      // A name the table doesn't have is dropped, so `changes` must cope with a missing field. The
      // position found is also the index in the row, because ALL_TOPICS selects every column in
      // table order.
      auto at = std::find(all.begin(), all.end(), name);
      if (at != all.end()) read.emplace_back(name, static_cast<int>(at - all.begin()));
    }
    // One record of the named columns serves every row: each row's values replace the last's
    // under the same keys, in the same order.
    Json fields = Json::object();
    for (bool first = true; st.step(); first = false) {
      // The record is overwritten on the next turn, so `changes` must not hold on to a reference
      // to it after returning.
      for (const auto& [name, index] : read) fields[name] = st.value(index);
      if (!first) out += ", ";
      st.append_row_text(out, JsonForm::backup, changes(fields));
    }
  });
  out.push_back(']');
  return out;
}

// All tables are emptied in one write, so no reader meets a half-cleared store. The entries of a
// busy calendar stay, because own_rows narrows the delete on special_dates.
void Store::clear_all_data() {
  write(*this, [](sql::Connection& c) {
    for (const UserTable& table : USER_TABLES)
      c.exec(("DELETE FROM " + std::string(table.name) + own_rows(table.name)).c_str());
  });
}

long long Store::count_rows(const std::string& table) {
  // Has to come before the query is built: a table name can't be a bound parameter, so it is
  // joined into the SQL text.
  user_table_index(table);  // any other name fails
  Json n = read(*this, [&](sql::Connection& c) {
    // Uses the same condition as clear_all_data, so special_dates counts the student's own entries
    // and reads 0 after a clear even if calendar entries remain.
    sql::Statement st(c, "SELECT COUNT(*) FROM " + table + own_rows(table));
    // COUNT(*) without grouping gives one row even for an empty table, so there is a value to read
    // after this step.
    st.step();
    return st.value(0);
  });
  return n.get<long long>();
}

}  // namespace quillet::database
