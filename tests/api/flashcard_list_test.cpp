// The card list a page at a time: get_flashcard_page against get_flashcards (same records, same
// order, ties included), the due split against get_due_flashcards, the search as the page
// matched (lowered and trimmed as JavaScript does), the light due read and the counts.
#include <gtest/gtest.h>

#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

using FlashcardListTest = StudyTest;

// A stored card with its dates; `last` null makes a never-answered card.
Json card(int n, const std::string& question, const std::string& answer, const std::string& subject, Json next,
          Json last, const std::string& created = "2026-01-01T08:00:00", Json first = nullptr) {
  char id[40];
  // The number is padded to 12 digits, which always gives an id of 36 characters for the numbers
  // used here; 40 bytes leave room for the closing null.
  std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
  // A null `last` also sets repetitions and times_shown to 0, so the record agrees with itself.
  // `last` is copied, not moved, because times_shown still reads it further down.
  return Json{{"id", id},
              {"question", question},
              {"answer", answer},
              {"subject", subject},
              {"topic_id", ""},
              {"ease_factor", 2.5},
              {"interval", 1},
              {"repetitions", last.is_null() ? 0 : 1},
              {"next_review_date", std::move(next)},
              {"last_review_date", last},
              {"last_correct", 0},
              {"times_correct", 0},
              {"times_shown", last.is_null() ? 0 : 1},
              {"created_at", created},
              {"reverse_of", nullptr},
              {"first_review_date", std::move(first)}};
}

std::vector<std::string> ids_of(const Json& records) {
  std::vector<std::string> out;
  for (const Json& r : records) out.push_back(r["id"]);
  return out;
}

class CardStudy : public FlashcardListTest {
 protected:
  // 60 cards over four subjects with many ties of both sort keys: answered ones due and later,
  // never-answered ones due (new, some created earlier), one first answered today.
  void SetUp() override {
    FlashcardListTest::SetUp();
    const char* subjects[] = {"Biology", "History", "", "Spanish"};
    for (int i = 0; i < 60; ++i) {
      const bool fresh = i % 5 == 0;
      // The date follows i % 4, as the subject does: Biology is due two days ago, History
      // yesterday, cards without a subject today and Spanish tomorrow. Each seventh card has no
      // date instead, so card 7 is Spanish with null.
      const Json next = i % 7 == 0 ? Json(nullptr) : Json(day(i % 4 - 2));
      const Json last = fresh ? Json(nullptr) : Json(day(-3));
      // Forty cards share one timestamp. The multiples of three get December 1, 4 or 7, since i %
      // 9 is then 0, 3 or 6; card 12 gets 2025-12-04.
      const std::string created = i % 3 ? "2026-01-01T08:00:00" : "2025-12-0" + std::to_string(1 + i % 9) + "T08:00:00";
      // Card 4 is the one first answered today. It takes one place of the day's new cards, which
      // the limits in DueSplitIsTheDayReview count on.
      Json c = card(i, "Question " + std::to_string(i), "Answer " + std::to_string(i), subjects[i % 4], next, last,
                    created, i == 4 ? Json(TODAY) : Json(nullptr));
      // restore_flashcard stores the dates and counters as given, whereas add_flashcard would make
      // each card new and due today.
      ASSERT_EQ(call("restore_flashcard", c)["success"], true);
    }
  }
  Json page(Json options) { return call("get_flashcard_page", std::move(options)); }
  // Every row of the filter, read a page of `size` at a time.
  Json all_pages(Json options, int size) {
    // `options` is a copy of the caller's, so offset and limit can be overwritten on each round.
    Json rows = Json::array();
    for (int offset = 0;; offset += size) {
      options["offset"] = offset;
      options["limit"] = size;
      const Json p = page(options);
      for (const Json& r : p["rows"]) rows.push_back(r);
      // A page shorter than `size` is the last one; when the rows divide evenly, one more empty
      // page is read to find that out. `size` must be above zero, or no page would ever be shorter
      // and the loop would not end.
      if (static_cast<int>(p["rows"].size()) < size) break;
    }
    return rows;
  }
};

TEST_F(CardStudy, PagesAreTheListInItsOrder) {
  const Json all = call("get_flashcards");
  ASSERT_EQ(all.size(), 60u);
  struct Case {
    int offset, limit;
    std::size_t first, count;
  };
  // Offsets at or past the end give no rows but the same total, a page over the end is cut (55
  // with limit 10 gives 5), and limit 0 is allowed. 1000 is the largest limit taken;
  // BadOptionsAreRefused has 1001.
  for (const Case& c : {Case{0, 10, 0, 10}, Case{25, 10, 25, 10}, Case{55, 10, 55, 5}, Case{59, 1, 59, 1},
                        Case{60, 10, 0, 0}, Case{500, 10, 0, 0}, Case{0, 0, 0, 0}, Case{0, 1000, 0, 60}}) {
    const Json p = page(Json{{"offset", c.offset}, {"limit", c.limit}});
    EXPECT_EQ(p["total"], 60) << c.offset;
    // An ASSERT, as the loop below indexes the rows up to this count.
    ASSERT_EQ(p["rows"].size(), c.count) << c.offset << " " << c.limit;
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(p["rows"][i], all[c.first + i]) << c.offset << " " << i;
  }
  // 60 rows by 7 make eight full pages and one of 4, so the page borders fall inside runs of equal
  // sort keys. An unsteady order of ties would repeat or lose a card there.
  EXPECT_EQ(all_pages(Json::object(), 7), all) << "pages of any size put together are get_flashcards";
  EXPECT_EQ(page(nullptr)["rows"].size(), 50u) << "no options: the first 50";

  // A row is the record restore_flashcard takes back after a delete.
  const Json row = page(Json{{"offset", 30}, {"limit", 1}})["rows"][0];
  call("delete_flashcard", row["id"]);
  EXPECT_EQ(call("restore_flashcard", row)["success"], true);
  // The card was written last and still returns to position 30, so ties cannot be broken by the
  // order of writing.
  EXPECT_EQ(call("get_flashcards"), all);
}

TEST_F(CardStudy, DueSplitIsTheDayReview) {
  // Null means no limit and 0 admits no new card. One place is already taken by card 4, so 1
  // admits none either and 3 leaves room for two.
  for (const Json& limit : {Json(nullptr), Json(0), Json(1), Json(3), Json(20)}) {
    call("update_settings", Json{{"new_cards_per_day", limit}});
    const Json due = call("get_due_flashcards");
    const Json due_rows = all_pages(Json{{"due", true}}, 9);
    EXPECT_EQ(due_rows, due["cards"]) << limit;
    // The others are the rest of the list, in its order.
    std::vector<std::string> rest;
    // The ids of the full due answer are the yardstick for the rest of this round: the other list
    // is what they leave over, and the light read must give them in the same order.
    const std::vector<std::string> due_ids = ids_of(due["cards"]);
    for (const std::string& id : ids_of(call("get_flashcards")))
      if (std::find(due_ids.begin(), due_ids.end(), id) == due_ids.end()) rest.push_back(id);
    // New cards held back by the limit are absent from the due cards, so they must turn up in this
    // list: the two lists together hold each card once.
    EXPECT_EQ(ids_of(all_pages(Json{{"due", false}}, 9)), rest) << limit;

    const Json light = call("get_due_flashcard_ids");
    EXPECT_EQ(light["ids"].get<std::vector<std::string>>(), due_ids) << limit;
    for (const char* key : {"due", "new_today", "new_admitted", "new_waiting", "new_cards_per_day"})
      EXPECT_EQ(light[key], due[key]) << key << " " << limit;
    const Json counts = call("get_flashcard_counts");
    for (const char* key : {"due", "new_today", "new_admitted", "new_waiting", "new_cards_per_day"})
      EXPECT_EQ(counts[key], due[key]) << key << " " << limit;
    // The count of cards covers the whole deck, whatever the limit does to the due numbers.
    EXPECT_EQ(counts["cards"], 60);
  }
  // The loop ends with a limit of 20, which may let every new card in. Going back to 3 proves that
  // the rounds above did meet cards held back; otherwise their agreement would show little.
  call("update_settings", Json{{"new_cards_per_day", 3}});
  EXPECT_GT(call("get_due_flashcards")["new_waiting"], 0) << "the fixture holds new cards back";
  EXPECT_EQ(call("get_due_flashcards")["new_today"], 1) << "and one was first answered today";
}

TEST_F(CardStudy, SubjectAndSearchFilterBothLists) {
  // Spanish cards are those with i % 4 == 3, and of the questions starting with "Question 1" that
  // leaves 11, 15 and 19. The lower-case search must still find them.
  const Json p = page(Json{{"subject", "Spanish"}, {"search", "question 1"}, {"limit", 100}});
  std::vector<std::string> expected;
  for (const Json& c : call("get_flashcards"))
    if (c["subject"] == "Spanish" && c["question"].get<std::string>().find("Question 1") == 0)
      expected.push_back(c["id"]);
  EXPECT_EQ(ids_of(p["rows"]), expected);
  EXPECT_EQ(p["total"], expected.size());
  // An empty subject means no filter. Taken as "cards without a subject" it would give 15 instead
  // of 60.
  EXPECT_EQ(page(Json{{"subject", ""}, {"search", nullptr}})["total"], 60);
  EXPECT_EQ(page(Json{{"subject", "Law"}})["total"], 0);
  const Json light = call("get_due_flashcard_ids", Json{{"subject", "Biology"}});
  for (const Json& id : light["ids"]) EXPECT_EQ(page(Json{{"ids", {id}}})["rows"][0]["subject"], "Biology");
  // With a subject given, the due number covers that subject alone.
  EXPECT_EQ(light["due"], light["ids"].size());
  // The ids read those cards only, in the list's order.
  const Json some =
      page(Json{{"ids", {"00000000-0000-4000-8000-000000000003", "00000000-0000-4000-8000-000000000001"}}});
  EXPECT_EQ(some["total"], 2);
  auto counts = call("get_flashcard_counts");
  auto subjects = counts["subjects"].get<std::vector<std::string>>();
  // Sorted here because the order of the subjects is not part of the check. The empty subject is
  // not listed, though a quarter of the cards have it.
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"Biology", "History", "Spanish"}));
  // The earliest date in the deck, here that of the Biology cards, although it already lies in the
  // past.
  EXPECT_EQ(counts["next_review_date"], day(-2));
}

// Both lists in one read are the two pages get_flashcard_page answers, whatever the filter, the
// pages asked for and the day's limit (a search takes its own path through the cards).
TEST_F(CardStudy, ListsAreTheTwoPages) {
  // The pair puts ids into the "reversed" part of the answers. Searching "question 1" finds both
  // directions, one by its question and the other by its answer.
  call("add_flashcard", Json{{"question", "Question 1 Hund"}, {"answer", "dog"}, {"reverse", true}});
  const Json filters[] = {Json::object(),
                          Json{{"search", "question 1"}},
                          Json{{"search", " ANSWER "}},
                          Json{{"search", "5"}, {"subject", "Spanish"}},
                          Json{{"subject", "History"}, {"search", nullptr}},
                          Json{{"search", "nothing like it"}}};
  // Each list has its own offset and limit. A list left out or set to null gets the defaults of
  // get_flashcard_page.
  const Json ranges[] = {Json::object(),
                         Json{{"due", {{"offset", 3}, {"limit", 4}}}, {"later", {{"offset", 10}, {"limit", 2}}}},
                         Json{{"due", {{"offset", 100}}}, {"later", {{"limit", 0}}}},
                         Json{{"due", {{"limit", 1000}}}, {"later", nullptr}}};
  for (const Json& limit : {Json(nullptr), Json(0), Json(3)}) {
    call("update_settings", Json{{"new_cards_per_day", limit}});
    for (const Json& filter : filters)
      for (const Json& range : ranges) {
        Json options = filter;
        options.update(range);
        const Json lists = call("get_flashcard_lists", options);
        for (const auto& [list, due] : {std::pair{"due", true}, std::pair{"later", false}}) {
          // The same request for one list: the range is laid flat beside the filter, so "due":
          // {offset 3, limit 4} turns into due true, offset 3, limit 4.
          Json one = filter;
          one["due"] = due;
          if (range.contains(list) && !range[list].is_null()) one.update(range[list]);
          // The whole answers are compared: rows, total and reversed alike.
          EXPECT_EQ(lists[list], page(one)) << list << " " << options.dump() << " limit " << limit;
        }
      }
  }
  const Json hund = call("get_flashcard_lists", Json{{"search", "hund"}});
  // Both cards of the pair match, but only the first is named, as it is the one with a reverse
  // made from it. The sum is taken because the day's limit may put it in either list.
  EXPECT_EQ(hund["due"]["reversed"].size() + hund["later"]["reversed"].size(), 1u) << hund.dump();
  // "due" is an object of offset and limit here, not the boolean get_flashcard_page takes; ids and
  // a bare offset are not accepted at all.
  for (const Json& options : {Json{{"due", true}}, Json{{"due", {{"page", 1}}}}, Json{{"later", {{"limit", 1001}}}},
                              Json{{"later", {{"offset", -1}}}}, Json{{"ids", Json::array()}}, Json{{"offset", 0}}})
    EXPECT_THROW(call("get_flashcard_lists", options), std::exception) << options.dump();
}

// The search lowers and trims as the page's norm() did (String.prototype.trim, toLowerCase) and
// looks in both sides; the expected cards are what that page code matched.
TEST_F(FlashcardListTest, SearchMatchesAsThePageMatched) {
  const std::vector<std::pair<std::string, std::string>> cards = {
      {"ÄRGER im Büro", "annoyance"}, {"ΟΔΟΣ", "road"},       {"İstanbul", "city"},      {"Cafe\u0301", "decomposed"},
      {"Café", "composed"},           {"STRASSE", "street"},  {"word", "straße"},        {"DIŞ", "outside"},
      {"ǅemal", "titlecase"},         {"Ⅻ roman", "numeral"}, {"plain", "Mitochondrion"}};
  for (std::size_t i = 0; i < cards.size(); ++i)
    ASSERT_EQ(call("restore_flashcard",
                   card(static_cast<int>(i), cards[i].first, cards[i].second, "", day(0), day(-1)))["success"],
              true);
  // Makes sure that every record was stored, so a search that finds nothing cannot be explained by
  // a missing card.
  ASSERT_EQ(call("get_flashcards").size(), cards.size());
  struct Case {
    std::string search;
    std::vector<std::string> questions;
  };
  const Case table[] = {
      {"ärger", {"ÄRGER im Büro"}},
      {"οδος", {"ΟΔΟΣ"}},
      {"ΟΔΟΣ", {"ΟΔΟΣ"}},
      {"σ", {}},  // the last Σ of a word lowers to ς
      {"i", {"ÄRGER im Büro", "İstanbul", "DIŞ", "ǅemal", "plain"}},
      {"istanbul", {}},  // İ lowers to i and a combining dot
      {"i\u0307stanbul", {"İstanbul"}},
      {"café", {"Café"}},  // no normalisation: the decomposed é is another text
      {"strasse", {"STRASSE"}},
      {"ß", {"word"}},
      {"dış", {}},
      {"ǆ", {"ǅemal"}},
      {"ⅻ", {"Ⅻ roman"}},
      {"  büro\u00a0", {"ÄRGER im Büro"}},  // spaces and no-break spaces trimmed
      {"\u0085büro", {}},                   // NEL is no white space to trim
      {"\ufeff\tMITOCHONDRION\u3000", {"plain"}},
      {"   ",
       {"ÄRGER im Büro", "ΟΔΟΣ", "İstanbul", "Cafe\u0301", "Café", "STRASSE", "word", "DIŞ", "ǅemal", "Ⅻ roman",
        "plain"}},
  };
  for (const Case& c : table) {
    std::vector<std::string> got;
    // No limit is given; the default page of 50 holds all eleven cards.
    const Json rows = call("get_flashcard_page", Json{{"search", c.search}})["rows"];
    for (const Json& r : rows) got.push_back(r["question"]);
    std::vector<std::string> want = c.questions;
    // Both sides are sorted, since this test asks which cards match and not in what order.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.search;
  }
}

TEST_F(FlashcardListTest, ReversedNamesRowsWithTheirOtherDirection) {
  const Json made = call("add_flashcard", Json{{"question", "Hund"}, {"answer", "dog"}, {"reverse", true}});
  call("add_flashcard", Json{{"question", "Katze"}, {"answer", "cat"}});
  const Json p = call("get_flashcard_page", Json::object());
  EXPECT_EQ(p["total"], 3);
  // Only the card the reverse was made from is listed: not the reverse card itself, and not Katze,
  // which has none.
  EXPECT_EQ(p["reversed"], Json::array({made["card"]["id"]}));
}

TEST_F(FlashcardListTest, BadOptionsAreRefused) {
  // The options must be an object, each key known, each value of its type and in range. An empty
  // array is refused although null passes as "no options", and ids may hold at most 1000 entries,
  // like a page.
  const Json bad[] = {
      Json("offset 3"),
      Json::array(),
      Json{{"page", 2}},
      Json{{"offset", -1}},
      Json{{"offset", 1.5}},
      Json{{"limit", 1001}},
      Json{{"limit", "ten"}},
      Json{{"search", 5}},
      Json{{"subject", Json::array()}},
      Json{{"due", "yes"}},
      Json{{"ids", "one"}},
      Json{{"ids", {Json::object()}}},
      Json{{"ids", Json(std::vector<std::string>(1001, "x"))}},
  };
  for (const Json& options : bad) EXPECT_THROW(call("get_flashcard_page", options), std::exception) << options.dump();
  // EXPECT_THROW cannot look at the message, and here it matters: a misspelled key must be named
  // to the caller instead of quietly giving an unfiltered list.
  try {
    call("get_flashcard_page", Json{{"serach", "x"}});
    ADD_FAILURE() << "an unknown option passed";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("unknown option 'serach'"), std::string::npos) << e.what();
  }
  // Each call has its own set of options: offset belongs to the page and due to the page and the
  // lists, so neither is taken here.
  EXPECT_THROW(call("get_due_flashcard_ids", Json{{"offset", 0}}), std::exception);
  EXPECT_THROW(call("get_flashcard_counts", Json{{"due", true}}), std::exception);
}

}  // namespace
}  // namespace quillet::api::testing
