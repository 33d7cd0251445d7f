// Stores are plain objects: several in one process, each on its own file, none reading the
// environment.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "backend/api/api.h"
#include "backend/database/database.h"
#include "support/records.h"

namespace quillet::database {
namespace {

namespace fs = std::filesystem;

// A temporary folder of its own, removed at the end; nothing in the environment points at it.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "quillet-store-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(Store, TwoStoresOnTwoFilesInOneProcessKeepTheirOwnData) {
  Folder a_folder, b_folder;
  Store a(a_folder.path() / "quillet.db"), b(b_folder.path() / "quillet.db");
  a.init_db();
  b.init_db();
  Json topic = testing::topic_record("t1", "Only in A");
  a.add_topic(topic);
  a.update_settings({{"user_name", "A"}});
  b.update_settings({{"user_name", "B"}});

  EXPECT_EQ(a.get_all_topics().size(), 1u);
  EXPECT_EQ(b.get_all_topics().size(), 0u);
  EXPECT_EQ(a.get_settings()["user_name"], "A");
  EXPECT_EQ(b.get_settings()["user_name"], "B");
  EXPECT_EQ(a.folder(), a_folder.path());

  // A transaction belongs to its store: a write to B while A's is open lands by itself, and
  // rolling A back leaves B's write.
  {
    WriteTransaction tx(a);
    a.update_settings({{"user_name", "A2"}});
    b.update_settings({{"user_name", "B2"}});
  }
  EXPECT_EQ(a.get_settings()["user_name"], "A");
  EXPECT_EQ(b.get_settings()["user_name"], "B2");

  // Another thread reaches each store through a connection of its own.
  std::thread([&] {
    EXPECT_EQ(a.get_settings()["user_name"], "A");
    b.update_settings({{"user_name", "B3"}});
  }).join();
  EXPECT_EQ(b.get_settings()["user_name"], "B3");
}

TEST(Store, ClosesTheConnectionsOfEveryThreadWhenItGoes) {
  Folder folder;
  const fs::path file = folder.path() / "quillet.db";
  std::mutex m;
  std::condition_variable cv;
  bool used = false, done = false;
  std::thread other;
  {
    Store store(file);
    store.init_db();
    other = std::thread([&] {
      store.update_settings({{"user_name", "x"}});  // opens this thread's connection
      std::unique_lock lock(m);
      used = true;
      cv.notify_all();
      cv.wait(lock, [&] { return done; });  // the thread outlives the store
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return used; });
    ASSERT_TRUE(fs::exists(fs::path(file.string() + "-wal")));
  }
  // SQLite removes the write-ahead file when the last connection to the file closes.
  EXPECT_FALSE(fs::exists(fs::path(file.string() + "-wal")));
  {
    std::lock_guard lock(m);
    done = true;
  }
  cv.notify_all();
  other.join();
  Store again(file);
  EXPECT_EQ(again.get_settings()["user_name"], "x");
}

TEST(Store, EachApiAnswersFromItsOwnStoreAndLogsBesideIt) {
  Folder a_folder, b_folder;
  Store a(a_folder.path() / "quillet.db"), b(b_folder.path() / "quillet.db");
  a.init_db();
  b.init_db();
  api::API on_a(a), on_b(b);
  on_a.call("update_settings", Json::array({{{"user_name", "A"}}}));
  EXPECT_EQ(on_a.call("get_settings")["user_name"], "A");
  EXPECT_EQ(on_b.call("get_settings")["user_name"], "");
  EXPECT_THROW(on_b.call("update_topic"), std::exception);
  EXPECT_TRUE(fs::exists(b_folder.path() / "logs" / "error.log"));
  EXPECT_FALSE(fs::exists(a_folder.path() / "logs"));
}

}  // namespace
}  // namespace quillet::database
