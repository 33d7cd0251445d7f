// A whole database copied into another store with SQLite's backup.
#include <string>

#include "backend/database/database.h"
#include "backend/database/store.h"

namespace quillet::database {

void Store::copy_to(Store& target) {
  sql::Connection& from = detail::thread_connection(*this);
  sql::Connection& to = detail::thread_connection(target);
  // An empty target takes the source's page size; a database in memory cannot change it later.
  sql::Statement size(from, "PRAGMA page_size");
  if (size.step()) to.exec(("PRAGMA page_size=" + size.text(0)).c_str());
  sqlite3_backup* backup = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
  if (!backup) sql::check(sqlite3_errcode(to.handle()), to.handle(), "copy of the database");
  const int stepped = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  // The backup commits without the commit hook: the answers kept for the target go here.
  target.state_->data_epoch.fetch_add(1);
  sql::check(stepped == SQLITE_DONE ? finished : stepped, to.handle(), "copy of the database");
}

}  // namespace quillet::database
