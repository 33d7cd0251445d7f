/*
 * Looks up user tables and their columns by exact name in USER_TABLES; a linear scan finds the
 * entry, whose address gives its index.
 */
#include "backend/database/user_tables.h"

#include <string>

#include "common/errors.h"

namespace quillet::database {

bool UserTable::has_column(std::string_view column) const {
  // A name holding a space could match across two neighbours, as "id name" would in " id name ".
  if (column.empty() || column.find(' ') != std::string_view::npos) return false;
  return columns.find(" " + std::string(column) + " ") != std::string_view::npos;
}

const UserTable* user_table(std::string_view name) {
  for (const UserTable& table : USER_TABLES)
    if (table.name == name) return &table;
  return nullptr;
}

std::size_t user_table_index(std::string_view name) {
  const UserTable* table = user_table(name);
  if (!table) fail("InvalidValue", "'" + std::string(name) + "' is not a table of user data");
  return static_cast<std::size_t>(table - USER_TABLES.data());
}

}  // namespace quillet::database
