#pragma once
// A thin RAII layer over the sqlite3 C API (internal to the storage module).
//
// A Connection is owned by one thread at a time; Statement borrows its Connection.
#include <sqlite3.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/json.h"
#include "common/json_text.h"

namespace quillet::database::sql {

// Throws Failure with SQLite's message when rc is not OK/ROW/DONE: of kind "RefusedValue" when
// the database refused a value (a constraint, a mismatch, too large), else "StorageError".
void check(int rc, sqlite3* db, std::string_view what);

class Connection {
 public:
  explicit Connection(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* handle() const { return db_; }
  void exec(const char* sql);                                            // one or more statements without parameters
  const std::vector<std::string>& columns_of(const std::string& table);  // cached per connection
  // Forgets the cached columns and the kept statements built from them (after a migration).
  void forget_columns();
  // A cached prepared statement. A borrowed one is pinned: it is never evicted (the cache grows
  // past its size while more are pinned and shrinks back as they are given back).
  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool borrowed = false;
  };
  // Borrows the cached statement of `sql`, preparing it when missing; null when that statement is
  // already borrowed (a nested reader of the same text), which then prepares its own.
  Cached* borrow(std::string_view sql);
  void give_back(Cached& entry);
  // A statement of its own for the caller to finalise, outside the cache.
  sqlite3_stmt* prepare_once(std::string_view sql);
  // A statement kept under a fixed number instead of its text (a table's INSERT): found without
  // hashing or comparing text, never evicted; `make_sql` runs only when the slot is empty.
  sqlite3_stmt* kept(std::size_t slot, const std::function<std::string()>& make_sql);

  // What the open outer transaction knows about the plan marker (plan_marker.cpp): the row
  // changes this connection had made (sqlite3_total_changes64) when the file last held what
  // the marker says, and whether a savepoint was rolled back since.
  struct MarkerWatch {
    std::int64_t clean_at = 0;
    bool unsure = false;
  };
  MarkerWatch marker_watch;

 private:
  sqlite3* db_ = nullptr;
  std::vector<std::pair<std::string, std::vector<std::string>>> column_cache_;
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // Evicts the oldest statements not borrowed until the cache holds `limit` or only pinned ones.
  void trim_cache(std::size_t limit);

  // Entries keep their address while in the map, so a Statement holds its entry by pointer.
  std::unordered_map<std::string, Cached, TextHash, std::equal_to<>> statement_cache_;
  std::deque<std::string> statement_order_;  // oldest first, for eviction
  std::vector<sqlite3_stmt*> kept_;          // by slot; null where not prepared yet
};

// A statement borrowed from the connection's cache, pinned there while borrowed: reset, cleared
// and given back when it goes out of scope.
class Statement {
 public:
  Statement(Connection& conn, std::string_view sql);
  // Borrows a statement the connection keeps (Connection::kept).
  Statement(Connection& conn, sqlite3_stmt* kept);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds a JSON value: null, integer, real, text; true/false as 1/0; lists and maps as JSON text
  // in the settings form of to_json_text, as every other writer of such a value stores it.
  void bind(int index, const Json& value);
  void bind_all(const std::vector<Json>& values);
  // Typed binds, for writers that hold their values as C++ types.
  void bind_null(int index);
  void bind_int(int index, std::int64_t value);
  void bind_real(int index, double value);
  void bind_text(int index, std::string_view value);  // copied by SQLite
  // Not copied: the text must stay where it is until this parameter is bound again or the
  // Statement is gone (which clears its bindings).
  void bind_kept_text(int index, std::string_view value);
  template <class T>
  void bind_optional(int index, const std::optional<T>& value) {
    if (value)
      bind_typed(index, *value);
    else
      bind_null(index);
  }
  bool step();  // true while a row is available
  void run();   // steps to the end, for statements without rows
  void reset();
  // Resets for the next run but keeps the bound values, for a loop that binds every parameter
  // again each time.
  void rewind();
  // The current row as a record keyed by column name in column order.
  Json row() const;
  // One column of the current row: as text ("" for null), as a JSON value, or whether null.
  std::string text(int column) const;
  // The same text without a copy, valid until the statement steps or is reset.
  std::string_view text_view(int column) const;
  Json value(int column) const;
  bool is_null(int column) const;
  // Appends the current row as a record in JSON text of `form` (what to_json_text(row(), form)
  // writes), without building the record.
  void append_row_text(std::string& out, JsonForm form) const;
  // The same with `changes` (a map) applied: a member named as a column stands for that
  // column's value where it is, the others follow the columns in the map's order.
  void append_row_text(std::string& out, JsonForm form, const Json& changes) const;
  std::vector<Json> all_rows();

 private:
  void bind_typed(int index, std::string_view value) { bind_text(index, value); }
  void bind_typed(int index, std::int64_t value) { bind_int(index, value); }
  void bind_typed(int index, double value) { bind_real(index, value); }

  Connection& conn_;
  sqlite3_stmt* stmt_ = nullptr;
  // What append_row_text wrote last, kept for the next row: each column's `"name": ` and the
  // form it is in, the keys of the changes with the column each stands for (-1: none).
  mutable std::vector<std::string> member_texts_;
  mutable JsonForm member_form_ = JsonForm::backup;
  mutable std::vector<std::pair<std::string, int>> change_columns_;
  mutable std::vector<const Json*> replaced_;  // by column: its change, or null
  Connection::Cached* entry_ = nullptr;        // the cache entry borrowed, if any
  bool owned_ = false;                         // prepared for this Statement alone, finalised with it
};

}  // namespace quillet::database::sql
