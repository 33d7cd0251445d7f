#pragma once
// Start-up steps shared by every way of running the program.
#include <string>

namespace quillet::app {

// Prepares the database. On failure writes one "startup crash" record to the error log,
// tells the user on standard error and answers false; the data file is left as it was.
bool prepare_database();

// The start-up backup: `auto_backup` with its default, once, on a background thread of low
// priority that nothing waits for; its answer is dropped. The thread calls through an API
// object of its own, so it never uses one that start-up has already ended.
void start_startup_backup();

// The sentence that sends the user to the error log, or says that it could not be written
// (`logged`: what log_error answered).
std::string where_details_are(bool logged);

// Makes a failure that escapes any thread leave a "startup crash" record before the process
// ends with it.
void install_crash_hook();

}  // namespace quillet::app
