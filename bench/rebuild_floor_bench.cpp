// The floor of a whole-process rebuild, written straight on the sqlite3 C API, and the maker
// of the study file that bench/rebuild_floor.sh compares both on.
//
//   rebuild_floor_bench fill DATA_FOLDER TOPICS   makes DATA_FOLDER/Quillet/quillet.db
//   rebuild_floor_bench floor DB_FILE ROWS FROM   opens the file with the program's pragmas,
//       reads the planner's inputs, deletes the automatic plan from FROM on, inserts ROWS
//       session rows with one prepared statement, commits and closes
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "plan_data.h"
#include "support/test_support.h"

namespace {

void exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, error ? error : "failed");
    std::exit(1);
  }
}

// Steps through every row and touches every column, as reading the inputs does.
long long read_all(sqlite3* db, const char* sql, const char* bind = nullptr) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  // SQLITE_STATIC means SQLite keeps the pointer without a copy, so `bind` must live until the
  // finalize below.
  if (bind) sqlite3_bind_text(st, 1, bind, -1, SQLITE_STATIC);
  long long bytes = 0;
  // Asking for a column's byte count makes SQLite fetch the value, and turn a number into text
  // first: an integer 25 adds 2, a NULL adds 0.
  while (sqlite3_step(st) == SQLITE_ROW)
    for (int c = 0; c < sqlite3_column_count(st); ++c) bytes += sqlite3_column_bytes(st, c);
  sqlite3_finalize(st);
  return bytes;
}

int run_floor(const char* path, int rows, const char* from) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
  sqlite3_busy_timeout(db, 5000);
  exec(db, "PRAGMA journal_mode=WAL");
  exec(db, "PRAGMA foreign_keys=ON");
  exec(db, "PRAGMA synchronous=NORMAL");
  // IMMEDIATE takes the write lock before the reads, so a wait for another writer happens here,
  // under the 5-second timeout, and nobody else can write between the reads and the inserts.
  exec(db, "BEGIN IMMEDIATE");
  long long bytes = read_all(db, "SELECT * FROM settings") + read_all(db, "SELECT * FROM special_dates") +
                    read_all(db, "SELECT * FROM exams") + read_all(db, "SELECT * FROM study_restrictions") +
                    read_all(db, "SELECT * FROM topics ORDER BY priority, name") +
                    read_all(db,
                             "SELECT id, topic_id, subject, status, scheduled_date, original_date, "
                             "reschedule_reason, scheduled_time, scheduled_duration FROM sessions "
                             "WHERE status = 'scheduled' OR scheduled_date >= ?1 "
                             "ORDER BY scheduled_date, scheduled_time",
                             from);
  sqlite3_stmt* del = nullptr;
  // NULL needs its own test: `NULL NOT IN (...)` is NULL rather than true, so rows without a
  // reason would otherwise stay.
  sqlite3_prepare_v2(db,
                     "DELETE FROM sessions WHERE status = 'scheduled' AND scheduled_date >= ? AND "
                     "(reschedule_reason IS NULL OR reschedule_reason NOT IN ('manual', 'skipped', 'extra', 'missed'))",
                     -1, &del, nullptr);
  sqlite3_bind_text(del, 1, from, -1, SQLITE_STATIC);
  sqlite3_step(del);
  sqlite3_finalize(del);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO sessions (id, topic_id, topic_name, subject, scheduled_date, scheduled_time, "
                     "scheduled_duration, status, is_rescheduled, original_date, reschedule_reason, created_at) "
                     "VALUES (?, ?, ?, 'Mathematics', ?, NULL, 25, 'scheduled', 0, ?, 'auto', ?)",
                     -1, &ins, nullptr);
  for (int i = 0; i < rows; ++i) {
    // Adding `i` to a twelve-digit base keeps the id at a UUID's 36 characters: row 5 ends in
    // 100000000005. The ids repeat from run to run; the delete above first clears those of an
    // earlier run whose FROM was the same or later.
    const std::string id = "00000000-0000-4000-8000-" + std::to_string(100000000000LL + i);
    // Two rows go to each topic: rows 0 and 1 to topic-0, rows 2 and 3 to topic-1. 2,000 rows thus
    // name topic-0 to topic-999.
    const std::string topic = "topic-" + std::to_string(i / 2);
    // A reset keeps the bindings, but `id` and `topic` end with each pass, so SQLite copies them.
    // The values bound as static outlive the statement.
    sqlite3_bind_text(ins, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, topic.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, "Topic", -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 4, from, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 5, from, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 6, "2026-03-02T09:00:00.000001", -1, SQLITE_STATIC);
    // Leaving here skips COMMIT, so neither the delete nor the inserts take effect.
    if (sqlite3_step(ins) != SQLITE_DONE) return 1;
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  exec(db, "COMMIT");
  sqlite3_close(db);
  // Reading no bytes at all counts as failure, although the transaction is already committed by
  // then.
  return bytes > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "fill" && argc == 4) {
    ::setenv("APPDATA", argv[2], 1);
    quillet::database::init_db();
    quillet::bench::fill_study_database(std::atoi(argv[3]), quillet::today());
    return 0;
  }
  // The result becomes the exit status: 0 or 1 from a run, while 2 is kept for a wrong command
  // line.
  if (mode == "floor" && argc == 5) return run_floor(argv[2], std::atoi(argv[3]), argv[4]);
  std::fprintf(stderr, "usage: %s fill DATA_FOLDER TOPICS | floor DB_FILE ROWS FROM_DATE\n", argv[0]);
  return 2;
}
