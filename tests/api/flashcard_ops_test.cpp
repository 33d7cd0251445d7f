// Flashcards through the API: the new card, its edits, the SM-2 reviews and the list order.
#include <gtest/gtest.h>

#include <optional>

#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

using quillet::testing::test_store;

using FlashcardOpsTest = StudyTest;

// The order of the keys is kept and compared. That works because Json holds keys in the order they
// were inserted; the list expected below is not alphabetical.
std::vector<std::string> keys_of(const Json& record) {
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Gives the full stored record, counters included, or null when the id is gone; the tests use that
// null to see that a card was deleted.
Json stored_card(const std::string& id) {
  for (const Json& c : test_store().get_all_flashcards())
    if (c["id"] == id) return c;
  return nullptr;
}

TEST_F(FlashcardOpsTest, AddBuildsTheCardDueToday) {
  Json r = call("add_flashcard", Json{{"question", "2+2?"}, {"answer", "4"}, {"ignored", 1}});
  ASSERT_EQ(r["success"], true);
  const Json& card = r["card"];
  // The exact key list shows two things: "ignored" from the input was dropped, and the answer
  // leaves out the counters, which is why those are read from the store below.
  EXPECT_EQ(keys_of(card),
            (std::vector<std::string>{"id", "question", "answer", "subject", "topic_id", "ease_factor", "interval",
                                      "repetitions", "next_review_date", "last_review_date", "created_at"}));
  // The length of a UUID in its usual text form.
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
  // Question and answer must both be strings: missing, null and a number are refused alike, and an
  // optional field of the wrong type refuses the card too.
  const Json bad[] = {
      Json{{"answer", "4"}},
      Json{{"question", "q"}},
      Json{{"question", nullptr}, {"answer", "4"}},
      Json{{"question", "q"}, {"answer", 4}},
      Json{{"question", "q"}, {"answer", "a"}, {"subject", Json::array()}},
      Json("not a map"),
  };
  for (const Json& data : bad) EXPECT_THROW(call("add_flashcard", data), std::exception) << data.dump();
  EXPECT_EQ(test_store().get_all_flashcards(), Json::array());

  const std::string id = call("add_flashcard", Json{{"question", "q"}, {"answer", "a"}})["card"]["id"];
  // The subject is valid and comes first, the question is not. The edit is all or nothing, so the
  // subject must still be empty afterwards.
  EXPECT_THROW(call("update_flashcard", id, Json{{"subject", "Math"}, {"question", nullptr}}), std::exception);
  EXPECT_THROW(call("rate_flashcard", id, "yes"), std::exception);
  Json card = stored_card(id);
  EXPECT_EQ(card["subject"], "");
  // The refused rating must not have counted as an answer.
  EXPECT_EQ(card["times_shown"], 0);
}

TEST_F(FlashcardOpsTest, UpdateKeepsOnlyTheEditableKeys) {
  const std::string id = call("add_flashcard", Json{{"question", "q"}, {"answer", "a"}})["card"]["id"];
  const Json before = stored_card(id);
  // Scheduling fields are not editable. They are ignored without an error, so the call succeeds
  // and the record stays the same to the last field.
  EXPECT_EQ(call("update_flashcard", id, Json{{"ease_factor", 9.0}, {"times_shown", 5}}), (Json{{"success", true}}));
  EXPECT_EQ(stored_card(id), before);
  // Four editable keys and one that is not, in one call: the four are written and interval stays
  // 1. No topic "t1" was made, yet the id is stored as given.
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
  // Rating an unknown card answers success false, unlike the edit and the delete, since there is
  // no next review date to give back.
  EXPECT_EQ(call("rate_flashcard", "nobody", true), (Json{{"success", false}}));
  EXPECT_EQ(test_store().get_all_flashcards().size(), 1u);
  EXPECT_EQ(call("delete_flashcard", id)["success"], true);
  EXPECT_EQ(test_store().get_all_flashcards(), Json::array());
}

TEST_F(FlashcardOpsTest, ReviewSequencesFollowSm2) {
  struct Step {
    bool correct;
    double ease;
    int interval, repetitions;
  };
  struct Case {
    const char* what;
    // A right answer adds 0.1 to the ease and a wrong one takes 0.35 off, never below 1.3: 1.45 -
    // 0.35 would be 1.10 and becomes 1.3. Intervals go 1, 6, then the last interval times the ease
    // before this answer: 6 x 2.7 = 16.2, stored as 16.
    std::vector<Step> steps;
  } cases[] = {
      {"right three times", {{true, 2.6, 1, 1}, {true, 2.7, 6, 2}, {true, 2.8, 16, 3}}},
      {"wrong down to the floor",
       {{false, 2.15, 1, 0}, {false, 1.8, 1, 0}, {false, 1.45, 1, 0}, {false, 1.3, 1, 0}, {false, 1.3, 1, 0}}},
      {"right, then wrong resets", {{true, 2.6, 1, 1}, {true, 2.7, 6, 2}, {false, 2.35, 1, 0}, {true, 2.45, 1, 1}}},
  };
  for (const Case& c : cases) {
    // A card of its own for each case, so each sequence starts from ease 2.5 with no answers.
    const std::string id = call("add_flashcard", Json{{"question", c.what}, {"answer", "a"}})["card"]["id"];
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      Json r = call("rate_flashcard", id, s.correct);
      // "previous" holds the state an undo needs. It is checked for being there, then taken out so
      // that the rest can be compared exactly.
      ASSERT_TRUE(r.contains("previous"));
      r.erase("previous");
      // All steps are answered on the same day, so the next date is counted from today and not
      // from the date the card was due.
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
    // times_correct never goes down and last_correct follows the latest answer alone: after right,
    // wrong the card has 2 shown, 1 right and last 0.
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

// get_flashcards lists the whole deck and not only what is due, so the card put off until tomorrow
// is still there, after the two due today.
TEST_F(FlashcardOpsTest, DueCardsFirstThenNewestFirst) {
  const std::string later = call("add_flashcard", Json{{"question", "later"}, {"answer", "a"}})["card"]["id"];
  call("rate_flashcard", later, true);  // due tomorrow
  const std::string older = call("add_flashcard", Json{{"question", "older"}, {"answer", "a"}})["card"]["id"];
  const std::string newer = call("add_flashcard", Json{{"question", "newer"}, {"answer", "a"}})["card"]["id"];
  std::vector<std::string> order;
  for (const Json& c : call("get_flashcards")) order.push_back(c["id"]);
  EXPECT_EQ(order, (std::vector<std::string>{newer, older, later}));
}

// Each grade against values worked out by hand from the SM-2 rule: again, hard, good and easy are
// the ratings 0, 6, 8 and 10 (q = 0, 3, 4, 5; ease change -0.35, -0.14, 0, +0.1 on success).
TEST_F(FlashcardOpsTest, GradesStepSm2ByHand) {
  struct Step {
    const char* grade;
    double ease;
    int interval, repetitions;
  };
  struct Case {
    const char* what;
    // "mixed" step by step: good keeps 2.5, hard gives 2.36 and the second interval of 6, again
    // drops to 2.01 and resets to interval 1 with no repetitions, easy starts over at 2.11 and 1,
    // good goes to 6.
    std::vector<Step> steps;
    int shown, right;
  } cases[] = {
      {"again", {{"again", 2.15, 1, 0}, {"again", 1.8, 1, 0}}, 2, 0},
      {"hard thrice", {{"hard", 2.36, 1, 1}, {"hard", 2.22, 6, 2}, {"hard", 2.08, 13, 3}}, 3, 3},  // 6 x 2.22 = 13.32
      {"good thrice", {{"good", 2.5, 1, 1}, {"good", 2.5, 6, 2}, {"good", 2.5, 15, 3}}, 3, 3},
      {"easy thrice", {{"easy", 2.6, 1, 1}, {"easy", 2.7, 6, 2}, {"easy", 2.8, 16, 3}}, 3, 3},
      {"mixed",
       {{"good", 2.5, 1, 1}, {"hard", 2.36, 6, 2}, {"again", 2.01, 1, 0}, {"easy", 2.11, 1, 1}, {"good", 2.11, 6, 2}},
       5,
       4},
  };
  for (const Case& c : cases) {
    const std::string id = call("add_flashcard", Json{{"question", c.what}, {"answer", "a"}})["card"]["id"];
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      Json r = call("grade_flashcard", id, s.grade);
      EXPECT_EQ(r["next_review"], day(s.interval)) << c.what << " step " << i;
      Json card = stored_card(id);
      // The steps of 0.14 and 0.35 have no exact binary form, so sums of them are compared within
      // a small tolerance.
      EXPECT_NEAR(card["ease_factor"].get<double>(), s.ease, 1e-9) << c.what << " step " << i;
      EXPECT_EQ(card["interval"], s.interval) << c.what << " step " << i;
      EXPECT_EQ(card["repetitions"], s.repetitions) << c.what << " step " << i;
      // Hard is a right answer: it lowers the ease but still counts as correct and moves the
      // interval on. Only again is wrong, which is why "mixed" ends with 5 shown and 4 right.
      EXPECT_EQ(card["last_correct"], std::string(s.grade) == "again" ? 0 : 1) << c.what << " step " << i;
    }
    Json card = stored_card(id);
    EXPECT_EQ(card["times_shown"], c.shown) << c.what;
    EXPECT_EQ(card["times_correct"], c.right) << c.what;
  }
  const std::string id = call("add_flashcard", Json{{"question", "q"}, {"answer", "a"}})["card"]["id"];
  // Grades are the exact lower-case words; another case, a number, null or an unknown word throws.
  // An unknown card with a valid grade is merely answered with success false.
  for (const Json& bad : {Json("Good"), Json(3), Json(nullptr), Json("medium")})
    EXPECT_THROW(call("grade_flashcard", id, bad), std::exception) << bad.dump();
  EXPECT_EQ(call("grade_flashcard", "nobody", "good"), (Json{{"success", false}}));
  EXPECT_EQ(stored_card(id)["times_shown"], 0);
}

TEST_F(FlashcardOpsTest, UndoPutsBackTheLastAnswerOnly) {
  const std::string id = call("add_flashcard", Json{{"question", "q"}, {"answer", "a"}})["card"]["id"];
  const std::string other = call("add_flashcard", Json{{"question", "o"}, {"answer", "a"}})["card"]["id"];
  const Json fresh = stored_card(id);
  // "previous" is what the caller keeps and hands back to undo this answer; grade_flashcard and
  // rate_flashcard both give one.
  const Json first = call("grade_flashcard", id, "good")["previous"];
  const Json after_first = stored_card(id);
  const Json second = call("rate_flashcard", id, false)["previous"];
  const Json other_answer = call("grade_flashcard", other, "easy")["previous"];

  // Each of these is well formed but does not describe the latest answer of the card it is sent
  // for. Taking the first would wipe out the second answer along with it.
  struct Refusal {
    const char* what;
    std::string card;
    Json previous;
  } refusals[] = {
      {"an older answer", id, first},
      {"another card's answer", id, other_answer},
      {"this answer for the other card", other, second},
  };
  // A snapshot of the whole deck, because a refused undo must leave the other card alone as well.
  const Json before_refusals = quillet::testing::test_store().get_all_flashcards();
  for (const Refusal& r : refusals) {
    Json answer = call("undo_flashcard_rating", r.card, r.previous);
    EXPECT_EQ(answer["success"], false) << r.what;
    EXPECT_TRUE(answer["error"].is_string()) << r.what;
  }
  EXPECT_EQ(quillet::testing::test_store().get_all_flashcards(), before_refusals);
  // A record with missing parts or a value of the wrong kind throws, while a complete one that no
  // longer applies is answered with an error text.
  EXPECT_THROW(call("undo_flashcard_rating", id, Json{{"card_id", id}}), std::exception);
  for (const auto& [key, value] : {std::pair{"next_review_date", Json("soon")}, std::pair{"interval", Json(2.5)}}) {
    // A copy of the record that would be accepted, with a single value spoiled, so that value
    // alone is the reason for the throw.
    Json bad = second;
    bad["before"][key] = value;  // a value its column cannot hold
    EXPECT_THROW(call("undo_flashcard_rating", id, bad), std::exception) << key;
  }
  EXPECT_EQ(call("undo_flashcard_rating", "nobody", second)["success"], false);

  // Answers are undone from the latest backwards. `first` was refused above, but once the second
  // answer is undone the card is again as `first` left it, and the same record is accepted.
  EXPECT_EQ(call("undo_flashcard_rating", id, second), (Json{{"success", true}}));
  EXPECT_EQ(stored_card(id), after_first);
  EXPECT_EQ(call("undo_flashcard_rating", id, second)["success"], false);  // once only
  EXPECT_EQ(call("undo_flashcard_rating", id, first), (Json{{"success", true}}));
  // The whole record is compared: with both answers undone the card is as new, dates and counters
  // included.
  EXPECT_EQ(stored_card(id), fresh);
}

TEST_F(FlashcardOpsTest, ReverseCardFollowsEditsAndDeletion) {
  Json made =
      call("add_flashcard", Json{{"question", "Hund"}, {"answer", "dog"}, {"subject", "German"}, {"reverse", true}});
  const std::string id = made["card"]["id"];
  const std::string rid = made["reverse_card"]["id"];
  // Reads both cards afresh on each call and checks that they mirror each other. The link goes one
  // way: the reverse names the first card, whose own reverse_of stays null.
  auto pair_is = [&](const char* q, const char* a, const char* subject, const std::string& where) {
    Json card = stored_card(id), reverse = stored_card(rid);
    EXPECT_EQ(card["question"], q) << where;
    EXPECT_EQ(card["answer"], a) << where;
    EXPECT_EQ(reverse["question"], a) << where;
    EXPECT_EQ(reverse["answer"], q) << where;
    EXPECT_EQ(card["subject"], subject) << where;
    EXPECT_EQ(reverse["subject"], subject) << where;
    EXPECT_EQ(reverse["reverse_of"], id) << where;
    EXPECT_EQ(card["reverse_of"], nullptr) << where;
  };
  pair_is("Hund", "dog", "German", "made");
  call("update_flashcard", id, Json{{"question", "der Hund"}});
  pair_is("der Hund", "dog", "German", "first card edited");
  // An edit works from either side. The question of the reverse is the answer of the first card,
  // so that is where "the dog" must appear; the subject is shared and simply copied.
  call("update_flashcard", rid, Json{{"question", "the dog"}, {"subject", "Deutsch"}});
  pair_is("der Hund", "the dog", "Deutsch", "reverse edited");

  // Each direction keeps its own reviews.
  call("grade_flashcard", rid, "easy");
  EXPECT_EQ(stored_card(rid)["times_shown"], 1);
  EXPECT_EQ(stored_card(id)["times_shown"], 0);

  // Turning reverse off deletes the other card, its reviews with it; turning it on again makes a
  // new one.
  call("update_flashcard", id, Json{{"reverse", false}});
  EXPECT_EQ(stored_card(rid), nullptr);
  call("update_flashcard", id, Json{{"reverse", true}});
  // Looked up by the first card's id, because the card made anew need not have the id in `rid`.
  Json reverses = quillet::testing::test_store().get_reverse_flashcards(id);
  ASSERT_EQ(reverses.size(), 1u);
  // The new reverse is built from the texts as they are now, not from the "dog" it began with.
  EXPECT_EQ(reverses[0]["question"], "the dog");
  call("update_flashcard", id, Json{{"reverse", true}});  // already there: no second one
  EXPECT_EQ(quillet::testing::test_store().get_reverse_flashcards(id).size(), 1u);

  // A card outside the pair, to show that the delete takes the two directions and nothing else.
  const std::string single = call("add_flashcard", Json{{"question", "s"}, {"answer", "t"}})["card"]["id"];
  Json deleted = call("delete_flashcard", id);
  // The deleted records are given back, the card asked for first, so that a caller can restore
  // both.
  EXPECT_EQ(deleted["deleted"].size(), 2u);
  EXPECT_EQ(deleted["deleted"][0]["id"], id);
  ASSERT_EQ(quillet::testing::test_store().get_all_flashcards().size(), 1u);
  EXPECT_EQ(quillet::testing::test_store().get_all_flashcards()[0]["id"], single);
}

TEST_F(FlashcardOpsTest, NewCardsWaitForTheFollowingDays) {
  // The limit a store starts with, before any setting is changed.
  EXPECT_EQ(quillet::testing::test_store().get_settings()["new_cards_per_day"], 20);
  call("update_settings", Json{{"new_cards_per_day", 3}});
  std::vector<std::string> ids;
  for (const char* q : {"A", "B", "C", "D", "E"})
    ids.push_back(call("add_flashcard", Json{{"question", q}, {"answer", "a"}})["card"]["id"]);
  // The names are sorted, so the checks below say which cards are due and not in what order. Only
  // the ones admitted under the day's limit are in this answer.
  auto due_questions = [&] {
    std::vector<std::string> out;
    const Json due = call("get_due_flashcards");
    for (const Json& c : due["cards"]) out.push_back(c["question"]);
    std::sort(out.begin(), out.end());
    return out;
  };
  using V = std::vector<std::string>;
  // With three places the cards added first get in, and D and E wait.
  EXPECT_EQ(due_questions(), (V{"A", "B", "C"}));
  Json due = call("get_due_flashcards");
  EXPECT_EQ(due["due"], 3);
  EXPECT_EQ(due["new_waiting"], 2);

  // An answered new card keeps its place for the day. With A and B answered two of the three
  // places are used, so C is still due and neither D nor E moves up.
  call("grade_flashcard", ids[0], "good");
  const Json b = call("grade_flashcard", ids[1], "again")["previous"];
  EXPECT_EQ(due_questions(), V{"C"});  // B was wrong: due again tomorrow, not today
  EXPECT_EQ(call("get_due_flashcards")["new_today"], 2);
  call("undo_flashcard_rating", ids[1], b);  // the undone answer gives its place back
  EXPECT_EQ(call("get_due_flashcards")["new_today"], 1);
  call("grade_flashcard", ids[1], "good");
  call("grade_flashcard", ids[2], "good");
  // The three places are used up, so nothing is due although two new cards are waiting.
  EXPECT_EQ(due_questions(), V{});
  EXPECT_EQ(call("get_due_flashcards")["new_waiting"], 2);

  call("update_settings", Json{{"new_cards_per_day", nullptr}});
  // Null lifts the limit and lets both waiting cards in at once; 0 below admits none.
  EXPECT_EQ(due_questions(), (V{"D", "E"}));
  call("update_settings", Json{{"new_cards_per_day", 0}});
  EXPECT_EQ(due_questions(), V{});
  // Only null or a whole number from 0 up is a limit.
  EXPECT_THROW(call("update_settings", Json{{"new_cards_per_day", -1}}), std::exception);
  EXPECT_THROW(call("update_settings", Json{{"new_cards_per_day", "many"}}), std::exception);

  // The limit applies to new cards only. Tomorrow A, B and C return as reviews, each after an
  // interval of 1 day, and D takes the single new place, so four cards are due and E waits.
  call("update_settings", Json{{"new_cards_per_day", 1}});
  ScopedFixedClock tomorrow{day(1)};  // the answered cards come back, one more new card joins
  EXPECT_EQ(due_questions(), (V{"A", "B", "C", "D"}));
  EXPECT_EQ(call("get_due_flashcards")["new_waiting"], 1);
}

// The link between the two directions and the day of the first answer travel through an export;
// a document written before those columns existed still brings its cards back, unlinked.
TEST_F(FlashcardOpsTest, ExportAndImportKeepTheReverseLink) {
  Json made = call("add_flashcard", Json{{"question", "q"}, {"answer", "a"}, {"reverse", true}});
  // One answer gives the card a first review date, so the comparison after the import covers that
  // column with a real value.
  call("grade_flashcard", made["card"]["id"], "good");
  const Json before = quillet::testing::test_store().get_all_flashcards();
  const std::string text = call("export_file")["text"];
  // Both cards are still stored when their own export is read in. The deck must equal the one
  // before, so they are neither doubled nor changed.
  ASSERT_EQ(call("import_data", text)["success"], true);
  EXPECT_EQ(quillet::testing::test_store().get_all_flashcards(), before);

  Json old = Json::parse(text);
  // Taking out the two keys gives a document from before those columns. The import has to accept
  // their absence instead of refusing the cards.
  for (Json& card : old["flashcards"]) {
    card.erase("reverse_of");
    card.erase("first_review_date");
  }
  ASSERT_EQ(call("import_data", old.dump())["success"], true);
  Json cards = quillet::testing::test_store().get_all_flashcards();
  ASSERT_EQ(cards.size(), 2u);
  for (const Json& c : cards) EXPECT_EQ(c["reverse_of"], nullptr);
}

// Undo of a delete: the record get_flashcards answered comes back whole, history included; a
// record the table refuses writes nothing, and a card still there is left as it is.
TEST_F(FlashcardOpsTest, RestoreBringsBackTheWholeCard) {
  const std::string id =
      call("add_flashcard", Json{{"question", "q"}, {"answer", "a"}, {"subject", "Law"}})["card"]["id"];
  // One right and one wrong answer give the card counters, an ease and dates unlike those of a new
  // card, so a restore that fell back to defaults would be noticed.
  call("rate_flashcard", id, true);
  call("rate_flashcard", id, false);
  const Json before = stored_card(id);
  call("delete_flashcard", id);
  EXPECT_EQ(call("restore_flashcard", before), (Json{{"success", true}}));
  EXPECT_EQ(stored_card(id), before);

  // The id is already in use: this is answered with success false, not thrown, and the stored card
  // is not overwritten.
  const Json again = call("restore_flashcard", before);
  EXPECT_EQ(again["success"], false);
  EXPECT_EQ(stored_card(id), before);

  // Deleted again so that the deck is empty, which lets each refusal below be checked against an
  // empty array.
  call("delete_flashcard", id);
  // Gives a copy of the valid record with one field changed, so that each refusal has a single
  // cause.
  auto with = [&](const char* key, Json value) {
    Json record = before;
    record[key] = std::move(value);
    return record;
  };
  for (const Json& bad : {with("question", nullptr), with("answer", 5), with("id", 7), Json("not a map")}) {
    EXPECT_THROW(call("restore_flashcard", bad), std::exception) << bad.dump();
    EXPECT_EQ(test_store().get_all_flashcards(), Json::array()) << bad.dump();
  }

  // A card and its other direction come back linked as they were.
  const Json made = call("add_flashcard", Json{{"question", "Hund"}, {"answer", "dog"}, {"reverse", true}});
  const Json card = stored_card(made["card"]["id"]), reverse = stored_card(made["reverse_card"]["id"]);
  const Json deleted = call("delete_flashcard", card["id"])["deleted"];
  ASSERT_EQ(deleted.size(), 2u);
  // Restored in the order the delete gave them: the card first, then the reverse whose reverse_of
  // names it. The two comparisons below include that link.
  for (const Json& c : deleted) EXPECT_EQ(call("restore_flashcard", c)["success"], true);
  EXPECT_EQ(stored_card(card["id"]), card);
  EXPECT_EQ(stored_card(reverse["id"]), reverse);
}

}  // namespace
}  // namespace quillet::api::testing
