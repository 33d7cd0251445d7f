// Store::cached_answer: an answer is given again only while the file holds the same data, after
// commits of this store on any thread, of another connection to the file (another program) and
// of a copy into the store; inside a transaction and on a file without write-ahead log it is
// always computed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "backend/database/database.h"
#include "support/test_support.h"

namespace quillet::database {
namespace {

using quillet::testing::test_store;

class CachedAnswerTest : public quillet::testing::DataTest {
 protected:
  // The value of the setting "probe" as the store reads it, and how often it was read.
  Json probe(Store& store, const std::string& key = "probe") {
    return store.cached_answer(key, [&] {
      ++computed_;
      return store.get_settings().value("probe", Json(nullptr));
    });
  }
  int computed_ = 0;
};

TEST_F(CachedAnswerTest, GivenAgainUntilAnyCommitReachesTheFile) {
  Store& store = test_store();
  // Each sets "probe" to its argument.
  const auto on_this_thread = [&](int v) { store.update_settings({{"probe", v}}); };
  const auto on_another_thread = [&](int v) { std::thread([&] { store.update_settings({{"probe", v}}); }).join(); };
  const auto by_another_program = [&](int v) {
    Store other(store.file());
    other.update_settings({{"probe", v}});
  };
  const auto by_a_copy = [&](int v) {
    Store source(store.file().parent_path() / ("copy" + std::to_string(v) + ".db"));
    source.init_db();
    source.update_settings({{"probe", v}});
    source.copy_to(store);
  };
  struct Case {
    const char* what;
    std::function<void(int)> write;
    bool new_thread_first;  // read first on a thread whose connection is new, else on this one
    bool kept_at_once;      // the first read after it keeps its answer (after SQLite's backup the
                            // connection notices the change only at its next read)
  };
  // Each write finds an answer kept from before it.
  const Case cases[] = {{"another program", by_another_program, false, true},
                        {"this thread", on_this_thread, false, true},
                        {"another thread", on_another_thread, false, true},
                        {"a copy into the store", by_a_copy, false, false},
                        {"another program, read on a new thread", by_another_program, true, true}};
  EXPECT_EQ(probe(store), nullptr);
  EXPECT_EQ(probe(store), nullptr);
  int value = 0;
  for (const Case& c : cases) {
    c.write(++value);
    const auto on_new_thread = [&] {
      std::thread([&] { EXPECT_EQ(probe(store), value) << c.what << ", on a new thread"; }).join();
    };
    if (c.new_thread_first) on_new_thread();
    EXPECT_EQ(probe(store), value) << c.what;
    if (!c.kept_at_once) {
      EXPECT_EQ(probe(store), value) << c.what;
    }
    if (!c.new_thread_first) on_new_thread();
    const int computed = computed_;
    EXPECT_EQ(probe(store), value) << c.what;
    EXPECT_EQ(computed_, computed) << c.what << ": a later read is the kept answer";
  }
  // Another key is an answer of its own.
  const int computed = computed_;
  EXPECT_EQ(probe(store, "other"), value);
  EXPECT_EQ(computed_, computed + 1);
}

TEST_F(CachedAnswerTest, ComputedEachTimeInsideATransactionOrWithoutALog) {
  Store& store = test_store();
  probe(store);
  {
    ReadTransaction rx(store);
    const int computed = computed_;
    probe(store);
    probe(store);
    EXPECT_EQ(computed_, computed + 2);
  }
  Store memory(":memory:");
  memory.init_db();
  const int computed = computed_;
  probe(memory);
  probe(memory);
  EXPECT_EQ(computed_, computed + 2);
}

}  // namespace
}  // namespace quillet::database
