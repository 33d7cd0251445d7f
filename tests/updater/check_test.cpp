// The release check against a real HTTPS server on loopback.
#include <gtest/gtest.h>

#include "backend/updater/updater.h"
#include "backend/version/version.h"
#include "updater/update_server.h"

namespace quillet {
namespace {

using testing::UpdateServer;

// Runs updater::check against a local HTTPS server and compares what it answers. A test first sets
// the routes for the manifest, /updates.json, and for the release API at this path, then calls the
// check. A usable manifest settles the answer with source "site"; otherwise the API is asked and
// the source becomes "github", with the digest taken from a checksum file or from the release
// notes. A failed fetch or unparsable text comes back as an error kind, while JSON of the wrong
// shape throws. The server records its requests, so a test can also show which addresses were not
// asked.
const std::string API_PATH = "/repos/quillet-app/quillet/releases/latest";

// The Debian package name this machine prefers, for a version.
std::string deb_name(const std::string& version) {
  // Relies on the first preferred pattern being the package and holding a '*': without one, find
  // answers npos and replace throws std::out_of_range.
  std::string pattern = updater::preferred_assets().at(0);
  return pattern.replace(pattern.find('*'), 1, version);
}
std::string tar_name(const std::string& version) { return "quillet-" + version + "-Linux.tar.gz"; }
// Parentheses matter here: with braces the string would hold two characters, the one with code 64
// and 'a', instead of 64 times 'a'.
const std::string DIGEST_A(64, 'a');
std::string lower_copy(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char can hold.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
// Also 64 characters, 2 + 62, but with a capital B, so that a test can see the digest come back in
// lower case.
const std::string DIGEST_B = "B0" + std::string(62, 'c');

// Googletest builds a new fixture for each test, so routes, recorded requests and config changes
// do not carry over. server has to stay declared before config, which is initialised from it.
struct CheckTest : ::testing::Test {
  UpdateServer server;
  updater::Config config = server.config();
  std::string release_url(const std::string& name) const {
    return server.base("github.com") + "/quillet-app/quillet/releases/download/v1.4.0/" + name;
  }
  // The tag carries spaces and a "v" on purpose: the tests expect the plain "1.4.0" back. The tag
  // is fixed, and so is the v1.4.0 folder in release_url, so the two have to change together.
  Json release(Json assets, std::string body = "Fixes.") const {
    return Json{{"tag_name", " v1.4.0 "}, {"body", body}, {"assets", std::move(assets)}};
  }
  Json asset(const std::string& name, std::string url = "") const {
    return Json{{"name", name}, {"browser_download_url", url.empty() ? release_url(name) : url}};
  }
  // Reads config at the time of the call, so a test can still change a limit before it.
  Json run() const { return updater::check(config, updater::preferred_assets()); }
};

TEST_F(CheckTest, ManifestIsPreferredAndChoosesTheDebianPackage) {
  // The archive is written before the package, so taking the first entry would give the wrong
  // file. The capital V and the blank and newline around the digest have to be gone from the
  // answer.
  server.answer_json(
      "/updates.json",
      {{"version", "V1.4.0"},
       {"notes", "Calendar export."},
       {"page", server.base("quillet.app") + "/releases/1.4.0"},
       {"assets",
        {{tar_name("1.4.0"), {{"url", server.base("downloads.quillet.app") + "/q.tar.gz"}, {"sha256", DIGEST_A}}},
         {deb_name("1.4.0"),
          {{"url", server.base("downloads.quillet.app") + "/q.deb"}, {"sha256", " " + DIGEST_B + "\n"}}}}}});
  Json r = run();
  // Comparing the whole text also catches a key that is added to the answer or dropped from it.
  EXPECT_EQ(r.dump(), Json({{"available", true},
                            {"version", "1.4.0"},
                            {"notes", "Calendar export."},
                            {"url", server.base("downloads.quillet.app") + "/q.deb"},
                            {"page", server.base("quillet.app") + "/releases/1.4.0"},
                            {"asset", deb_name("1.4.0")},
                            {"sha256", "b0" + std::string(62, 'c')},
                            {"current", version::APP_VERSION},
                            {"source", "site"},
                            {"error", nullptr}})
                          .dump());
  EXPECT_EQ(server.paths(), std::vector<std::string>{"/updates.json"});
}

TEST_F(CheckTest, ManifestOfTheCurrentVersionAnswersWithoutAskingTheReleaseHost) {
  // This manifest gives neither a page nor a digest, so the answer has to fall back to the
  // configured releases page and to null.
  server.answer_json("/updates.json",
                     {{"version", version::APP_VERSION},
                      {"assets", {{tar_name(version::APP_VERSION), {{"url", server.base("quillet.app") + "/t"}}}}}});
  Json r = run();
  EXPECT_EQ(r["available"], false);
  EXPECT_EQ(r["source"], "site");
  EXPECT_EQ(r["asset"], tar_name(version::APP_VERSION));
  EXPECT_EQ(r["sha256"], nullptr);
  EXPECT_EQ(r["page"], config.releases_page());
  EXPECT_EQ(server.paths(), std::vector<std::string>{"/updates.json"});
}

TEST_F(CheckTest, UnusableManifestsFallBackToTheReleaseApi) {
  // The manifests that can be parsed offer version 9.0 or 9, while the API offers 1.4.0. If one of
  // them were accepted by mistake, both the version and the source would show it.
  struct Case {
    const char* what;
    Json route;
  };
  // Apart from the first two, each case has one flaw. In the last, the asset is named for "9", so
  // it would match if the number were read as text.
  const Case cases[] = {
      {"missing", Json{{"status", 404}, {"body", "no"}}},
      {"not JSON", Json{{"body", "{version: 2"}}},
      {"no asset of ours",
       Json{{"body", Json({{"version", "9.0"},
                           {"assets", {{"QuilletSetup.exe", {{"url", server.base("quillet.app") + "/x"}}}}}})
                         .dump()}}},
      {"foreign host",
       Json{{"body", Json({{"version", "9.0"},
                           {"assets", {{deb_name("9.0"), {{"url", "https://downloads.example.org/q.deb"}}}}}})
                         .dump()}}},
      {"plain http",
       Json{{"body", Json({{"version", "9.0"},
                           {"assets", {{deb_name("9.0"), {{"url", "http://downloads.quillet.app/q.deb"}}}}}})
                         .dump()}}},
      {"version not text",
       Json{{"body", Json({{"version", 9}, {"assets", {{deb_name("9"), {{"url", server.base("quillet.app") + "/q"}}}}}})
                         .dump()}}},
  };
  // Set once for all cases: the loop only replaces the manifest's route.
  server.answer_json(API_PATH,
                     release(Json::array({asset(deb_name("1.4.0"))}), "sha " + DIGEST_A + " " + deb_name("1.4.0")));
  for (const auto& c : cases) {
    server.route("/updates.json", c.route);
    Json r = run();
    EXPECT_EQ(r["source"], "github") << c.what;
    EXPECT_EQ(r["version"], "1.4.0") << c.what;
    EXPECT_EQ(r["available"], true) << c.what;
    EXPECT_EQ(r["url"], release_url(deb_name("1.4.0"))) << c.what;
  }
}

TEST_F(CheckTest, ReleaseAssetsAreChosenByPreferenceAndOnlyFromTheRepository) {
  server.answer("/updates.json", "", 404);
  struct Case {
    const char* what;
    Json assets;
    Json asset, url;
  };
  // Same host, repository name, version folder and file name as a proper asset; only the owner
  // differs, so a check of the host alone would let it through.
  std::string foreign =
      server.base("github.com") + "/someone-else/quillet/releases/download/v1.4.0/" + deb_name("1.4.0");
  // Null for both asset and url means that nothing in the release fits this machine. In the case
  // of two equal names the foreign address comes first, so stopping at the first match would lose
  // the usable one.
  const Case cases[] = {
      {"the package before the archive", Json::array({asset(tar_name("1.4.0")), asset(deb_name("1.4.0"))}),
       deb_name("1.4.0"), release_url(deb_name("1.4.0"))},
      {"the archive when there is no package", Json::array({asset("notes.pdf"), asset(tar_name("1.4.0"))}),
       tar_name("1.4.0"), release_url(tar_name("1.4.0"))},
      {"a package of another architecture is not ours", Json::array({asset("quillet_1.4.0_s390x.deb")}), nullptr,
       nullptr},
      {"a later asset of the same name wins",
       Json::array({asset(deb_name("1.4.0"), foreign), asset(deb_name("1.4.0"))}), deb_name("1.4.0"),
       release_url(deb_name("1.4.0"))},
      {"outside the repository's path", Json::array({asset(deb_name("1.4.0"), foreign)}), nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // The notes hold a digest for both files, so whichever is chosen finds one. When none is
    // chosen, sha256 has to be null although the notes are full of digests.
    server.answer_json(
        API_PATH, release(c.assets, deb_name("1.4.0") + " " + DIGEST_A + "\n" + tar_name("1.4.0") + " " + DIGEST_A));
    Json r = run();
    EXPECT_EQ(r["asset"], c.asset) << c.what;
    EXPECT_EQ(r["url"], c.url) << c.what;
    EXPECT_EQ(r["sha256"], c.asset.is_null() ? Json() : Json(DIGEST_A)) << c.what;
  }
}

TEST_F(CheckTest, DigestsComeFromChecksumFilesThenFromTheBody) {
  server.answer("/updates.json", "", 404);
  std::string name = deb_name("1.4.0");
  // 6 + 58 = 64 digits, with capitals that have to come back in lower case.
  std::string good = "ABCDEF" + std::string(58, '1');
  server.answer("/quillet-app/quillet/releases/download/v1.4.0/broken/checksums.txt", "", 500);
  // Three lines mention the package name, and the expected digest is the one on the last. The 2s
  // stand before a name with two blanks and a '*', and the 3s belong to the .sig file, whose name
  // merely begins with the package's.
  server.answer("/quillet-app/quillet/releases/download/v1.4.0/checksums.txt",
                std::string(64, '2') + "  *" + name + "\n" + std::string(64, '3') + "  " + name + ".sig\n" + good +
                    "  " + name + "\n");
  struct Case {
    const char* what;
    Json assets;
    std::string body;
    Json digest;
  };
  std::string body_line = "- " + name + " sha256: " + std::string(64, 'D') + " (signed)";
  // In the first case the notes offer a digest of Ds, so getting the file's digest shows that the
  // file goes first and that a 500 from one file does not end the search. In the second, 64 e's
  // run on into an x and are passed over for the next line. In the third, 63 digits are one too
  // few.
  const Case cases[] = {
      {"checksum file, after one that fails",
       Json::array({asset(name),
                    Json{{"name", "CHECKSUMS.TXT"}, {"browser_download_url", release_url("broken/checksums.txt")}},
                    asset("checksums.txt")}),
       body_line, lower_copy(good)},
      {"body line with the digest as a word of its own", Json::array({asset(name)}),
       "Notes\n" + name + " " + std::string(64, 'e') + "x\n" + body_line, std::string(64, 'd')},
      {"no digest anywhere", Json::array({asset(name)}), "sha of " + name + ": " + std::string(63, 'f'), nullptr},
  };
  for (const auto& c : cases) {
    server.answer_json(API_PATH, release(c.assets, c.body));
    EXPECT_EQ(run()["sha256"], c.digest) << c.what;
  }
}

// The release against the version it offers: its package, digests that stand as words in any
// script, and notes that are no text when no digest is looked up in them.
TEST_F(CheckTest, ReleaseNotesAndAssetsAreReadAgainstTheOfferedVersion) {
  server.answer("/updates.json", "", 404);
  const std::string name = deb_name("1.4.0");
  server.answer("/quillet-app/quillet/releases/download/v1.4.0/checksums.txt", DIGEST_A + "  " + name + "\n");
  struct Case {
    const char* what;
    Json assets;
    Json body;
    Json asset, digest, notes;
  };
  const std::string hex = std::string(64, 'e');
  // The accented letters join the digest into a longer word, so it does not count; the dash is no
  // letter and leaves it standing alone. The notes are expected back unchanged either way, except
  // for the number 42, which becomes empty text.
  const Case cases[] = {
      {"the package of the offered version, listed after an older one",
       Json::array({asset(deb_name("1.3.0")), asset(name), asset("checksums.txt")}), "Fixes.", name, DIGEST_A,
       "Fixes."},
      {"notes that are no text, with the digest in the checksum file",
       Json::array({asset(name), asset("checksums.txt")}), 42, name, DIGEST_A, ""},
      {"a letter of another script right before the digest", Json::array({asset(name)}), name + " sha256:\u00e9" + hex,
       name, nullptr, name + " sha256:\u00e9" + hex},
      {"a letter of another script right after the digest", Json::array({asset(name)}), name + " " + hex + "\u00fc",
       name, nullptr, name + " " + hex + "\u00fc"},
      {"a dash of another script before the digest", Json::array({asset(name)}), name + " \u2014" + hex, name, hex,
       name + " \u2014" + hex},
  };
  for (const auto& c : cases) {
    Json r = release(c.assets);
    // Set afterwards because release() takes its body as a std::string and could not pass the
    // number 42.
    r["body"] = c.body;
    server.answer_json(API_PATH, r);
    // Looking up a key in a const Json cannot add it, so the keys read below have to be in the
    // answer already.
    const Json answer = run();
    EXPECT_EQ(answer["asset"], c.asset) << c.what;
    EXPECT_EQ(answer["sha256"], c.digest) << c.what;
    EXPECT_EQ(answer["notes"], c.notes) << c.what;
  }
  // Notes that are no text still fail the call when the digest has to be looked up in them.
  Json r = release(Json::array({asset(name)}));
  // checksums.txt is still served but is not among the assets here, which leaves the notes as the
  // one place to look.
  r["body"] = 42;
  server.answer_json(API_PATH, r);
  EXPECT_ANY_THROW(run());
}

TEST_F(CheckTest, ReleaseHostFailuresAreReportedByKind) {
  server.answer("/updates.json", "", 404);
  struct Case {
    const char* what;
    Json route;
    const char* kind;
  };
  // The last body is a list of byte values because a Json string has to be UTF-8 to be written
  // out.
  const Case cases[] = {
      {"HTTP error status", Json{{"status", 503}, {"body", "busy"}}, "http_error"},
      {"not JSON", Json{{"body", "<html>"}}, "not_json"},
      {"not UTF-8", Json{{"body", Json::array({123, 34, 255, 34, 58, 49, 125})}}, "not_utf8"},
  };
  for (const auto& c : cases) {
    server.route(API_PATH, c.route);
    Json r = run();
    EXPECT_EQ(r["error"], c.kind) << c.what;
    EXPECT_EQ(r["source"], nullptr) << c.what;
    EXPECT_EQ(r["available"], false) << c.what;
  }
}

TEST_F(CheckTest, AnswersLargerThanTheCapAreRefused) {
  server.answer("/updates.json", "", 404);
  // 5002 bytes against a cap of 4096. The text is valid JSON, an empty array, so its size is what
  // gets it refused.
  server.answer(API_PATH, "[" + std::string(5000, ' ') + "]");
  config.max_answer_bytes = 4096;
  EXPECT_EQ(run()["error"], "too_large");
}

TEST_F(CheckTest, ReleaseAnswerOfAnotherShapeFailsTheCall) {
  server.answer("/updates.json", "", 404);
  // All of these parse as JSON, so they get past the not_json answer: a list at the top, a tag
  // that is a number, assets as an object, and an asset that is a bare string.
  for (Json shape : {Json::array({1}), Json{{"tag_name", 14}}, Json{{"tag_name", "1.4"}, {"assets", {{"name", "x"}}}},
                     Json{{"tag_name", "1.4"}, {"assets", Json::array({"x"})}}}) {
    server.answer_json(API_PATH, shape);
    EXPECT_ANY_THROW(run()) << shape.dump();
  }
}

TEST_F(CheckTest, EveryRequestCarriesOnlyTheAgentAndAcceptHeaders) {
  server.answer("/updates.json", "", 404);
  server.answer_json(API_PATH, release(Json::array({asset(deb_name("1.4.0")), asset("checksums.txt")})));
  run();
  auto requests = server.requests();
  // The manifest, the API and checksums.txt, which is asked for even though no route was set for
  // it. ASSERT stops here on another count, since the loop would then check too few or the wrong
  // requests.
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& r : requests) {
    EXPECT_EQ(r["user_agent"], std::string("Quillet/") + version::APP_VERSION + " (+" + config.releases_page() + ")");
    EXPECT_EQ(r["accept"], "application/vnd.github+json");
    EXPECT_EQ(r["headers"], Json::array({"Host", "User-Agent", "Accept"}));
  }
}

TEST(CheckTrust, ServerCertifiedByAnUnknownAuthorityIsRefused) {
  UpdateServer rogue(/*rogue=*/true);
  rogue.answer_json("/updates.json", {{"version", "9.0"}});
  Json r = updater::check(rogue.config(), updater::preferred_assets());
  EXPECT_EQ(r["error"], "certificate_rejected");
  // The certificate is refused during the TLS handshake, so no HTTP request may reach the server.
  EXPECT_TRUE(rogue.requests().empty());
}

TEST(CheckTrust, ServerThatNeverAnswersEndsAtTheTimeLimit) {
  UpdateServer silent;
  silent.route("/updates.json", Json{{"hang", true}});
  silent.route(API_PATH, Json{{"hang", true}});
  auto config = silent.config();
  config.timeout_seconds = 1;
  Json r = updater::check(config, updater::preferred_assets());
  EXPECT_EQ(r["error"], "timeout");
  // A manifest that times out still leads on to the API. The extra parentheses keep the macro from
  // splitting its arguments at the comma inside the braces.
  EXPECT_EQ(silent.paths(), (std::vector<std::string>{"/updates.json", API_PATH}));
}

}  // namespace
}  // namespace quillet
