// The verified download against a real HTTPS server on loopback.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "backend/updater/updater.h"
#include "updater/update_server.h"

namespace quillet {
namespace {

using testing::UpdateServer;

// Exercises updater::download against a loopback HTTPS server and checks both the JSON answer and
// what stays in the download folder. Each fixture test starts its own server, whose config sends
// the known hosts to it, and SetUp publishes a payload with its digest under one route. Members
// are initialised in declaration order, so server has to stay ahead of the config and source that
// are taken from it. The Sha256 test stands apart and checks the hash function that the fixture
// relies on for its digest.
struct DownloadTest : ::testing::Test {
  UpdateServer server;
  updater::Config config = server.config();
  // The length is 200003 bytes: three full blocks of 65536 make 196608, and a short last block of
  // 3395 ends in the marker.
  std::string payload = std::string(200000, 'q') + "end";  // several 64 KiB blocks
  std::filesystem::path source = server.dir() / "payload.bin";
  std::string digest;
  void SetUp() override {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is hashed.
    std::ofstream(source, std::ios::binary) << payload;
    digest = updater::sha256_of(source);
    server.route("/dl/quillet_1.4.0_amd64.deb", Json{{"file", source.string()}});
  }
  std::string url(const std::string& path = "/dl/quillet_1.4.0_amd64.deb") const {
    return server.base("downloads.quillet.app") + path;
  }
  // With the error_code overload a missing folder gives an empty list instead of an exception, so
  // an empty result means either no folder or no entries.
  std::vector<std::string> folder() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(config.download_dir, ec))
      names.push_back(e.path().filename());
    return names;
  }
};

TEST(Sha256, KnownDigests) {
  auto dir = std::filesystem::temp_directory_path();
  // A case without a digest of its own has it worked out by the openssl tool in the loop below.
  struct Case {
    std::string content, digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1048576 + 3, 'a'), ""},  // crosses a 1 MiB block: compared with the openssl tool
  };
  for (const auto& c : cases) {
    auto file = dir / "quillet-sha-test.bin";
    std::ofstream(file, std::ios::binary) << c.content;
    std::string expected = c.digest;
    if (expected.empty()) {
      // With -r the tool prints the digest first and the file name after it, so the first 64
      // characters are the hexadecimal SHA-256.
      auto r = testing::run_process({"openssl", "dgst", "-sha256", "-r", file.string()});
      expected = r.out.substr(0, 64);
    }
    // Only the size is printed on failure, since the last content is over a megabyte long.
    EXPECT_EQ(updater::sha256_of(file), expected) << c.content.size();
    std::filesystem::remove(file);
  }
  // A file that cannot be opened has to throw; a returned digest would be that of no data and
  // could pass for a real one.
  EXPECT_ANY_THROW(updater::sha256_of(dir / "quillet-no-such-file"));
}

TEST_F(DownloadTest, VerifiedFileIsKeptInThePrivateFolder) {
  std::ofstream(config.download_dir.parent_path() / "x");  // nothing else in the cache matters
  Json r = updater::download(
      url(),
      [&] {
        // The expected digest is handed over in upper case, while the answer is compared with the
        // lower-case form below: letter case must not matter on input and is normalised on output.
        // The cast to unsigned char is there because toupper is undefined for negative values.
        std::string upper = digest;
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
      }(),
      config);
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["path"], (config.download_dir / "quillet_1.4.0_amd64.deb").string());
  EXPECT_EQ(r["sha256"], digest);
  EXPECT_EQ(r["error"], nullptr);
  EXPECT_EQ(updater::sha256_of(r["path"].get<std::string>()), digest);
  // Comparing the whole listing also catches a temporary or partial file left beside the finished
  // one.
  EXPECT_EQ(folder(), std::vector<std::string>{"quillet_1.4.0_amd64.deb"});
  struct stat st {};
  ASSERT_EQ(::stat(config.download_dir.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions; 0700 gives access to the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(DownloadTest, MismatchLeavesNoFileAndAnswersTheActualDigest) {
  // An earlier verified file of the same name survives a failed download.
  ASSERT_EQ(updater::download(url(), digest, config)["ok"], true);
  // The digest is well formed, so it passes the check for 64 hexadecimal digits and the transfer
  // really takes place before the mismatch is found.
  Json r = updater::download(url(), std::string(64, '0'), config);
  // Comparing the dumped text pins the full answer, so an extra key would fail as well.
  EXPECT_EQ(r.dump(), Json({{"ok", false},
                            {"path", nullptr},
                            {"sha256", digest},
                            {"error", "checksum mismatch \u2014 the file was discarded"}})
                          .dump());
  EXPECT_EQ(folder(), std::vector<std::string>{"quillet_1.4.0_amd64.deb"});
}

TEST_F(DownloadTest, RefusalsMakeNoRequest) {
  struct Case {
    const char* what;
    // Json rather than string, so that a case can pass null or a number as a release description
    // might.
    Json address, digest;
    const char* error;
  };
  const Case cases[] = {
      {"no digest", url(), nullptr, "refused: this release publishes no SHA-256 to verify against"},
      {"63 digits", url(), std::string(63, 'a'), "refused: this release publishes no SHA-256 to verify against"},
      {"not hexadecimal", url(), std::string(63, 'a') + "g",
       "refused: this release publishes no SHA-256 to verify against"},
      {"plain http", "http://downloads.quillet.app/q.deb", digest, "refused: not an official HTTPS download"},
      {"foreign host", "https://downloads.example.org/q.deb", digest, "refused: not an official HTTPS download"},
      {"not text", 5, digest, "refused: not an official HTTPS download"},
      {"empty name", url("/dl/"), digest, "refused: the address names no usable file"},
      {"dot dot", url("/dl/.."), digest, "refused: the address names no usable file"},
      {"dot", url("/dl/."), digest, "refused: the address names no usable file"},
  };
  for (const auto& c : cases) {
    Json r = updater::download(c.address, c.digest, config);
    EXPECT_EQ(r["ok"], false) << c.what;
    EXPECT_EQ(r["error"], c.error) << c.what;
    // Nothing was fetched, so there is no actual digest to report, unlike after a mismatch.
    EXPECT_EQ(r["sha256"], nullptr) << c.what;
  }
  // Checked once after the loop: a single request from one of the cases is enough to fail.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(folder().empty());
}

TEST_F(DownloadTest, FailedTransfersRemoveThePartialFile) {
  // The cap is below the 200003 bytes of the payload, so the transfer has to be given up.
  config.max_download_bytes = 100000;
  Json big = updater::download(url(), digest, config);
  EXPECT_EQ(big["error"], "download failed (too_large)");
  // Raised to 1 GiB, so that the next failure comes from the unknown path and not from the size.
  config.max_download_bytes = 1ull << 30;
  Json missing = updater::download(url("/dl/quillet_9_amd64.deb"), digest, config);
  EXPECT_EQ(missing["error"], "download failed (http_error)");
  EXPECT_TRUE(folder().empty());
}

TEST_F(DownloadTest, RedirectsAreFollowedOnlyOverHttps) {
  // Release downloads answer with a redirect to an asset-download host.
  const std::string release_path = "/quillet-app/quillet/releases/download/v1.4.0/quillet_1.4.0_amd64.deb";
  server.route(release_path,
               Json{{"status", 302},
                    {"location", server.base("objects.githubusercontent.com") + "/dl/quillet_1.4.0_amd64.deb"}});
  Json r = updater::download(server.base("github.com") + release_path, digest, config);
  EXPECT_EQ(r["ok"], true) << r.dump();
  // Both hosts lead to the same server, so its log shows the two steps in order.
  EXPECT_EQ(server.paths(), (std::vector<std::string>{release_path, "/dl/quillet_1.4.0_amd64.deb"}));
  // The new answer replaces the first one. The host is still a known one, so the plain http scheme
  // is what the refusal is about.
  server.route(release_path, Json{{"status", 302}, {"location", "http://objects.githubusercontent.com/dl/x.deb"}});
  EXPECT_EQ(updater::download(server.base("github.com") + release_path, digest, config)["error"],
            "download failed (insecure_redirect)");
}

TEST_F(DownloadTest, PlantedLinkInPlaceOfTheFolderIsRefused) {
  auto elsewhere = server.dir() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  // The parent has to exist before the link can be created in it; the last component is left for
  // the link itself.
  std::filesystem::create_directories(config.download_dir.parent_path());
  std::filesystem::create_directory_symlink(elsewhere, config.download_dir);
  Json r = updater::download(url(), digest, config);
  EXPECT_EQ(r["ok"], false);
  // The refusal alone is not enough: nothing may have been written through the link either.
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

}  // namespace
}  // namespace quillet
