// Export, backup and import of a large data set: 4,000 topics and 40,000 sessions.
//
//   build/bench/data_bench
//
// Figures: export_data, auto_backup (today's file removed before each run, so it writes),
// import_data of the exported text into the same database (a restore: safety copy, clearing and
// restoring in one transaction) and into an empty one, beside the storage floor: the same rows
// written with one prepared insert per table in one transaction on the program's connection
// setup.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>

#include "backend/api/api.h"
#include "backend/database/database.h"
#include "common/dates.h"
#include "common/json_text.h"
#include "support/records.h"
#include "support/test_support.h"

namespace {

using quillet::testing::test_store;

using quillet::Json;
namespace db = quillet::database;
namespace fs = std::filesystem;

// The two constants give 4,000 × 10 = 40,000 sessions, and Import compares the reported session
// count with this product, so a change here carries through to that check.
constexpr int TOPICS = 4000, SESSIONS_PER_TOPIC = 10;

// All rows go into one transaction, so the 44,000 inserts share a single commit instead of paying
// for one each. Subjects cycle through 7 names and priorities through 1 to 5.
void fill() {
  db::WriteTransaction tx(test_store());
  for (int i = 0; i < TOPICS; ++i) {
    std::string id = "topic-" + std::to_string(i);
    // The name carries non-ASCII characters, so the export and import figures include multi-byte
    // UTF-8 text.
    Json t = quillet::testing::topic_record(id, "Topic " + std::to_string(i) + " — Gödel",
                                            "Subject " + std::to_string(i % 7), 1 + i % 5);
    t["stability"] = 3.25 + i % 50;
    t["difficulty"] = 5.0;
    test_store().add_topic(t);
    for (int k = 0; k < SESSIONS_PER_TOPIC; ++k) {
      // The date is built from k: k = 3 gives 2026-04-13, k = 8 gives 2026-09-18, and k = 9 wraps
      // back to 2026-01-19. The first eight sessions of a topic are completed, the last two
      // scheduled.
      Json s = quillet::testing::session_record(id + "-" + std::to_string(k), id,
                                                "2026-0" + std::to_string(1 + k % 9) + "-1" + std::to_string(k % 10),
                                                "auto", k < 8 ? "completed" : "scheduled");
      test_store().add_session(s);
    }
  }
  tx.commit();
}

// Members are built in declaration order, so dir comes before api and is destroyed after it. The
// exported text is taken once, before a benchmark can clear the store, and stays the source for
// each import and for the floor.
struct Data {
  quillet::testing::TempDataDir dir;
  quillet::api::API api{test_store()};
  std::string text;
  Data() {
    // The clock is fixed only while the constructor runs; Backup, which depends on the date, sets
    // its own.
    quillet::ScopedFixedClock clock("2026-03-02");
    fill();
    text = quillet::to_json_text(api.call("export_data"), quillet::JsonForm::backup);
  }
};

// Built on the first call, which each benchmark makes before its timed loop, so filling is not
// measured. The database is shared: what one benchmark leaves behind is what the next one finds.
Data& data() {
  static Data d;
  return d;
}

void Export(benchmark::State& state) {
  Data& d = data();
  for (auto _ : state) benchmark::DoNotOptimize(d.api.call("export_data"));
  state.counters["MB"] = static_cast<double>(d.text.size()) / 1e6;
}
BENCHMARK(Export)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void Backup(benchmark::State& state) {
  Data& d = data();
  quillet::ScopedFixedClock clock("2026-03-02");
  // The file name holds the same date as the fixed clock above. If the two differed, the removal
  // below would miss the day's file.
  fs::path file = d.dir.data_dir() / "backups" / "quillet-backup-2026-03-02.json";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(file);
    state.ResumeTiming();
    Json r = d.api.call("auto_backup");
    if (r["success"] != true) state.SkipWithError("backup failed");
  }
}
BENCHMARK(Backup)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// With onto_data the store still holds the rows of the previous run, so the import replaces them;
// otherwise the store is emptied first, with the timer paused.
void Import(benchmark::State& state, bool onto_data) {
  Data& d = data();
  for (auto _ : state) {
    if (!onto_data) {
      state.PauseTiming();
      test_store().clear_all_data();
      state.ResumeTiming();
    }
    Json r = d.api.call("import_data", Json::array({d.text}));
    if (r["sessions"] != TOPICS * SESSIONS_PER_TOPIC) state.SkipWithError("import incomplete");
  }
}
BENCHMARK_CAPTURE(Import, restore_over_the_same_data, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(Import, into_an_empty_database, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor: the same rows, one prepared insert per table, one transaction.
void StorageFloor(benchmark::State& state) {
  Data& d = data();
  Json doc = Json::parse(d.text);
  for (auto _ : state) {
    state.PauseTiming();
    test_store().clear_all_data();
    // The store's connection on this thread is closed after clearing, so the raw handle opened
    // next does the writing alone.
    test_store().close_thread_connection();
    sqlite3* h = nullptr;
    sqlite3_open(d.dir.db_path().c_str(), &h);
    sqlite3_exec(h, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    state.ResumeTiming();
    sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const char* table : {"topics", "sessions"}) {
      const Json& rows = doc[table];
      std::string names, marks;
      // Column names and placeholders come from the first row only. Values are later bound by
      // position, so each row must have the same keys in the same order.
      for (auto it = rows[0].begin(); it != rows[0].end(); ++it) {
        names += (names.empty() ? "" : ", ") + it.key();
        marks += marks.empty() ? "?" : ", ?";
      }
      sqlite3_stmt* st = nullptr;
      std::string sql = std::string("INSERT INTO ") + table + " (" + names + ") VALUES (" + marks + ")";
      sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr);
      for (const Json& row : rows) {
        int i = 1;
        for (auto it = row.begin(); it != row.end(); ++it, ++i) {
          const Json& v = it.value();
          if (v.is_null())
            sqlite3_bind_null(st, i);
          else if (v.is_number_integer())
            sqlite3_bind_int64(st, i, v.get<long long>());
          else if (v.is_number_float())
            sqlite3_bind_double(st, i, v.get<double>());
          else
            sqlite3_bind_text(st, i, v.get_ref<const std::string&>().c_str(), -1, SQLITE_TRANSIENT);
        }
        // Resetting lets the one prepared statement run again for the next row, whose binds
        // replace the old values.
        sqlite3_step(st);
        sqlite3_reset(st);
      }
      sqlite3_finalize(st);
    }
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    state.PauseTiming();
    sqlite3_close(h);
    state.ResumeTiming();
  }
}
BENCHMARK(StorageFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
