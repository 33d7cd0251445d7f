#pragma once
// Restoring the entries of a compact list (import_document.h) into one table as the storage's
// restore of a record does (database::Store::restore_topic, restore_session): through
// database::RowRestore, each value bound as its kind, straight from the list; an entry without
// an id skipped.
//
// REQUIRES: made, used and destroyed on a thread that holds a database::WriteTransaction.
#include <string>

#include "backend/api/import_document.h"
#include "backend/database/database.h"
#include "backend/database/row_restore.h"

namespace quillet::api::import {

class RowRestore {
 public:
  // Fails ("InvalidValue") for a name that is no table of user data.
  RowRestore(database::Store& store, const std::string& table, const CompactList& list);

  // Restores map entry `index` of the list. Throws Failure: RefusedValue when the database
  // refuses a value, StorageError for a fault of the file.
  void restore(std::size_t index);

 private:
  const CompactList& list_;
  database::RowRestore rows_;
  int id_key_ = -1;
};

}  // namespace quillet::api::import
