#include "app/startup.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <thread>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include "backend/api/api.h"
#include "backend/api/error_log.h"
#include "backend/database/database.h"

namespace quillet::app {

const std::filesystem::path& data_folder() {
  static const std::filesystem::path folder = database::data_dir_location();
  return folder;
}

std::string where_details_are(bool logged) {
  return logged ? "Details are in " + api::error_log_path(data_folder()) + "."
                : "The error log " + api::error_log_path(data_folder()) + " could not be written either.";
}

database::Store* prepare_database() {
  try {
    database::create_data_dir(data_folder());
  } catch (const std::exception& e) {
    // Nothing can be logged: the log lives in that folder.
    std::cerr << "quillet: " << e.what() << ".\n";
    return nullptr;
  }
  auto* store = new database::Store(data_folder() / "quillet.db");  // never destroyed: see the header
  try {
    store->init_db();
    return store;
  } catch (const std::exception& e) {
    const bool logged = api::log_error(data_folder(), "startup crash");
    std::cerr << "quillet: cannot open the database " << store->file().string() << ": " << e.what()
              << ". The file was left untouched. " << where_details_are(logged) << "\n";
    return nullptr;
  }
}

std::jthread start_startup_backup(database::Store& store) {
  return std::jthread([&store] {
    // The window and the pages come first: the backup only uses time they leave.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    try {
      api::API api(store);
      api.call("auto_backup");
    } catch (...) {
      // auto_backup answers its own failures; anything else is logged by the frame already.
    }
  });
}

void return_large_blocks_when_freed() {
  // Fixing the bound also fixes the heaps' trim threshold at its default (128 KiB).
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

void install_crash_hook() {
  std::set_terminate([] {
    const bool logged = std::current_exception() && api::log_error(data_folder(), "startup crash");
    std::cerr << "quillet: unexpected failure. " << where_details_are(logged) << "\n";
    std::abort();
  });
}

}  // namespace quillet::app
