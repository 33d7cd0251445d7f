// The day the program takes from the system clock, far in the future.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "test_paths.h"

namespace quillet {
namespace {

using quillet::testing::run_process;
using quillet::testing::TempDataDir;

TEST(ClockCallTest, DaysPastTheYear2262AreTakenAsThemselves) {
  TempDataDir dir{/*init=*/false};
  for (const std::string when : {"2262-04-12 12:00:00", "2263-01-01 12:00:00", "9999-06-01 12:00:00"}) {
    auto r = run_process({"faketime", when, QUILLET_BINARY, "call", "export_data"},
                         {"APPDATA=" + dir.root().string(), "XDG_CONFIG_HOME=" + (dir.root() / "c").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Json::parse(r.out)["exported_at"].get<std::string>().substr(0, 10), when.substr(0, 10));
  }
}

}  // namespace
}  // namespace quillet
