#pragma once
// Failures raised by the program itself. Each carries a short kind that the error log prints
// before the message ("InvalidValue: priority is not a whole number: 'x'").
#include <stdexcept>
#include <string>

namespace quillet {

class Failure : public std::runtime_error {
 public:
  Failure(std::string kind, const std::string& message) : std::runtime_error(message), kind_(std::move(kind)) {}
  const std::string& kind() const noexcept { return kind_; }

 private:
  std::string kind_;
};

[[noreturn]] inline void fail(std::string kind, const std::string& message) { throw Failure(std::move(kind), message); }

// The kind of any exception, for the last line of a logged failure.
std::string failure_kind(const std::exception& e);

}  // namespace quillet
