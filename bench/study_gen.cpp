// Writes the benchmarks' year-of-data study (bench/year_study.h) into a data file whose tables
// exist already (made by `APPDATA=DIR quillet call get_settings`).
//
//   study_gen FILE TOPICS [SEED]
#include <cstdio>
#include <cstdlib>

#include "year_study.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DATABASE_FILE TOPICS [SEED]\n", argv[0]);
    return 2;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s: cannot open\n", argv[1]);
    return 1;
  }
  sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  quillet::bench::YearStudyOptions options;
  options.topics = std::atoi(argv[2]);
  if (argc > 3) options.seed = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
  options.today = quillet::bench::local_today();
  quillet::bench::YearStudyWriter(db, options).write();
  sqlite3_close(db);
  return 0;
}
