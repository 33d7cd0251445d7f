#include "app/startup.h"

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

}  // namespace quillet::app
