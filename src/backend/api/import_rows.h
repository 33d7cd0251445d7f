#pragma once
// Restoring the entries of a compact list (import_document.h) into one table as the storage's
// restore of a record does (database::restore_topic, restore_session): the table's kept
// insert-or-skip with every column, absent keys taking the table's defaults, lists and maps
// stored as JSON text, an entry without an id skipped. Each value is bound as its kind, straight
// from the list.
//
// REQUIRES: made, used and destroyed on a thread that holds a database::WriteTransaction.
#include <string>
#include <vector>

#include "backend/api/import_document.h"
#include "backend/database/database.h"
#include "backend/database/sqlite.h"
#include "backend/database/table_statements.h"

namespace quillet::api::import {

class RowRestore {
 public:
  RowRestore(database::Store& store, database::detail::Table table, const CompactList& list);
  RowRestore(const RowRestore&) = delete;
  RowRestore& operator=(const RowRestore&) = delete;

  // Restores map entry `index` of the list. Throws Failure: RefusedValue when the database
  // refuses a value, StorageError for a fault of the file.
  void restore(std::size_t index);

 private:
  const std::string& table_;
  const CompactList& list_;
  database::sql::Connection& conn_;
  database::sql::Statement statement_;
  std::vector<Json> defaults_;      // per column
  std::vector<int> column_of_key_;  // per key of the list: its column's position, or -1
  int id_key_ = -1;
  std::vector<std::size_t> bound_in_;  // per column: the entry that bound it last, plus one
};

}  // namespace quillet::api::import
