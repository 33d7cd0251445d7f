/*
 * Checks how settings are kept, by writing through the store and reading the raw text over a
 * separate SQLite connection, or the other way round. Values are stored as JSON text and must come
 * back with the same value and kind.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "backend/database/database.h"
#include "support/test_support.h"

namespace quillet::database {
namespace {

using quillet::testing::DataTest;

// Returns the raw stored text, or an empty string when the key has no row.
std::string stored_text(const std::filesystem::path& db, const std::string& key) {
  sqlite3* h = nullptr;
  sqlite3_open(db.c_str(), &h);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(h, "SELECT value FROM settings WHERE key = ?", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  std::string out = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
  sqlite3_finalize(st);
  sqlite3_close(h);
  return out;
}

TEST_F(DataTest, SettingsAreStoredAsJsonTextAndReadBackAsTheirKind) {
  const std::tuple<const char*, Json, const char*> cases[] = {
      {"first_run", false, "false"},
      {"desired_retention", "0.9", "\"0.9\""},
      {"user_name", "Zo\u00eb", "\"Zo\\u00eb\""},
      {"memory_calibration", 1.0, "1.0"},
      {"custom_key", Json{{"a", Json::array({1, 2.5})}}, "{\"a\": [1, 2.5]}"},
      {"tiny", 1e-05, "1e-05"},
  };
  for (const auto& [key, value, text] : cases) {
    Json all = quillet::testing::test_store().update_settings({{key, value}});
    EXPECT_EQ(stored_text(dir_.db_path(), key), text) << key;
    EXPECT_EQ(all[key], value) << key;
    // Checked apart from the value, since 1.0 and 1 compare as equal.
    EXPECT_EQ(all[key].type(), value.type()) << key;
  }
  // Four of the six keys replace defaults, so 13 defaults plus custom_key and tiny make 15.
  EXPECT_EQ(quillet::testing::test_store().get_settings().size(), 15u);
}

TEST_F(DataTest, TextThatIsNotJsonReadsBackAsStored) {
  sqlite3* h = nullptr;
  sqlite3_open(dir_.db_path().c_str(), &h);
  // Written around the store, which would have added JSON quotes.
  sqlite3_exec(h, "INSERT INTO settings VALUES ('foreign', 'not json at all')", nullptr, nullptr, nullptr);
  sqlite3_close(h);
  EXPECT_EQ(quillet::testing::test_store().get_settings()["foreign"], "not json at all");
}

}  // namespace
}  // namespace quillet::database
