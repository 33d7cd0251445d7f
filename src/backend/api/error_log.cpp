#include "backend/api/error_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "backend/database/database.h"
#include "backend/version/version.h"
#include "common/dates.h"
#include "common/errors.h"

namespace quillet::api {

std::string error_log_path() { return (database::data_dir_location() / "logs" / "error.log").string(); }

std::string format_error_record(std::string_view timestamp, std::string_view context, const std::exception& e,
                                const std::vector<std::string>& calls) {
  std::string record = "\n[" + std::string(timestamp) + "] v" + version::APP_VERSION + " \u2014 " +
                       std::string(context) + "\n";
  record += "Trace (outermost call first):\n";
  if (calls.empty()) record += "  " + std::string(context) + "\n";
  for (const auto& call : calls) record += "  " + call + "\n";
  record += failure_kind(e) + ": " + e.what() + "\n";
  return record;
}

bool log_error(std::string_view context, std::exception_ptr failure, const std::vector<std::string>& calls) {
  try {
    if (!failure) failure = std::current_exception();
    std::string record;
    try {
      if (failure) std::rethrow_exception(failure);
      throw std::runtime_error("no failure was being handled");
    } catch (const std::exception& e) {
      record = format_error_record(now_timestamp(), context, e, calls);
    } catch (...) {
      record = format_error_record(now_timestamp(), context, std::runtime_error("unknown failure"), calls);
    }
    std::filesystem::path dir = database::data_dir() / "logs";
    std::filesystem::create_directories(dir);
    int fd = ::open((dir / "error.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ssize_t written = ::write(fd, record.data(), record.size());  // one append per record
    ::close(fd);
    return written == static_cast<ssize_t>(record.size());
  } catch (...) {
    return false;  // logging never fails its caller
  }
}

}  // namespace quillet::api
