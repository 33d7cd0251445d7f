#pragma once
// The error log: logs/error.log in the data folder, appended to, never rotated.
//
// A record: an empty line, "[<timestamp>] v<version> — <context>", then the trace of the
// failure, its last line "<kind>: <message>". Thread-safe: each record is one append.
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::api {

// `data_folder` is the folder the database file lies in (database::Store::folder()).
std::string error_log_path(const std::filesystem::path& data_folder);
// Appends one record for `failure` (the exception being handled when null). Never throws;
// answers false when the record could not be written (the folder or the file is unwritable).
bool log_error(const std::filesystem::path& data_folder, std::string_view context, std::exception_ptr failure = nullptr,
               const std::vector<std::string>& calls = {});
// A failure's message as the log keeps it: every value quoted in it ('...' or "...") cut to its
// first QUOTED_VALUE_KEEP bytes, and the whole to MESSAGE_KEEP bytes, each cut marked with
// "\u2026[N more bytes]", so that a rejected megabyte of text costs the log a short line.
inline constexpr std::size_t QUOTED_VALUE_KEEP = 80;
inline constexpr std::size_t MESSAGE_KEEP = 2000;
std::string cut_quoted_values(std::string_view message);
// The record text, as log_error writes it (the message cut as above).
std::string format_error_record(std::string_view timestamp, std::string_view context, const std::exception& e,
                                const std::vector<std::string>& calls);

}  // namespace quillet::api
