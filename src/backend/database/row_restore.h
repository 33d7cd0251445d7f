#pragma once
// Restoring many rows into one table of user data value by value, as Store::restore_topic and
// restore_session restore a record: the table's kept insert-or-skip with every column, a
// column no value was given for taking the table's default (restore_topic's and
// restore_session's defaults, else null), lists and maps stored as JSON text. The caller binds
// each row's values as it holds them, without building a record.
//
//   database::RowRestore rows(store, "topics", {"id", "name", ...});
//   rows.begin();
//   rows.bind_text(0, "t1");
//   rows.insert();
//
// REQUIRES: made, used and destroyed on one thread that holds a WriteTransaction on `store`.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend/database/database.h"
#include "common/json.h"

namespace quillet::database {

class RowRestore {
 public:
  // `keys`: the names the values come under; a key that names no column of the table takes no
  // value. Fails ("InvalidValue") for a name that is no table of user data.
  RowRestore(Store& store, std::string_view table, const std::vector<std::string>& keys);
  ~RowRestore();
  RowRestore(const RowRestore&) = delete;
  RowRestore& operator=(const RowRestore&) = delete;

  // Starts a row: no column holds a value of it yet.
  void begin();
  // The value of key number `key` for the row; a later value of the same key replaces it.
  void bind_null(std::size_t key);
  void bind_integer(std::size_t key, std::int64_t value);
  void bind_real(std::size_t key, double value);
  void bind_text(std::size_t key, std::string_view value);
  void bind_json(std::size_t key, const Json& value);  // a list or a map, as its JSON text
  // Stores the row, each column without a value taking its default. A row that already exists
  // (by id) or would put null into a NOT NULL column is skipped silently. Throws Failure:
  // RefusedValue when the database refuses a value, StorageError for a fault of the file.
  void insert();

 private:
  struct Rows;
  std::unique_ptr<Rows> rows_;
};

}  // namespace quillet::database
