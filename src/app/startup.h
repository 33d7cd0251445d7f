#pragma once
// Start-up steps shared by every way of running the program.
#include <filesystem>
#include <string>
#include <thread>

#include "backend/database/database.h"

namespace quillet::app {

// The data folder: $APPDATA/Quillet, or ~/Quillet without APPDATA, read from the environment
// once, at the first call. Nothing below the start-up code reads the environment for it.
const std::filesystem::path& data_folder();

// Creates the data folder when missing and opens and prepares the database in it. The store
// lives until the process ends (detached threads may use it to the last). On failure writes one
// "startup crash" record to the error log, tells the user on standard error and answers null;
// the data file is left as it was.
database::Store* prepare_database();

// The start-up backup: `auto_backup` with its default, once, on a background thread of low
// priority; its answer is dropped. The caller owns the thread, which is joined when it goes
// (a backup that is being written is finished, not cut off). The thread calls through an API
// object of its own, so it never uses one that start-up has already ended.
std::jthread start_startup_backup(database::Store& store);

// For a process that runs on (the window, browser mode): a block of 1 MiB or more is mapped by
// itself, so it goes back to the system as soon as it is freed. The allocator's default raises
// that bound to the size of the largest block freed so far, so after the start-up backup's
// export the next blocks of up to 30 MB came from the threads' heaps, which keep them resident.
void return_large_blocks_when_freed();

// The sentence that sends the user to the error log, or says that it could not be written
// (`logged`: what log_error answered).
std::string where_details_are(bool logged);

// Makes a failure that escapes any thread leave a "startup crash" record before the process
// ends with it.
void install_crash_hook();

}  // namespace quillet::app
