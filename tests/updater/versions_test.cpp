// Version order and the acceptance rule for addresses.
#include <gtest/gtest.h>

#include "backend/updater/updater.h"
#include "backend/version/version.h"

namespace quillet {
namespace {

// Each pair is in strictly increasing PEP 440 order; the whole table was checked once against
// a published implementation of PEP 440 (Python's `packaging`, Version ordering).
const char* const ORDERED[] = {
    "1.0.dev0",  "1.0.dev1",    "1.0a1.dev1",  "1.0a1", "1.0a2",          "1.0b1",     "1.0rc1",    "1.0",
    "1.0+local", "1.0+local.1", "1.0+local.2", "1.0+1", "1.0.post1.dev1", "1.0.post1", "1.0.post2", "1.0.1",
    "1.1.dev1",  "1.1",         "1.10",        "2.0",   "1!0.1",          "1!1.0",
};

TEST(IsNewer, FollowsPep440Order) {
  // Compares each entry with each other one in both directions, and with itself. For example "1.0"
  // at index 7 is newer than "1.0rc1" at index 6, the reverse is not, and equal indexes must give
  // false.
  for (std::size_t i = 0; i < std::size(ORDERED); ++i) {
    for (std::size_t j = 0; j < std::size(ORDERED); ++j) {
      EXPECT_EQ(updater::is_newer(ORDERED[i], ORDERED[j]), i > j) << ORDERED[i] << " vs " << ORDERED[j];
    }
  }
}

TEST(IsNewer, Cases) {
  struct Case {
    // The offered version comes first and the installed one second; swapping them would turn the
    // expectations around.
    const char *remote, *local;
    bool newer;
  };
  // Two rules are covered. Versions that PEP 440 can read are compared by its order, where 1.3
  // equals 1.3.0. Other texts are compared by their runs of digits, with a missing run counting as
  // 0. The 20-digit numbers do not fit in 64 bits, so a conversion to a built-in integer would
  // break that case.
  const Case cases[] = {
      {"V1.3.1", "1.3.0", true},
      {"1.3.0", "1.3.0", false},
      {"1.3", "1.3.0", false},
      {"1.4.0rc1", "1.4.0", false},
      {"v1.4.0", "1.4.0rc1", true},
      {"1.4.0-rc.1", "1.4.0rc1", false},  // spellings of the same version
      {"1.4.0.alpha-2", "1.4.0a1", true},
      {"1.3.0-1", "1.3.0", true},  // "-1" is a post-release
      {"1.3.0post0", "1.3.0", true},
      {"01.03.1", "1.3.0", true},  // leading zeros do not count
      {"1.3.0+ubuntu1", "1.3.0", true},
      {"99999999999999999999.0", "99999999999999999998.9", true},  // numbers of any size
      {"build 2 of 1.4", "1.3.0", true},                           // not PEP 440: digit runs 2, 1, 4 against 1, 3, 0
      {"release", "1.3.0", false},                                 // no digits: 0
      {"r1.3.0-final", "1.3.0", false},                            // digit runs equal
      {"nightly 1.3.0.0.9", "1.3.0", false},                       // only the first four runs count
      {"1.3.0 beta 2", "1.3.0", true},                             // not PEP 440: runs 1, 3, 0, 2
  };
  for (const auto& c : cases) EXPECT_EQ(updater::is_newer(c.remote, c.local), c.newer) << c.remote << " vs " << c.local;
}

TEST(ParseDigits, FirstFourRuns) {
  // Runs stay strings, so their length is not limited by an integer type, and the text between
  // them is dropped.
  EXPECT_EQ(updater::parse_digits("build 2 of 1.4"), (std::vector<std::string>{"2", "1", "4"}));
  EXPECT_EQ(updater::parse_digits("1.2.3.4.5"), (std::vector<std::string>{"1", "2", "3", "4"}));
  // Text without digits gives a single "0" instead of an empty list, which lets it compare as the
  // lowest version.
  EXPECT_EQ(updater::parse_digits("none"), (std::vector<std::string>{"0"}));
}

TEST(UrlOk, AcceptsOnlyHttpsToKnownHosts) {
  auto c = updater::build_config();
  struct Case {
    // Json rather than string, because null and numbers must be turned down without an exception.
    Json address;
    bool ok;
  };
  const Case cases[] = {
      {"https://www.quillet.app/updates.json", true},
      {"https://quillet.app/x", true},
      {"https://DOWNLOADS.Quillet.App:8443/q.deb", true},
      {"https://user:pw@api.github.com/repos/x", true},
      {"https://objects.githubusercontent.com/anything", true},
      {"https://github-releases.githubusercontent.com/anything", true},
      {"https://github.com/quillet-app/quillet/releases/download/v1/q.deb", true},
      {"https://github.com/quillet-app/quillet-fork/releases/x", false},
      {"https://github.com/Quillet-App/quillet/releases/x", false},
      {"https://github.com/other/quillet/releases/x", false},
      {"HTTPS://www.quillet.app/x", false},
      {"http://www.quillet.app/x", false},
      {"https://www.quillet.app.evil.example/x", false},
      {"https://evil.example/www.quillet.app", false},
      {"https://www.quillet.app@evil.example/x", false},
      {"ftp://www.quillet.app/x", false},
      {nullptr, false},
      {42, false},
  };
  for (const auto& k : cases) EXPECT_EQ(updater::url_ok(k.address, c), k.ok) << k.address.dump();
}

TEST(BuildConfig, AddressesAndTheTestSeam) {
  ::unsetenv("QUILLET_UPDATE_RESOLVE");
  ::unsetenv("QUILLET_UPDATE_CA");
  // Both variables are removed first, so that values inherited from the calling shell cannot alter
  // the defaults checked here.
  auto c = updater::build_config();
  EXPECT_EQ(c.update_manifest(), "https://www.quillet.app/updates.json");
  EXPECT_EQ(c.releases_api(), "https://api.github.com/repos/quillet-app/quillet/releases/latest");
  EXPECT_EQ(c.releases_page(), "https://github.com/quillet-app/quillet/releases/latest");
  EXPECT_EQ(c.user_agent(), std::string("Quillet/") + version::APP_VERSION +
                                " (+https://github.com/quillet-app/quillet/releases/latest)");
  EXPECT_EQ(c.timeout_seconds, 15);
  EXPECT_TRUE(c.redirects.empty());
  EXPECT_TRUE(c.extra_ca_file.empty());
  EXPECT_EQ(c.download_dir.filename(), "Quillet-update");
  // rfind with position 0 returns 0 only when the text starts with the prefix, so this rules out a
  // folder of that name directly in the shared /tmp.
  EXPECT_NE(c.download_dir.string().rfind("/tmp/Quillet-update", 0), 0u);

  ::setenv("QUILLET_UPDATE_RESOLVE", "www.quillet.app:443:127.0.0.1, api.github.com:443:127.0.0.1:8443", 1);
  ::setenv("QUILLET_UPDATE_CA", "/tmp/ca.pem", 1);
  // The environment is read during this call. The variables are removed again before the checks,
  // so a failing one cannot leave them set for later tests.
  auto seam = updater::build_config();
  ::unsetenv("QUILLET_UPDATE_RESOLVE");
  ::unsetenv("QUILLET_UPDATE_CA");
  // The list is split at commas and the space after a comma is dropped. The entries stay as
  // written, with or without a target port.
  EXPECT_EQ(seam.redirects,
            (std::vector<std::string>{"www.quillet.app:443:127.0.0.1", "api.github.com:443:127.0.0.1:8443"}));
  EXPECT_EQ(seam.extra_ca_file, "/tmp/ca.pem");
  // The seam changes where connections go and which authority is accepted, while the manifest
  // address stays the same.
  EXPECT_EQ(seam.update_manifest(), c.update_manifest());
}

}  // namespace
}  // namespace quillet
