/*
 * Turns a failure into one text record and appends it to logs/error.log under the data folder. The
 * logging call rethrows the exception it is given to learn its type, has the record formatted with
 * context and call trace, and hands it to a single write. On the way the message is shortened,
 * quoted values first and the whole text second. No state is kept between calls: the file is
 * opened and closed for each record.
 */
#include "backend/api/error_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "backend/version/version.h"
#include "common/dates.h"
#include "common/errors.h"
#include "common/utf8.h"

namespace quillet::api {

// log_error builds this path on its own, so a change of folder or file name belongs in both
// places.
std::string error_log_path(const std::filesystem::path& data_folder) {
  return (data_folder / "logs" / "error.log").string();
}

namespace {

// Where a cut of `text` at `at` bytes (or fewer) keeps every UTF-8 sequence whole.
std::size_t utf8_cut(std::string_view text, std::size_t at) {
  // text[at] is the first byte left out. While it continues a character the cut moves back: in the
  // 3 bytes of "aé" a cut at 2 falls inside é and becomes 1.
  if (at >= text.size()) return text.size();
  while (at > 0 && utf8::is_continuation(static_cast<unsigned char>(text[at]))) --at;
  return at;
}

void append_cut(std::string& out, std::string_view text, std::size_t keep) {
  const std::size_t n = utf8_cut(text, keep);
  out.append(text.substr(0, n));
  out += "\u2026[" + std::to_string(text.size() - n) + " more bytes]";
}

}  // namespace

std::string cut_quoted_values(std::string_view message) {
  std::string out;
  std::size_t i = 0;
  while (i < message.size()) {
    const char c = message[i];
    // A quote without a partner gives npos and is copied like any other character.
    const std::size_t close = c == '\'' || c == '"' ? message.find(c, i + 1) : std::string_view::npos;
    if (close == std::string_view::npos) {
      out.push_back(c);
      ++i;
      continue;
    }
    std::string_view inside = message.substr(i + 1, close - i - 1);
    out.push_back(c);
    if (inside.size() > QUOTED_VALUE_KEEP)
      append_cut(out, inside, QUOTED_VALUE_KEEP);
    else
      out.append(inside);
    out.push_back(c);
    i = close + 1;
  }
  // Measures the text after the quoted values were cut, and the byte count in this second mark
  // refers to that shortened text.
  if (out.size() > MESSAGE_KEEP) {
    std::string whole = std::move(out);
    out.clear();
    append_cut(out, whole, MESSAGE_KEEP);
  }
  return out;
}

std::string format_error_record(std::string_view timestamp, std::string_view context, const std::exception& e,
                                const std::vector<std::string>& calls) {
  std::string record =
      "\n[" + std::string(timestamp) + "] v" + version::APP_VERSION + " \u2014 " + std::string(context) + "\n";
  record += "Trace (outermost call first):\n";
  if (calls.empty()) record += "  " + std::string(context) + "\n";
  for (const auto& call : calls) record += "  " + call + "\n";
  record += failure_kind(e) + ": " + cut_quoted_values(e.what()) + "\n";
  return record;
}

bool log_error(const std::filesystem::path& data_folder, std::string_view context, std::exception_ptr failure,
               const std::vector<std::string>& calls) {
  try {
    // Taken before the inner try, whose own throw would otherwise become the current exception.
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
    std::filesystem::path dir = data_folder / "logs";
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
