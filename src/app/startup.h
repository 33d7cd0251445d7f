#pragma once
// Start-up steps shared by every way of running the program.
namespace quillet::app {

// Prepares the database. On failure writes one "startup crash" record to the error log,
// tells the user on standard error and answers false; the data file is left as it was.
bool prepare_database();

}  // namespace quillet::app
