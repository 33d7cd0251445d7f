/*
 * Runs SQL through the sqlite3 C API and carries values between it and JSON. A Statement takes its
 * prepared statement from the connection's text cache, from a numbered slot the connection keeps,
 * or, when the same text is already in use, from a preparation of its own. Values are bound, step
 * moves to a row, the readers look at that row, and reset or rewind readies the next run. Failures
 * of preparing, binding and stepping are thrown through check. A Connection has to outlive its
 * Statements, whose destructors still reach into it.
 */
#include "backend/database/sqlite.h"

#include "common/errors.h"
#include "common/json_text.h"

namespace quillet::database::sql {

void check(int rc, sqlite3* db, std::string_view what) {
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
  // The handle's message describes its latest failed call, so check has to run before another call
  // on the same connection.
  std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  // The database refusing a value (a duplicate id, a null where none may be, a value too large)
  // is told apart from a fault of the file itself.
  bool refusal = rc == SQLITE_CONSTRAINT || rc == SQLITE_MISMATCH || rc == SQLITE_TOOBIG;
  fail(refusal ? "RefusedValue" : "StorageError", std::string(what) + ": " + message);
}

Connection::Connection(const std::string& path) {
  // SQLite's count of its own memory takes a global lock around every allocation and release;
  // nothing here reads it (no soft heap limit, no memory statistics). Switched off once, before
  // the library starts, which is before the program's first connection; a library that another
  // part of the process started earlier refuses the change and keeps counting.
  static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)configured;
  int rc =
      sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // A failed open can still hand back a handle, which holds the message and must be closed here:
  // the destructor does not run when the constructor throws. The message is copied before the
  // close.
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    fail("StorageError", "cannot open database " + path + ": " + message);
  }
  // check compares primary result codes. With extended codes a duplicate key would arrive as 2067
  // instead of SQLITE_CONSTRAINT (19) and be reported as a StorageError.
  sqlite3_extended_result_codes(db_, 0);
}

// Statements are finalised before the close, since sqlite3_close_v2 keeps a connection alive in
// the background while it still has unfinalised ones.
Connection::~Connection() {
  for (auto& [sql, entry] : statement_cache_) sqlite3_finalize(entry.stmt);
  for (sqlite3_stmt* stmt : kept_) sqlite3_finalize(stmt);  // null is a no-op
  if (db_) sqlite3_close_v2(db_);
}

namespace {
// Statements built from change sets vary; keep the cache small.
constexpr std::size_t STATEMENT_CACHE_SIZE = 64;
}  // namespace

Connection::Cached* Connection::borrow(std::string_view sql) {
  if (auto it = statement_cache_.find(sql); it != statement_cache_.end()) {
    // One prepared statement has one cursor and one set of bindings, so sharing it would disturb
    // the outer reader.
    if (it->second.borrowed) return nullptr;
    it->second.borrowed = true;
    return &it->second;
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  check(rc, db_, std::string(sql.substr(0, 60)));
  // Room is made for the new entry first: a full cache of 64 is cut to 63, then grows back to 64.
  // Preparing comes earlier still, so bad SQL evicts nothing.
  trim_cache(STATEMENT_CACHE_SIZE - 1);
  auto [it, inserted] = statement_cache_.emplace(std::string(sql), Cached{stmt, true});
  statement_order_.emplace_back(sql);
  return &it->second;
}

// With 64 entries pinned, a 65th is still added, and the next one given back triggers the trim.
// That trim may finalise this very entry, so the caller must not touch it afterwards.
void Connection::give_back(Cached& entry) {
  entry.borrowed = false;
  if (statement_cache_.size() > STATEMENT_CACHE_SIZE) trim_cache(STATEMENT_CACHE_SIZE);
}

// Age counts from when a text was prepared, as a later borrow does not move it in the order. Each
// cached text stands in statement_order_ once, and both are erased together, so the lookup finds
// its entry.
void Connection::trim_cache(std::size_t limit) {
  for (auto order = statement_order_.begin(); order != statement_order_.end() && statement_cache_.size() > limit;) {
    auto it = statement_cache_.find(*order);
    if (it->second.borrowed) {
      ++order;
      continue;
    }
    sqlite3_finalize(it->second.stmt);
    statement_cache_.erase(it);
    order = statement_order_.erase(order);
  }
}

sqlite3_stmt* Connection::prepare_once(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  check(rc, db_, std::string(sql.substr(0, 60)));
  return stmt;
}

// There is no borrowed mark here: two live Statements on one slot would share a cursor and
// bindings. A failed preparation throws before the slot is filled, so the next call tries again.
sqlite3_stmt* Connection::kept(std::size_t slot, const std::function<std::string()>& make_sql) {
  if (slot < kept_.size() && kept_[slot]) return kept_[slot];
  const std::string sql = make_sql();
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  check(rc, db_, sql.substr(0, 60));
  // Slots may be filled in any order: slot 5 on an empty list makes six places, the first five
  // null.
  if (slot >= kept_.size()) kept_.resize(slot + 1, nullptr);
  kept_[slot] = stmt;
  return stmt;
}

// Pointers from kept and references from columns_of are dead after this, so no Statement on a kept
// slot may be alive. The text cache can stay, because SQLite prepares its statements again by
// itself when the schema changes.
void Connection::forget_columns() {
  column_cache_.clear();
  for (sqlite3_stmt*& stmt : kept_) {
    sqlite3_finalize(stmt);
    stmt = nullptr;
  }
}

void Connection::exec(const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string message = err ? err : sqlite3_errstr(rc);
    // SQLite allocated this message, so it is copied and then freed before the throw. Unlike
    // check, this path reports a constraint failure as a StorageError too.
    sqlite3_free(err);
    fail("StorageError", std::string(sql).substr(0, 60) + ": " + message);
  }
}

// The reference holds only until another table is added, which may move the vector's contents, or
// until forget_columns. An unknown table yields an empty list that is cached as well, so a table
// created later stays empty here until the cache is forgotten.
const std::vector<std::string>& Connection::columns_of(const std::string& table) {
  for (auto& [name, cols] : column_cache_)
    if (name == table) return cols;
  std::vector<std::string> cols;
  Statement st(*this, "SELECT name FROM pragma_table_info(?)");
  st.bind(1, table);
  while (st.step()) cols.push_back(st.row()["name"].get<std::string>());
  column_cache_.emplace_back(table, std::move(cols));
  return column_cache_.back().second;
}

Statement::Statement(Connection& conn, std::string_view sql) : conn_(conn), entry_(conn.borrow(sql)) {
  if (entry_) {
    stmt_ = entry_->stmt;
  } else {
    stmt_ = conn.prepare_once(sql);
    owned_ = true;
  }
}

// Neither entry_ nor owned_ is set, so the destructor resets and clears the statement but leaves
// it to the connection.
Statement::Statement(Connection& conn, sqlite3_stmt* kept) : conn_(conn), stmt_(kept) {}

Statement::~Statement() {
  if (owned_) {
    sqlite3_finalize(stmt_);
    return;
  }
  // An unfinished read would keep its read transaction open, and bindings made by bind_kept_text
  // would point at text that may be gone. Both are dropped before another user can borrow the
  // statement.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  if (entry_) conn_.give_back(*entry_);
}

void Statement::bind(int index, const Json& v) {
  int rc = SQLITE_OK;
  switch (v.type()) {
    case Json::value_t::null:
      rc = sqlite3_bind_null(stmt_, index);
      break;
    case Json::value_t::boolean:
      rc = sqlite3_bind_int64(stmt_, index, v.get<bool>() ? 1 : 0);
      break;
    case Json::value_t::number_integer:
      rc = sqlite3_bind_int64(stmt_, index, v.get<std::int64_t>());
      break;
    case Json::value_t::number_unsigned: {
      // Beyond the largest stored whole number a cast would store another, negative number.
      const std::uint64_t u = v.get<std::uint64_t>();
      // 9223372036854775807 still goes in as an integer; one more goes in as a real, where the
      // lowest digits of large numbers can be lost.
      rc = u > static_cast<std::uint64_t>(INT64_MAX) ? sqlite3_bind_double(stmt_, index, static_cast<double>(u))
                                                     : sqlite3_bind_int64(stmt_, index, static_cast<sqlite3_int64>(u));
      break;
    }
    case Json::value_t::number_float:
      rc = sqlite3_bind_double(stmt_, index, v.get<double>());
      break;
    case Json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      rc = sqlite3_bind_text(stmt_, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      break;
    }
    default: {
      // The one text form of a stored list or map, the one every other writer of such a value uses.
      std::string text = to_json_text(v);
      // SQLite must take its own copy, as `text` ends with this block, before the statement is
      // stepped.
      rc = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
  }
  check(rc, conn_.handle(), "bind");
}

void Statement::bind_null(int index) { check(sqlite3_bind_null(stmt_, index), conn_.handle(), "bind"); }

void Statement::bind_int(int index, std::int64_t value) {
  check(sqlite3_bind_int64(stmt_, index, value), conn_.handle(), "bind");
}

void Statement::bind_real(int index, double value) {
  check(sqlite3_bind_double(stmt_, index, value), conn_.handle(), "bind");
}

void Statement::bind_text(int index, std::string_view value) {
  // An empty view may point nowhere, which SQLite would bind as null rather than as "".
  const char* text = value.data() ? value.data() : "";
  check(sqlite3_bind_text(stmt_, index, text, static_cast<int>(value.size()), SQLITE_TRANSIENT), conn_.handle(),
        "bind");
}

void Statement::bind_kept_text(int index, std::string_view value) {
  const char* text = value.data() ? value.data() : "";
  check(sqlite3_bind_text(stmt_, index, text, static_cast<int>(value.size()), SQLITE_STATIC), conn_.handle(), "bind");
}

void Statement::bind_all(const std::vector<Json>& values) {
  // SQLite counts parameters from 1, so values[0] goes to parameter 1. Parameters beyond the list
  // keep what they had.
  for (std::size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i + 1), values[i]);
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  check(rc, conn_.handle(), sqlite3_sql(stmt_) ? std::string(sqlite3_sql(stmt_)).substr(0, 60) : "statement");
  return false;
}

// Rows that do come are discarded. The statement still needs a reset or rewind before it is bound
// again.
void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// A parameter not bound again repeats its previous value, and text from bind_kept_text must still
// be in place for the next run.
void Statement::rewind() { sqlite3_reset(stmt_); }

std::string Statement::text(int column) const { return std::string(text_view(column)); }

std::string_view Statement::text_view(int column) const {
  // The text is fetched before its length, because fetching may convert the value (a number into
  // digits) and the byte count must be that of the converted text.
  auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return t ? std::string_view(t, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string_view();
}

void Statement::append_row_text(std::string& out, JsonForm form) const {
  static const Json no_changes = Json::object();
  append_row_text(out, form, no_changes);
}

// For a row with id 1 and name "a", the changes name "b" and note 2 give {"id": 1, "name": "b",
// "note": 2}: name is replaced in its place and note follows the columns.
void Statement::append_row_text(std::string& out, JsonForm form, const Json& changes) const {
  const int n = sqlite3_column_count(stmt_);
  // A Statement keeps one SQL text for life, so the column count and the form are enough to tell
  // whether the cached names still fit.
  if (member_texts_.size() != static_cast<std::size_t>(n) || member_form_ != form) {
    member_texts_.clear();
    for (int i = 0; i < n; ++i) {
      std::string& text = member_texts_.emplace_back();
      append_json_string(text, sqlite3_column_name(stmt_, i), form);
      text += ": ";
    }
    member_form_ = form;
    change_columns_.clear();
  }
  // Rows of one statement mostly bring changes with the same keys: their columns are found once.
  bool same_keys = change_columns_.size() == changes.size();
  // Keys are compared position by position, so the same keys in another order are looked up
  // afresh.
  for (auto [it, k] = std::pair{changes.begin(), std::size_t{0}}; same_keys && it != changes.end(); ++it, ++k)
    same_keys = change_columns_[k].first == it.key();
  if (!same_keys) {
    change_columns_.clear();
    for (auto it = changes.begin(); it != changes.end(); ++it) {
      int column = -1;
      // Only the first column of a name is matched; -1 marks a key that is no column and is
      // written at the end.
      for (int i = 0; i < n && column < 0; ++i)
        if (it.key() == sqlite3_column_name(stmt_, i)) column = i;
      change_columns_.emplace_back(it.key(), column);
    }
  }
  std::vector<const Json*>& replaced = replaced_;
  // The pointers lead into this call's `changes`, so they are set anew for each row; only the
  // vector's storage is reused.
  replaced.assign(static_cast<std::size_t>(n), nullptr);
  {
    std::size_t k = 0;
    for (auto it = changes.begin(); it != changes.end(); ++it, ++k)
      if (change_columns_[k].second >= 0) replaced[static_cast<std::size_t>(change_columns_[k].second)] = &it.value();
  }
  out.push_back('{');
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += ", ";
    out += member_texts_[static_cast<std::size_t>(i)];
    if (const Json* change = replaced[static_cast<std::size_t>(i)]) {
      append_json_text(out, *change, form);
      continue;
    }
    // The type is asked before any text is fetched, since SQLite leaves it undefined after a
    // conversion.
    switch (sqlite3_column_type(stmt_, i)) {
      case SQLITE_INTEGER:
        out += std::to_string(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i)));
        break;
      case SQLITE_FLOAT:
        out += format_real(sqlite3_column_double(stmt_, i));
        break;
      case SQLITE_NULL:
        out += "null";
        break;
      default: {
        auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        append_json_string(out, t ? std::string_view(t, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))) : "",
                           form);
      }
    }
  }
  std::size_t k = 0;
  // After at least one column each added member needs a comma before it; with no columns the first
  // one must not have it.
  bool first = n == 0;
  for (auto it = changes.begin(); it != changes.end(); ++it, ++k) {
    if (change_columns_[k].second >= 0) continue;
    if (!first) out += ", ";
    first = false;
    append_json_string(out, it.key(), form);
    out += ": ";
    append_json_text(out, it.value(), form);
  }
  out.push_back('}');
}

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Json Statement::value(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt_, column);
    case SQLITE_NULL:
      return nullptr;
    default:
      // Blobs land here too and come back as their bytes in a string.
      return text(column);
  }
}

// Text values are copied, so the record stays usable after the next step. A query with two columns
// of one name needs an alias, or the record would hold that key twice.
Json Statement::row() const {
  Json record = Json::object();
  // Column names of one row are distinct, so members are appended without a lookup.
  auto& members = static_cast<Json::object_t::Container&>(record.get_ref<Json::object_t&>());
  int n = sqlite3_column_count(stmt_);
  members.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(stmt_, i);
    switch (sqlite3_column_type(stmt_, i)) {
      case SQLITE_INTEGER:
        members.emplace_back(name, static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i)));
        break;
      case SQLITE_FLOAT:
        members.emplace_back(name, sqlite3_column_double(stmt_, i));
        break;
      case SQLITE_NULL:
        members.emplace_back(name, nullptr);
        break;
      default:
        members.emplace_back(name, text(i));
    }
  }
  return record;
}

// Collecting starts with the next step, so a row already fetched by the caller is not included.
std::vector<Json> Statement::all_rows() {
  std::vector<Json> rows;
  while (step()) rows.push_back(row());
  return rows;
}

}  // namespace quillet::database::sql
