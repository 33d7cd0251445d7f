#pragma once
// An X display for window tests: a private Xvfb when the program is installed, else the
// display the tests run on.
#include <cstdlib>
#include <memory>
#include <string>

#include "support/test_support.h"

namespace quillet::testing {

class VirtualDisplay {
 public:
  VirtualDisplay() {
    if (::system("command -v Xvfb >/dev/null 2>&1") == 0) {
      server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
          "Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"});
      // Xvfb writes its display number once it accepts connections.
      if (auto line = server_->wait_for_line("", 30)) name_ = ":" + *line;
    } else if (const char* display = std::getenv("DISPLAY"); display && *display) {
      name_ = display;
    }
  }
  // ":N", or empty when no display could be had.
  const std::string& name() const { return name_; }

 private:
  std::unique_ptr<ChildProcess> server_;
  std::string name_;
};

}  // namespace quillet::testing
