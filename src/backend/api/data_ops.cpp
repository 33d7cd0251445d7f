// export_data, import_data and the backups: auto_backup, backup_now, list_backups and
// restore_backup.
//
// Nothing the user has is ever at stake in an import: the document is checked before anything
// is touched, the current data is first saved as a safety copy in the backups folder, and the
// clearing and the restoring run as one write transaction, so a failure or a crash anywhere
// leaves the previous data as it was. An entry the database refuses is skipped and the rest goes
// on: a topic or session is one statement, which undoes itself when refused; an entry of the
// other tables is restored in a savepoint of its own.
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "backend/api/backup_files.h"
#include "backend/api/call_progress.h"
#include "backend/api/flashcards.h"
#include "backend/api/import_checks.h"
#include "backend/api/import_document.h"
#include "backend/api/import_rows.h"
#include "backend/api/input.h"
#include "backend/api/operations.h"
#include "backend/api/stored_values.h"
#include "backend/database/database.h"
#include "backend/database/user_tables.h"
#include "backend/version/version.h"
#include "common/convert.h"
#include "common/dates.h"
#include "common/errors.h"
#include "common/halt_point.h"
#include "common/json_text.h"

namespace quillet::api {
namespace fs = std::filesystem;
namespace {

// The settings that belong to this installation and never travel.
const char* const INSTALLATION_KEYS[] = {"auto_start", "auto_start_actual", "first_run"};

Json without_installation_keys(Json settings) {
  for (const char* key : INSTALLATION_KEYS) settings.erase(key);
  return settings;
}

Json export_data(API& api, const Arguments&) {
  database::Store& store = api.store();
  // One moment of the file, even while other calls change it.
  database::ReadTransaction snapshot(store);
  Json settings = without_installation_keys(store.get_settings());
  Json doc = Json::object();
  doc["quillet_version"] = version::APP_VERSION;
  doc["exported_at"] = now_timestamp();
  doc["topics"] = store.get_all_topics();
  doc["sessions"] = store.get_all_sessions();
  doc["exams"] = store.get_all_exams();
  doc["flashcards"] = store.get_all_flashcards();
  doc["special_dates"] = store.get_own_special_dates();
  doc["study_restrictions"] = store.get_all_study_restrictions();
  doc["fitness_sports"] = store.get_all_fitness_sports();
  doc["fitness_workouts"] = store.get_all_fitness_workouts();
  doc["fitness_exercises"] = store.get_all_fitness_exercises();
  doc["settings"] = std::move(settings);
  return doc;
}

// The export in the backup file form (one line, UTF-8 as itself, no final line break): the text
// of export_data's document, written table by table straight from the rows.
std::string export_text(database::Store& store) {
  const database::Store::SmallCacheScope read_once(store);
  database::ReadTransaction snapshot(store);
  Json settings = without_installation_keys(store.get_settings());
  std::string out = "{\"quillet_version\": " + to_json_text(Json(version::APP_VERSION), JsonForm::backup) +
                    ", \"exported_at\": " + to_json_text(Json(now_timestamp()), JsonForm::backup);
  for (const database::UserTable& table : database::USER_TABLES) {
    out += ", \"" + std::string(table.name) + "\": ";
    // Exams carry topic_ids as lists, decoded from their stored text.
    if (table.name == "exams")
      out += to_json_text(store.get_all_exams(), JsonForm::backup);
    else
      store.append_records_text(std::string(table.name), out);
  }
  out += ", \"settings\": " + to_json_text(settings, JsonForm::backup) + "}";
  return out;
}

Json refusal(const std::string& error) { return Json{{"success", false}, {"error", error}}; }

// The export as the text of a file for the pages to save, in the backup file's form (a real
// keeps its point, which the pages' own JSON writer would drop), with a name to offer.
Json export_file(API& api, const Arguments&) {
  database::Store& store = api.store();
  return Json{{"name", "quillet-export-" + today_string() + ".json"}, {"text", export_text(store)}};
}

Json auto_backup(API& api, const Arguments& args) {
  database::Store& store = api.store();
  try {
    Json keep_arg = args.get(0, 7);
    if (!keep_arg.is_number_integer() || keep_arg.get<std::int64_t>() < 1)
      return refusal("keep must be a positive whole number, not " + keep_arg.dump());
    const auto keep = keep_arg.get<std::int64_t>();
    fs::path dir = backups::folder(store.folder());
    backups::remove_abandoned(dir);
    std::string name = std::string(backups::DAILY_PREFIX) + today_string() + std::string(backups::SUFFIX);
    // The first run of the day wins; later runs leave its file as it is, so they make no export
    // either: each start after the first would read the whole file only to drop the text.
    if (!backups::exists(dir, name)) backups::write_new(dir, name, export_text(store));
    backups::prune(dir, backups::DAILY_PREFIX, static_cast<std::size_t>(keep));
    return Json{{"success", true}, {"file", (dir / name).string()}};
  } catch (const std::exception& e) {
    return refusal(e.what());
  }
}

Json backup_now(API& api, const Arguments&) {
  database::Store& store = api.store();
  try {
    const std::string text = export_text(store);
    fs::path dir = backups::folder(store.folder());
    backups::remove_abandoned(dir);
    std::string name = backups::timed_name(dir, backups::MANUAL_PREFIX);
    if (!backups::write_new(dir, name, text)) return refusal("the file " + name + " appeared meanwhile");
    backups::prune(dir, backups::MANUAL_PREFIX, backups::MANUAL_KEEP);
    return Json{{"success", true}, {"file", (dir / name).string()}, {"name", name}};
  } catch (const std::exception& e) {
    return refusal(e.what());
  }
}

// --- import ---------------------------------------------------------------------------

// nlohmann's message without its "[json.exception.parse_error.101] " tag.
std::string parse_reason(std::string message) {
  if (!message.empty() && message.front() == '[') {
    auto close = message.find("] ");
    if (close != std::string::npos) message.erase(0, close + 2);
  }
  return message;
}

// The parts of the document an import reads: the tables in the order of USER_TABLES, read as
// compact rows, then the settings.
constexpr std::size_t SETTINGS_PART = database::USER_TABLE_COUNT;

const std::vector<import::Key>& document_keys() {
  static const std::vector<import::Key> keys = [] {
    std::vector<import::Key> out;
    out.reserve(database::USER_TABLE_COUNT + 1);
    // The names are literals, so their views end in a NUL.
    for (const database::UserTable& table : database::USER_TABLES) out.push_back({table.name.data(), true});
    out.push_back({"settings", false});
    return out;
  }();
  return keys;
}

// Reasons to refuse a document before anything is touched; empty when it may be imported.
std::string refusal_reason(const import::Document& doc) {
  if (doc.type_name != "object")
    return "This is not a Quillet export: the file holds a JSON " + doc.type_name +
           ", not an object with topics, sessions and settings.";
  bool any = false;
  for (std::size_t i = 0; i < SETTINGS_PART; ++i) any = any || doc.parts[i].present;
  if (!any)
    return "This is not a Quillet export: the file holds none of topics, sessions, exams, flashcards, "
           "special_dates, study_restrictions, fitness_sports, fitness_workouts or fitness_exercises.";
  const import::Part& settings = doc.parts[SETTINGS_PART];
  if (settings.present && settings.value.is_object()) {
    // The planner reads these as whole numbers on every change of the plan.
    for (const char* key : {"max_sessions_per_day", "daily_goal_minutes", "default_session_duration"}) {
      auto it = settings.value.find(key);
      if (it == settings.value.end() || it->is_null()) continue;
      try {
        to_whole(*it, key);
      } catch (const std::exception&) {
        return "The file's setting " + std::string(key) + " is not a whole number (" + it->dump() +
               "); nothing was imported.";
      }
    }
  }
  return {};
}

// The changes to write after a plain insert: the listed keys the entry holds (`skip_null`:
// leaving out null values).
Json present_keys(const Json& entry, std::initializer_list<const char*> keys, bool skip_null) {
  Json changes = Json::object();
  for (const char* key : keys) {
    auto it = entry.find(key);
    if (it != entry.end() && !(skip_null && it->is_null())) changes[key] = *it;
  }
  return changes;
}

// The id the insert stored: a whole number is stored as its text.
std::string entry_id(const Json& entry) { return required_id_arg(field(entry, "id"), "the entry's id"); }

void restore_entry(database::Store& store, const std::string& table, const Json& entry) {
  stored::check_record(table, entry);
  if (table == "exams") return store.add_exam(entry);
  // A backup brings back the card's review history and its link to the card it reverses too;
  // a document from before those columns simply lacks them.
  if (table == "flashcards") return restore_card(store, entry);
  // A repeating entry keeps the series it belongs to.
  if (table == "special_dates") {
    // A busy calendar's entry belongs to a subscription this document does not bring.
    if (entry.contains("busy_calendar_id") && !entry["busy_calendar_id"].is_null())
      fail("InvalidValue", "an entry of a busy calendar comes with its subscription");
    store.add_special_date(entry);
    Json series = present_keys(entry, {"series_id", "series_rule"}, true);
    if (!series.empty()) store.update_special_date(entry_id(entry), series);
    return;
  }
  if (table == "study_restrictions") {
    store.add_study_restriction(entry);
    Json series = present_keys(entry, {"series_id", "series_rule"}, true);
    if (!series.empty()) store.update_study_restriction(entry_id(entry), series);
    return;
  }
  if (table == "fitness_sports") {
    store.add_fitness_sport(entry);
    Json week = present_keys(entry, {"weekdays"}, true);
    if (!week.empty()) store.update_fitness_sport(entry_id(entry), week);
    return;
  }
  if (table == "fitness_workouts") {
    store.add_fitness_workout(entry);
    Json kept = present_keys(entry, {"difficulty", "completion_undo"}, true);
    if (!kept.empty()) store.update_fitness_workout(entry_id(entry), kept);
    return;
  }
  if (table == "fitness_exercises") return store.add_fitness_exercise(entry);
}

// The progress of the import now running, or of the last one: entries of the document restored
// or skipped.
CallProgress& import_progress() {
  static CallProgress progress;
  return progress;
}

Json get_import_progress(API&, const Arguments&) { return import_progress().to_json(); }

// Whether a failure is the entry's own fault (skip it) rather than the file's (stop).
bool entry_refused(const Failure& f) { return f.kind() != "StorageError"; }

Json import_data(API& api, const Arguments& args) {
  database::Store& store = api.store();
  Json text = args.get(0, "");
  if (text.is_null()) text = "";
  if (!text.is_string())
    return refusal("Invalid JSON: the import takes the document's text, not a " + std::string(text.type_name()));
  import::Reading reading = import::read_document(text.get_ref<const std::string&>(), document_keys());
  if (reading.too_large)
    return refusal("The file is too large to import: " + reading.error + "; nothing was imported.");
  if (!reading.document) return refusal("Invalid JSON: " + parse_reason(reading.error));
  text = nullptr;  // the document read is all that is needed from here on
  const import::Document& doc = *reading.document;
  if (std::string why = refusal_reason(doc); !why.empty()) return refusal(why);
  const import::Part& settings = doc.parts[SETTINGS_PART];
  if (settings.present && !settings.value.is_object())
    fail("InvalidValue", std::string("the document's settings must be a map, not ") + settings.value.type_name());

  std::size_t total = 0;
  for (std::size_t i = 0; i < SETTINGS_PART; ++i) {
    const import::Part& part = doc.parts[i];
    if (part.is_list) total += part.compact.size() + part.compact.others;
  }

  // From here to the commit everything is one transaction: all of it lands, or none.
  database::WriteTransaction tx(store);
  ProgressRunning running(import_progress(), total);
  fs::path safety;
  try {
    const std::string current = export_text(store);
    fs::path dir = backups::folder(store.folder());
    backups::remove_abandoned(dir);
    std::string name = backups::timed_name(dir, backups::SAFETY_PREFIX);
    if (!backups::write_new(dir, name, current)) fail("FileError", name + " appeared meanwhile");
    backups::prune(dir, backups::SAFETY_PREFIX, backups::SAFETY_KEEP);
    safety = dir / name;
  } catch (const std::exception& e) {
    return refusal(std::string("Nothing was imported: the safety copy of your current data could not be saved (") +
                   e.what() + ").");
  }
  halt_point("import-safety-copy");

  store.clear_all_data();
  halt_point("import-cleared");

  std::size_t seen = 0;
  long long given = 0, topics = 0, sessions = 0;
  // Runs one entry's restore: counted when it lands, skipped when refused, the end of the import
  // on a fault of the file.
  // An entry that is no map is skipped without trying.
  auto restore_one = [&](const std::string& table, bool is_map, auto&& restore) {
    ++given;
    try {
      if (is_map) {
        restore();
        if (table == "topics") ++topics;
        if (table == "sessions") ++sessions;
      }
    } catch (const Failure& f) {
      if (!entry_refused(f)) throw;
    }
    import_progress().done.store(static_cast<long long>(++seen), std::memory_order_relaxed);
    if (seen == total / 2) halt_point("import-half");
  };
  for (std::size_t i = 0; i < SETTINGS_PART; ++i) {
    const import::Part& part = doc.parts[i];
    if (!part.is_list) continue;
    const std::string table(database::USER_TABLES[i].name);
    const import::CompactList& list = part.compact;
    for (std::size_t k = 0; k < list.others; ++k) restore_one(table, false, [] {});
    // Topics and sessions, nearly all of a document, are bound straight from their rows; an
    // entry of the other tables is made a map and stored as its add operation stores it.
    if (table == "topics" || table == "sessions") {
      import::RowRestore rows(store, table, list);
      import::EntryChecks checks(table, list);
      for (std::size_t k = 0; k < list.size(); ++k)
        restore_one(table, true, [&] {
          checks.check(k);
          rows.restore(k);
        });
      continue;
    }
    for (std::size_t k = 0; k < list.size(); ++k) {
      restore_one(table, true, [&] {
        const Json entry = list.entry_value(k);
        database::WriteTransaction entry_tx(store);
        restore_entry(store, table, entry);
        entry_tx.commit();
      });
    }
  }

  if (settings.present) {
    Json values = without_installation_keys(settings.value);
    if (!values.empty()) store.update_settings(values);
  }

  long long stored = 0;
  for (const database::UserTable& table : database::USER_TABLES) stored += store.count_rows(std::string(table.name));
  halt_point("import-commit");
  tx.commit();
  // No replanning: the sessions stay exactly as the document holds them.
  return Json{{"success", true},
              {"topics", topics},
              {"sessions", sessions},
              {"skipped", given - stored},
              {"safety_copy", safety.string()}};
}

// --- the backups folder in the pages --------------------------------------------------

// The file's last change as a timestamp string to the second, and in nanoseconds for sorting.
std::pair<std::string, long long> modified(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  std::time_t secs = st.st_mtim.tv_sec;
  std::tm local{};
  localtime_r(&secs, &local);
  LocalDateTime t;
  t.date = std::chrono::sys_days(std::chrono::year(local.tm_year + 1900) /
                                 std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)) /
                                 std::chrono::day(static_cast<unsigned>(local.tm_mday)));
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  return {format_timestamp(t), static_cast<long long>(secs) * 1000000000LL + st.st_mtim.tv_nsec};
}

Json list_backups(API& api, const Arguments&) {
  database::Store& store = api.store();
  fs::path dir = backups::folder(store.folder());
  std::vector<std::pair<long long, Json>> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    auto kind = backups::kind_of(name);
    std::error_code ec;
    if (!kind || !backups::is_plain_file(entry)) continue;
    auto size = entry.file_size(ec);
    auto [when, order] = modified(entry.path());
    found.emplace_back(
        order,
        Json{{"name", name}, {"kind", *kind}, {"modified", when}, {"size", ec ? 0 : static_cast<long long>(size)}});
  }
  // Newest first; equal times by name, the later name first.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second["name"].template get<std::string>() > b.second["name"].template get<std::string>();
  });
  Json files = Json::array();
  for (auto& [order, file] : found) files.push_back(std::move(file));
  return Json{{"folder", dir.string()}, {"files", files}};
}

Json restore_backup(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const Json& name_arg = args.at(0);
  if (!name_arg.is_string()) fail("InvalidValue", "restore_backup needs the name of a backup file");
  const std::string name = name_arg.get<std::string>();
  // Only a file of the backups folder itself, by its plain name.
  if (!backups::kind_of(name) || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
    return refusal("'" + name + "' is not the name of a backup file");
  std::string why;
  std::optional<std::string> bytes = backups::read_file(backups::folder(store.folder()), name, why);
  if (!bytes) return refusal("the backup file " + name + " " + why);
  Json result = api.call("import_data", Json::array({std::move(*bytes)}));
  result["file"] = name;
  return result;
}

}  // namespace

void register_data_operations(Registry& registry) {
  registry.add("export_data", export_data, [](API& api, const Arguments&) { return export_text(api.store()); });
  registry.add("export_file", export_file);
  registry.add("import_data", import_data);
  registry.add("get_import_progress", get_import_progress);
  registry.add("auto_backup", auto_backup);
  registry.add("backup_now", backup_now);
  registry.add("list_backups", list_backups);
  registry.add("restore_backup", restore_backup);
}

}  // namespace quillet::api
