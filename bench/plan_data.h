#pragma once
// The in-process benchmarks' study: the year of data of bench/year_study.h written into the
// store's file (whose tables init_db makes), with topic ids "topic-0",
// "topic-1", ... that the benchmarks name.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

#include "backend/database/database.h"
#include "common/dates.h"
#include "year_study.h"

namespace quillet::bench {

inline void fill_study_database(database::Store& store, int topics, Date today, unsigned seed = 7) {
  store.init_db();
  sqlite3* db = nullptr;
  const std::string path = store.file().string();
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
