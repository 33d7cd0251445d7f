// Flashcards through the API: the new card, its edits, the SM-2 reviews and the list order.
#include <gtest/gtest.h>

#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

using FlashcardOpsTest = StudyTest;

std::vector<std::string> keys_of(const Json& record) {
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  return keys;
}

Json stored_card(const std::string& id) {
  for (const Json& c : db::get_all_flashcards())
    if (c["id"] == id) return c;
  return nullptr;
}

TEST_F(FlashcardOpsTest, AddBuildsTheCardDueToday) {
  Json r = call("add_flashcard", Json{{"question", "2+2?"}, {"answer", "4"}, {"ignored", 1}});
  ASSERT_EQ(r["success"], true);
  const Json& card = r["card"];
  EXPECT_EQ(keys_of(card),
            (std::vector<std::string>{"id", "question", "answer", "subject", "topic_id", "ease_factor", "interval",
                                      "repetitions", "next_review_date", "last_review_date", "created_at"}));
  EXPECT_EQ(card["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(card["subject"], "");
  EXPECT_EQ(card["topic_id"], "");
  EXPECT_EQ(card["next_review_date"], TODAY);
  EXPECT_EQ(card["last_review_date"], nullptr);
  Json stored = stored_card(card["id"]);
  EXPECT_EQ(stored["ease_factor"], 2.5);
  EXPECT_EQ(stored["last_correct"], 0);
  EXPECT_EQ(stored["times_correct"], 0);
  EXPECT_EQ(stored["times_shown"], 0);
  EXPECT_EQ(stored["created_at"], card["created_at"]);
}

TEST_F(FlashcardOpsTest, RefusedInputWritesNothing) {
  const Json bad[] = {
      Json{{"answer", "4"}},
      Json{{"question", "q"}},
      Json{{"question", nullptr}, {"answer", "4"}},
      Json{{"question", "q"}, {"answer", 4}},
      Json{{"question", "q"}, {"answer", "a"}, {"subject", Json::array()}},
      Json("not a map"),
  };
  for (const Json& data : bad) EXPECT_THROW(call("add_flashcard", data), std::exception) << data.dump();
  EXPECT_EQ(db::get_all_flashcards(), Json::array());

  const std::string id = call("add_flashcard", Json{{"question", "q"}, {"answer", "a"}})["card"]["id"];
  EXPECT_THROW(call("update_flashcard", id, Json{{"subject", "Math"}, {"question", nullptr}}), std::exception);
  EXPECT_THROW(call("rate_flashcard", id, "yes"), std::exception);
  Json card = stored_card(id);
  EXPECT_EQ(card["subject"], "");
  EXPECT_EQ(card["times_shown"], 0);
}

TEST_F(FlashcardOpsTest, UpdateKeepsOnlyTheEditableKeys) {
  const std::string id = call("add_flashcard", Json{{"question", "q"}, {"answer", "a"}})["card"]["id"];
  const Json before = stored_card(id);
  EXPECT_EQ(call("update_flashcard", id, Json{{"ease_factor", 9.0}, {"times_shown", 5}}), (Json{{"success", true}}));
  EXPECT_EQ(stored_card(id), before);
  call("update_flashcard", id,
       Json{{"question", "Q2"}, {"answer", "A2"}, {"subject", "Bio"}, {"topic_id", "t1"}, {"interval", 40}});
  Json after = stored_card(id);
  EXPECT_EQ(after["question"], "Q2");
  EXPECT_EQ(after["answer"], "A2");
  EXPECT_EQ(after["subject"], "Bio");
  EXPECT_EQ(after["topic_id"], "t1");
  EXPECT_EQ(after["interval"], 1);
  // Unknown ids change nothing and still succeed.
  EXPECT_EQ(call("update_flashcard", "nobody", Json{{"question", "x"}})["success"], true);
  EXPECT_EQ(call("delete_flashcard", "nobody")["success"], true);
  EXPECT_EQ(call("rate_flashcard", "nobody", true), (Json{{"success", false}}));
  EXPECT_EQ(db::get_all_flashcards().size(), 1u);
  EXPECT_EQ(call("delete_flashcard", id)["success"], true);
  EXPECT_EQ(db::get_all_flashcards(), Json::array());
}

TEST_F(FlashcardOpsTest, ReviewSequencesFollowSm2) {
  struct Step {
    bool correct;
    double ease;
    int interval, repetitions;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"right three times", {{true, 2.6, 1, 1}, {true, 2.7, 6, 2}, {true, 2.8, 16, 3}}},
      {"wrong down to the floor",
       {{false, 2.15, 1, 0}, {false, 1.8, 1, 0}, {false, 1.45, 1, 0}, {false, 1.3, 1, 0}, {false, 1.3, 1, 0}}},
      {"right, then wrong resets", {{true, 2.6, 1, 1}, {true, 2.7, 6, 2}, {false, 2.35, 1, 0}, {true, 2.45, 1, 1}}},
  };
  for (const Case& c : cases) {
    const std::string id = call("add_flashcard", Json{{"question", c.what}, {"answer", "a"}})["card"]["id"];
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      Json r = call("rate_flashcard", id, s.correct);
      EXPECT_EQ(r, (Json{{"success", true}, {"next_review", day(s.interval)}})) << c.what << " step " << i;
      Json card = stored_card(id);
      EXPECT_DOUBLE_EQ(card["ease_factor"].get<double>(), s.ease) << c.what << " step " << i;
      EXPECT_EQ(card["interval"], s.interval) << c.what << " step " << i;
      EXPECT_EQ(card["repetitions"], s.repetitions) << c.what << " step " << i;
      EXPECT_EQ(card["next_review_date"], day(s.interval)) << c.what << " step " << i;
      EXPECT_EQ(card["last_review_date"], TODAY) << c.what << " step " << i;
    }
  }
}

TEST_F(FlashcardOpsTest, CountersAfterMixedAnswers) {
  const std::string id = call("add_flashcard", Json{{"question", "q"}, {"answer", "a"}})["card"]["id"];
  struct Case {
    bool correct;
    int shown, right, last;
  } cases[] = {{true, 1, 1, 1}, {false, 2, 1, 0}, {true, 3, 2, 1}, {false, 4, 2, 0}};
  for (const auto& c : cases) {
    call("rate_flashcard", id, c.correct);
    Json card = stored_card(id);
    EXPECT_EQ(card["times_shown"], c.shown);
    EXPECT_EQ(card["times_correct"], c.right);
    EXPECT_EQ(card["last_correct"], c.last);
  }
}

TEST_F(FlashcardOpsTest, DueCardsFirstThenNewestFirst) {
  const std::string later = call("add_flashcard", Json{{"question", "later"}, {"answer", "a"}})["card"]["id"];
  call("rate_flashcard", later, true);  // due tomorrow
  const std::string older = call("add_flashcard", Json{{"question", "older"}, {"answer", "a"}})["card"]["id"];
  const std::string newer = call("add_flashcard", Json{{"question", "newer"}, {"answer", "a"}})["card"]["id"];
  std::vector<std::string> order;
  for (const Json& c : call("get_flashcards")) order.push_back(c["id"]);
  EXPECT_EQ(order, (std::vector<std::string>{newer, older, later}));
}

}  // namespace
}  // namespace quillet::api::testing
