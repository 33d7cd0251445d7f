#include "app/startup.h"

#include <cstdlib>
#include <exception>
#include <iostream>

#include "backend/api/error_log.h"
#include "backend/database/database.h"

namespace quillet::app {

bool prepare_database() {
  try {
    database::init_db();
    return true;
  } catch (const std::exception& e) {
    api::log_error("startup crash");
    std::string path;
    try {
      path = database::get_db_path().string();
    } catch (...) {
    }
    std::cerr << "quillet: cannot open the database " << path << ": " << e.what() << "\n"
              << "The file was left untouched. Details are in " << api::error_log_path() << "\n";
    return false;
  }
}

void start_startup_backup(api::API&) {
  // The daily backup is not part of the program yet: nothing starts here for now.
}

void install_crash_hook() {
  std::set_terminate([] {
    if (std::current_exception()) api::log_error("startup crash");
    std::cerr << "quillet: unexpected failure; details are in " << api::error_log_path() << "\n";
    std::abort();
  });
}

}  // namespace quillet::app
