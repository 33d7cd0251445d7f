// import_data with any document text, on a temporary database that holds data of every kind:
// the import answers JSON (a summary or a refusal) or fails as a logged failure, and whatever it
// left in the file can be exported again as JSON that reads back. After an import that answers
// success, every read operation and a rebuild succeed on what it stored. Nothing else may happen
// (a crash, a sanitizer report, a hang, an answer that is not JSON, a read that fails).
//
// Input: the document's text. Transports hand the import only valid UTF-8 text (it arrives as a
// JSON string), so other bytes are skipped.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "backend/api/api.h"
#include "backend/database/database.h"
#include "common/dates.h"
#include "common/json_text.h"
#include "read_calls.h"

namespace {

using quillet::Json;

// The answer travels as JSON text; it must read back.
void check_json(const Json& value) {
  const std::string text = quillet::to_json_text(value, quillet::JsonForm::backup);
  if (!quillet::try_parse_json(text)) std::abort();
}

struct Setup {
  Setup() {
    root = std::filesystem::temp_directory_path() / ("quillet-import-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "config");
    ::setenv("APPDATA", root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    std::filesystem::create_directories(root / "Quillet");
    store = new quillet::database::Store(root / "Quillet" / "quillet.db");
    store->init_db();
    api = new quillet::api::API(*store);
    seed();
  }

  // Data of every table, so that an import replaces something and its safety copy holds it.
  void seed() {
    Json topic = api->call("add_topic", Json::array({Json{{"name", "Algebra"}, {"subject", "Math"}}}))["topic"];
    api->call("add_exam", Json::array({Json{{"name", "Finals"}, {"subject", "Math"}, {"exam_date", "2026-06-01"}}}));
    api->call("add_flashcard", Json::array({Json{{"question", "2+2"}, {"answer", "4"}, {"topic_id", topic["id"]}}}));
    api->call("add_special_date",
              Json::array({Json{
                  {"name", "Trip"}, {"start_date", "2026-04-01"}, {"end_date", "2026-04-03"}, {"date_type", "off"}}}));
    Json sport = api->call("add_fitness_sport", Json::array({Json{{"name", "Running"}}}))["sport"];
    api->call("add_fitness_workout", Json::array({Json{{"sport_id", sport["id"]}, {"scheduled_date", "2026-03-03"}}}));
  }

  std::filesystem::path root;
  quillet::database::Store* store = nullptr;
  quillet::api::API* api = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quillet::ScopedFixedClock clock("2026-03-02");
  static Setup setup;
  const std::string text(reinterpret_cast<const char*>(data), size);
  Json argument;
  try {
    argument = Json(text);
    (void)argument.dump();  // throws on text that is not valid UTF-8
  } catch (const std::exception&) {
    return 0;
  }
  bool imported = false;
  try {
    const Json answer = setup.api->call("import_data", Json::array({std::move(argument)}));
    check_json(answer);
    imported = answer.is_object() && answer.value("success", false);
  } catch (const std::exception&) {
    // A failure the frame logged and passed on; the transaction left the data as it was.
  }
  // Every value an import stored is one the reads and the rebuilds can use.
  if (imported) {
    for (const quillet::testing::ReadCall& c : quillet::testing::every_read_call()) {
      try {
        check_json(setup.api->call(c.operation, c.args));
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s failed after an accepted import: %s\n", c.operation, e.what());
        std::abort();
      }
    }
  }
  // Whatever is in the file now must still read and travel as JSON.
  try {
    check_json(setup.api->call("export_data"));
  } catch (const std::exception&) {
    std::abort();
  }
  return 0;
}
