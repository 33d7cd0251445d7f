#include "app/startup.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "backend/api/api.h"
#include "backend/api/error_log.h"
#include "backend/database/database.h"

namespace quillet::app {

std::string where_details_are(bool logged) {
  return logged ? "Details are in " + api::error_log_path() + "."
                : "The error log " + api::error_log_path() + " could not be written either.";
}

bool prepare_database() {
  try {
    database::data_dir();
  } catch (const std::exception& e) {
    // Nothing can be logged: the log lives in that folder.
    std::cerr << "quillet: " << e.what() << ".\n";
    return false;
  }
  try {
    database::init_db();
    return true;
  } catch (const std::exception& e) {
    const bool logged = api::log_error("startup crash");
    std::cerr << "quillet: cannot open the database " << (database::data_dir_location() / "quillet.db").string() << ": "
              << e.what() << ". The file was left untouched. " << where_details_are(logged) << "\n";
    return false;
  }
}

std::jthread start_startup_backup() {
  return std::jthread([] {
    // The window and the pages come first: the backup only uses time they leave.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    try {
      api::API api;
      api.call("auto_backup");
    } catch (...) {
      // auto_backup answers its own failures; anything else is logged by the frame already.
    }
  });
}

void install_crash_hook() {
  std::set_terminate([] {
    const bool logged = std::current_exception() && api::log_error("startup crash");
    std::cerr << "quillet: unexpected failure. " << where_details_are(logged) << "\n";
    std::abort();
  });
}

}  // namespace quillet::app
