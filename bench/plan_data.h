#pragma once
// The in-process benchmarks' study: the year of data of bench/year_study.h written into the
// data file of the current data folder (whose tables init_db made), with topic ids "topic-0",
// "topic-1", ... that the benchmarks name.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

#include "backend/database/database.h"
#include "common/dates.h"
#include "year_study.h"

namespace quillet::bench {

inline void fill_study_database(int topics, Date today, unsigned seed = 7) {
  quillet::database::init_db();
  sqlite3* db = nullptr;
  const std::string path = quillet::database::get_db_path().string();
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s: cannot open\n", path.c_str());
    std::exit(1);
  }
  sqlite3_busy_timeout(db, 5000);
  YearStudyOptions options;
  options.topics = topics;
  options.seed = seed;
  options.today = today;
  options.numbered_topics = true;
  YearStudyWriter(db, options).write();
  sqlite3_close(db);
}

}  // namespace quillet::bench
