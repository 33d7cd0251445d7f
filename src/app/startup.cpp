#include "app/startup.h"

#include <cstdlib>
#include <exception>
#include <iostream>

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
    std::cerr << "quillet: cannot open the database " << (database::data_dir_location() / "quillet.db").string() << ": " << e.what()
              << ". The file was left untouched. " << where_details_are(logged) << "\n";
    return false;
  }
}

void start_startup_backup(api::API&) {
  // The daily backup is not part of the program yet: nothing starts here for now.
}

void install_crash_hook() {
  std::set_terminate([] {
    const bool logged = std::current_exception() && api::log_error("startup crash");
    std::cerr << "quillet: unexpected failure. " << where_details_are(logged) << "\n";
    std::abort();
  });
}

}  // namespace quillet::app
