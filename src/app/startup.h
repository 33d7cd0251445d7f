#pragma once
// Start-up steps shared by every way of running the program.
#include <string>

namespace quillet::api {
class API;
}

namespace quillet::app {

// Prepares the database. On failure writes one "startup crash" record to the error log,
// tells the user on standard error and answers false; the data file is left as it was.
bool prepare_database();

// The start-up backup: runs once per start on a background thread, beside the window.
// Not built yet; it will call `auto_backup` through `api` from here.
void start_startup_backup(api::API& api);

// The sentence that sends the user to the error log, or says that it could not be written
// (`logged`: what log_error answered).
std::string where_details_are(bool logged);

// Makes a failure that escapes any thread leave a "startup crash" record before the process
// ends with it.
void install_crash_hook();

}  // namespace quillet::app
