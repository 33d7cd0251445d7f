// The connection's cache of prepared statements never finalises a statement while it is borrowed:
// a reader stepping through rows keeps its statement however many others are prepared meanwhile.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "backend/database/sqlite.h"
#include "common/json_text.h"

namespace quillet::database::sql {
namespace {

namespace fs = std::filesystem;

class CacheFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quillet-cache-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    folder_ = pattern;
    conn_ = std::make_unique<Connection>((folder_ / "cache.db").string());
    conn_->exec(
        "CREATE TABLE numbers(n INTEGER); WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 5) "
        "INSERT INTO numbers SELECT n FROM c;");
  }
  void TearDown() override {
    conn_.reset();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  // Prepares and runs `count` statements of distinct text, each through the cache.
  void prepare_others(int count, int from = 0) {
    for (int i = from; i < from + count; ++i) {
      Statement other(*conn_, "SELECT n + " + std::to_string(i) + " FROM numbers WHERE n = 1");
      ASSERT_TRUE(other.step());
      EXPECT_EQ(other.value(0), Json(1 + i));
    }
  }
  fs::path folder_;
  std::unique_ptr<Connection> conn_;
};

TEST_F(CacheFile, ABorrowedStatementOutlivesMoreStatementsThanTheCacheHolds) {
  Statement reader(*conn_, "SELECT n FROM numbers ORDER BY n");
  std::vector<std::int64_t> seen;
  ASSERT_TRUE(reader.step());
  seen.push_back(reader.value(0).get<std::int64_t>());
  // Between two rows, a nested call prepares far more statements than the cache keeps.
  prepare_others(200);
  while (reader.step()) seen.push_back(reader.value(0).get<std::int64_t>());
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  // Reset and stepped again from the start, it still reads its rows.
  reader.reset();
  ASSERT_TRUE(reader.step());
  EXPECT_EQ(reader.value(0), Json(1));
}

TEST_F(CacheFile, TheSameTextBorrowedTwiceGivesTwoIndependentStatements) {
  const std::string sql = "SELECT n FROM numbers WHERE n >= ? ORDER BY n";
  Statement outer(*conn_, sql);
  outer.bind_int(1, 1);
  ASSERT_TRUE(outer.step());
  EXPECT_EQ(outer.value(0), Json(1));
  {
    // A nested call asking for the same text must neither rebind nor reset the outer reader.
    Statement inner(*conn_, sql);
    inner.bind_int(1, 4);
    ASSERT_TRUE(inner.step());
    EXPECT_EQ(inner.value(0), Json(4));
  }
  std::vector<std::int64_t> rest;
  while (outer.step()) rest.push_back(outer.value(0).get<std::int64_t>());
  EXPECT_EQ(rest, (std::vector<std::int64_t>{2, 3, 4, 5}));
}

TEST_F(CacheFile, StatementsReturnedAfterTheCacheGrewAreStillServedAndReadCorrectly) {
  {
    // Many statements borrowed at once push the cache past its size while they are held.
    std::vector<std::unique_ptr<Statement>> held;
    for (int i = 0; i < 100; ++i) {
      held.push_back(
          std::make_unique<Statement>(*conn_, "SELECT n * " + std::to_string(i + 1) + " FROM numbers ORDER BY n"));
      ASSERT_TRUE(held.back()->step());
    }
    prepare_others(100, 1000);
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(held[static_cast<std::size_t>(i)]->step());
      EXPECT_EQ(held[static_cast<std::size_t>(i)]->value(0), Json(2 * (i + 1)));
    }
  }
  // Once they are back, the cache serves old and new texts alike.
  prepare_others(100, 0);
  Statement again(*conn_, "SELECT n * 7 FROM numbers ORDER BY n");
  ASSERT_TRUE(again.step());
  EXPECT_EQ(again.value(0), Json(7));
}

// A list or a map bound as a value is stored in the same text form as every other writer of
// such a value stores it (to_json_text), not in the JSON library's own compact form.
TEST_F(CacheFile, ListsAndMapsAreBoundInTheOneStoredTextForm) {
  const Json values[] = {Json::array({0, 2, 4}), Json{{"b", 1.5}, {"a", "Zo\u00eb"}}, Json::array()};
  for (const Json& v : values) {
    Statement echo(*conn_, "SELECT ?");
    echo.bind(1, v);
    ASSERT_TRUE(echo.step());
    EXPECT_EQ(echo.text(0), to_json_text(v)) << v.dump();
  }
}

}  // namespace
}  // namespace quillet::database::sql
