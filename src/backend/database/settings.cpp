// The settings store: one row per key, each value kept as JSON text.
#include "backend/database/database.h"
#include "backend/database/store.h"
#include "common/json_text.h"

namespace quillet::database {

Json Store::get_settings() {
  return detail::read(*this, [](sql::Connection& c) {
    Json out = Json::object();
    sql::Statement st(c, "SELECT key, value FROM settings");
    while (st.step()) {
      Json row = st.row();
      const Json& raw = row["value"];
      // A value that cannot be decoded, or a column that does not hold text, is handed back as
      // stored, so one bad row does not fail the whole read.
      std::optional<Json> decoded = raw.is_string() ? try_parse_json(raw.get<std::string>()) : std::nullopt;
      out[row["key"].get<std::string>()] = decoded ? *decoded : raw;
    }
    return out;
  });
}

// Keys missing from `updates` keep their rows, and a null value is stored as JSON null, not
// deleted.
Json Store::update_settings(const Json& updates) {
  if (!updates.is_object()) throw std::invalid_argument("settings updates must be a map");
  detail::write(*this, [&](sql::Connection& c) {
    sql::Statement st(c, "INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)");
    for (auto it = updates.begin(); it != updates.end(); ++it) {
      st.bind(1, it.key());
      st.bind(2, to_json_text(it.value()));
      st.run();
      // SQLite refuses new binds on a statement that has been stepped and not reset.
      st.reset();
    }
  });
  return get_settings();
}

}  // namespace quillet::database
