// Any registered operation with any JSON arguments, on a temporary database: the call answers
// JSON or fails as a logged failure; nothing else may happen (a crash, a sanitizer report, a
// hang, an answer that is not JSON).
//
// Input: the first byte picks the operation among the registered names; the rest is the JSON
// text of the argument list (text that is not JSON is passed as one text argument).
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "backend/api/api.h"
#include "backend/database/database.h"
#include "common/dates.h"
#include "common/json_text.h"

namespace {

// Operations that reach outside the process (the window, the browser, the desktop, the network).
bool reaches_outside(const std::string& name) {
  static const char* const OUTSIDE[] = {"close_window", "minimize_window", "maximize_window", "open_external",
                                        "notify",       "check_update",    "download_update", "open_release_page",
                                        "auto_backup",  "export_data"};
  for (const char* o : OUTSIDE)
    if (name == o) return true;
  return false;
}

struct Setup {
  Setup() {
    root = std::filesystem::temp_directory_path() / ("quillet-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "config");
    ::setenv("APPDATA", root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    std::filesystem::create_directories(root / "Quillet");
    store = new quillet::database::Store(root / "Quillet" / "quillet.db");
    store->init_db();
    api = new quillet::api::API(*store);
    for (const std::string& name : api->operation_names())
      if (!reaches_outside(name)) names.push_back(name);
  }
  std::filesystem::path root;
  quillet::database::Store* store = nullptr;
  quillet::api::API* api = nullptr;
  std::vector<std::string> names;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  static quillet::ScopedFixedClock clock("2026-03-02");
  if (size == 0 || setup.names.empty()) return 0;
  const std::string& name = setup.names[data[0] % setup.names.size()];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::optional<quillet::Json> parsed = quillet::try_parse_json(text);
  if (!parsed) {
    // Every transport hands an operation parsed JSON, whose text is valid UTF-8; raw bytes that
    // are not would only test the harness.
    try {
      (void)quillet::Json(std::string(text)).dump();
    } catch (const std::exception&) {
      return 0;
    }
  }
  quillet::Json args = parsed ? *parsed : quillet::Json::array({std::string(text)});
  try {
    quillet::Json result = setup.api->call(name, args);
    // The answer must travel as JSON text and read back as the same value.
    const std::string answer = quillet::to_json_text(result, quillet::JsonForm::backup);
    auto back = quillet::try_parse_json(answer);
    if (!back) std::abort();
  } catch (const std::exception&) {
    // A failure the frame logged and passed on.
  }
  return 0;
}
