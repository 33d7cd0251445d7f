#pragma once
// The files of the backups folder (internal to the API).
//
// Three kinds of copies of the whole data set live there, told apart by their names:
//   quillet-backup-<date>.json                  the daily backup, the newest `keep` kept
//   quillet-manual-<date>-<hhmmss>.json         made by "back up now", the newest MANUAL_KEEP kept
//   quillet-before-import-<date>-<hhmmss>.json  saved before an import, the newest SAFETY_KEEP kept
// Each pruning looks at its own prefix only, so no kind ever removes another.
//
// Files are written to a hidden temporary name in the same folder, flushed to the disk, and
// then renamed into place without replacing anything: a copy cut short never shows under a
// real name.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::api::backups {

inline constexpr std::string_view DAILY_PREFIX = "quillet-backup-";
inline constexpr std::string_view MANUAL_PREFIX = "quillet-manual-";
inline constexpr std::string_view SAFETY_PREFIX = "quillet-before-import-";
inline constexpr std::string_view SUFFIX = ".json";
inline constexpr std::size_t MANUAL_KEEP = 7;
inline constexpr std::size_t SAFETY_KEEP = 3;

// The backups folder beside the database file, created when missing.
std::filesystem::path folder(const std::filesystem::path& data_folder);

// Whether `dir`/`name` exists, as a file, a link or anything else.
bool exists(const std::filesystem::path& dir, const std::string& name);

// Writes `bytes` as `dir`/`name` unless that name exists already. Answers whether it wrote.
bool write_new(const std::filesystem::path& dir, const std::string& name, std::string_view bytes);

// `prefix` + the local date and time of now + ".json", made unique in `dir` by a counter.
std::string timed_name(const std::filesystem::path& dir, std::string_view prefix);

// The names in `dir` that start with `prefix` and end with ".json", sorted as text.
std::vector<std::string> names_with(const std::filesystem::path& dir, std::string_view prefix);

// Removes all but the last `keep` of names_with(dir, prefix). Answers the names removed.
std::vector<std::string> prune(const std::filesystem::path& dir, std::string_view prefix, std::size_t keep);

// "daily", "manual" or "safety" for a name of one of the three kinds, else nullopt.
std::optional<std::string> kind_of(std::string_view name);

// The largest backup file that is read: as large as an import text a page may send.
inline constexpr std::size_t MAX_FILE_BYTES = std::size_t{384} * 1024 * 1024;

// The bytes of `dir`/`name` when it is a regular file of at most MAX_FILE_BYTES, opened without
// following a link and without waiting for a writer (a pipe or a device under a backup's name is
// refused, not read). Otherwise nullopt, and `why` says what the file is.
std::optional<std::string> read_file(const std::filesystem::path& dir, const std::string& name, std::string& why);

// Whether the entry is a regular file itself, not a link to one.
bool is_plain_file(const std::filesystem::directory_entry& entry);

// Removes temporary files that a writer which no longer runs left behind.
void remove_abandoned(const std::filesystem::path& dir);

}  // namespace quillet::api::backups
