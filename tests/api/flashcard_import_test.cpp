// Cards brought in from a table and taken out as CSV: each format the import reads, with the
// exact cards it stores; the refusals that name the line and write nothing; the export read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

using FlashcardImportTest = StudyTest;

// question, answer, subject, topic_id
using Card = std::tuple<std::string, std::string, std::string, std::string>;

// Reads the store itself rather than an API answer, so the tests see what was really written. The
// sort is by created_at and stable, so cards sharing a timestamp keep the order the store gave
// them; the callers compare whole vectors, so order counts.
std::vector<Card> stored_cards() {
  Json cards = quillet::testing::test_store().get_all_flashcards();
  std::vector<Json> sorted(cards.begin(), cards.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Json& a, const Json& b) { return a["created_at"] < b["created_at"]; });
  std::vector<Card> out;
  for (const Json& c : sorted) out.emplace_back(c["question"], c["answer"], c["subject"], c["topic_id"]);
  return out;
}

TEST_F(FlashcardImportTest, EachFormatStoresExactlyItsCards) {
  // The topic case below writes this name as "cells" and still expects this id and the subject
  // Biology, so the lookup ignores case. Its second row names no known topic and falls back to the
  // subject in the options, with an empty topic_id.
  const std::string cells = add_topic("Cells", Json::object(), 3, "Biology");
  struct Case {
    const char* what;
    std::string text;
    Json options;
    std::vector<Card> cards;
    // Zero stands for one row per card. Only the case that stores both directions sets it, as its
    // single row gives two cards.
    std::size_t rows = 0;  // of the text, when not one per card
  } cases[] = {
      {"CSV with a header",
       "question,answer,subject\n2+2?,4,Math\nCapital of France?,Paris,Geography\n",
       nullptr,
       {{"2+2?", "4", "Math", ""}, {"Capital of France?", "Paris", "Geography", ""}}},
      {"CSV without a header", "2+2?,4\r\n3+3?,6\r\n", nullptr, {{"2+2?", "4", "", ""}, {"3+3?", "6", "", ""}}},
      {"quoting: separators, doubled quotes and line breaks inside fields",
       "Front,Back\n\"Hello, world\",\"He said \"\"hi\"\"\nthen left\"\n",
       nullptr,
       {{"Hello, world", "He said \"hi\"\nthen left", "", ""}}},
      {"tab-separated with a header, a byte-order mark and blank lines",
       "\xEF\xBB\xBF"
       "Front\tBack\n\nHund\tdog\n\nKatze\tcat\n",
       nullptr,
       {{"Hund", "dog", "", ""}, {"Katze", "cat", "", ""}}},
      {"semicolons guessed", "Baum;tree\nHaus;house\n", nullptr, {{"Baum", "tree", "", ""}, {"Haus", "house", "", ""}}},
      {"card-app export with HTML",
       "#separator:tab\n#html:true\n#columns:Front\tBack\tTags\n"
       "<b>H<sub>2</sub>O</b>\tWater<br>liquid &amp; clear&#33;\tchem\n"
       "<div>Line one</div><div>Line two</div>\t&lt;tag&gt; &quot;x&quot;\t\n",
       nullptr,
       {{"H2O", "Water\nliquid & clear!", "", ""}, {"Line one\nLine two", "<tag> \"x\"", "", ""}}},
      {"card-app export with a deck column",
       "#separator:Tab\n#html:false\n#deck column:3\nq1\ta1\tBiology\n",
       nullptr,
       {{"q1", "a1", "Biology", ""}}},
      {"card-app export with id, note type and deck columns first",
       "#separator:tab\n#html:true\n#guid column:1\n#notetype column:2\n#deck column:3\n#tags column:6\n"
       "a1b2\tBasic\tSpanish::Verbs\tcomer\tto eat\tverb food\n",
       nullptr,
       {{"comer", "to eat", "Spanish::Verbs", ""}}},
      {"topic by name brings its subject",
       "question,answer,topic\nWhat is ATP?,Energy,cells\nOther?,x,Unknown\n",
       Json{{"subject", "General"}},
       {{"What is ATP?", "Energy", "Biology", cells}, {"Other?", "x", "General", ""}}},
      {"each card both ways",
       "Hund,dog\n",
       Json{{"reverse", true}, {"subject", "German"}},
       {{"Hund", "dog", "German", ""}, {"dog", "Hund", "German", ""}},
       1},
      {"columns chosen by the caller",
       "x,answer here,question here\nskip,A,Q\n",
       Json{{"header", false}, {"columns", {{"question", 2}, {"answer", 1}}}},
       {{"question here", "answer here", "", ""}, {"Q", "A", "", ""}}},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty deck: stored_cards is compared whole, and a card left from
    // the case before would break that.
    for (const Json& card : quillet::testing::test_store().get_all_flashcards())
      quillet::testing::test_store().delete_flashcard(card["id"]);
    // The preview must not write. If it did, the import of the same text right after it would find
    // its own cards in the store and report them as skipped instead of added.
    Json preview = call("preview_flashcard_import", c.text, c.options);
    EXPECT_EQ(preview["errors"], Json::array()) << c.what;
    EXPECT_EQ(preview["rows"], c.rows ? c.rows : c.cards.size()) << c.what;
    Json r = call("import_flashcards", c.text, c.options);
    // "added" counts cards, not rows: "Hund,dog" with reverse set is one row in the preview and
    // two cards here.
    EXPECT_EQ(r, (Json{{"success", true}, {"added", c.cards.size()}, {"skipped_duplicates", 0}})) << c.what;
    EXPECT_EQ(stored_cards(), c.cards) << c.what;
  }
}

TEST_F(FlashcardImportTest, DuplicatesAreShownAndSkippedUnlessChosen) {
  call("add_flashcard", Json{{"question", "2+2?"}, {"answer", "4"}, {"subject", "Math"}});
  const std::string text = "question,answer,subject\n2+2?,four,Math\n2+2?,4,Art\nNew?,yes,Math\nNew?,again,Math\n";
  Json preview = call("preview_flashcard_import", text);
  EXPECT_EQ(preview["duplicates"], (Json::array({Json{{"line", 2}, {"question", "2+2?"}, {"subject", "Math"}},
                                                 Json{{"line", 5}, {"question", "New?"}, {"subject", "Math"}}})));
  // Duplicates stay in the sample and are flagged there, so it shows four rows although only two
  // would be added.
  EXPECT_EQ(preview["sample"].size(), 4u);
  EXPECT_EQ(preview["sample"][0]["duplicate"], true);
  EXPECT_EQ(preview["columns"], (Json::array({"question", "answer", "subject"})));

  EXPECT_EQ(call("import_flashcards", text), (Json{{"success", true}, {"added", 2}, {"skipped_duplicates", 2}}));
  EXPECT_EQ(stored_cards(),
            (std::vector<Card>{{"2+2?", "4", "Math", ""}, {"2+2?", "4", "Art", ""}, {"New?", "yes", "Math", ""}}));
  // Three cards are stored by now; with duplicates let in, all four rows are added and the deck
  // grows to 7.
  EXPECT_EQ(call("import_flashcards", text, Json{{"include_duplicates", true}})["added"], 4);
  EXPECT_EQ(stored_cards().size(), 7u);
  // The progress still tells of the last import after it has ended: four of four, the earlier run
  // of two no longer showing.
  EXPECT_EQ(call("get_flashcard_import_progress"), (Json{{"running", false}, {"done", 4}, {"total", 4}}));
}

TEST_F(FlashcardImportTest, BadInputIsRefusedNamingTheLineAndWritesNothing) {
  call("add_flashcard", Json{{"question", "kept"}, {"answer", "as it was"}});
  const std::vector<Card> before = stored_cards();
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // the start of the refusal
  } cases[] = {
      {"no answer column", "question,notes\nq1,n1\n", "Line 1: no column holds the answer"},
      {"one column only", "just a question\n", "Line 1: no column holds the answer"},
      {"a quote left open", "q,a\n\"open,answer\nmore\n", "Line 2: a quote opened on this line is never closed"},
      {"not UTF-8", "q1,a1\nq2,\xFF\xFE\n", "Line 2: the text is not UTF-8"},
      {"an overlong UTF-8 form", "q1,\xC0\xAF\n", "Line 1: the text is not UTF-8"},
      {"an empty answer among good rows", "q1,a1\nq2,\nq3,a3\n", "Line 2: the answer is empty"},
      {"an empty question", "question,answer\n,a1\n", "Line 2: the question is empty"},
      {"an unknown separator", "#separator:Star\nq*a\n", "Line 1: the separator \"Star\""},
      {"over 50 MB", std::string(50u * 1024u * 1024u + 1u, 'x'), "the text is over 50 MB"},
  };
  // The last text is 52,428,801 bytes, one more than 50 x 1024 x 1024. Its refusal names no line,
  // as it concerns the whole text.
  for (const Case& c : cases) {
    Json preview = call("preview_flashcard_import", c.text);
    // An ASSERT, because the next check reads the first error and needs one to be there.
    ASSERT_FALSE(preview["errors"].empty()) << c.what;
    // rfind with position 0 can match at the very start only, which makes this a test for the
    // prefix.
    EXPECT_EQ(preview["errors"][0]["text"].get<std::string>().rfind(c.error, 0), 0u)
        << c.what << ": " << preview["errors"][0]["text"];
    Json r = call("import_flashcards", c.text);
    EXPECT_EQ(r["success"], false) << c.what;
    EXPECT_EQ(r["error"].get<std::string>().rfind(c.error, 0), 0u) << c.what << ": " << r["error"];
    // One bad row refuses the whole text: in "an empty answer among good rows" neither q1 nor q3
    // is stored.
    EXPECT_EQ(stored_cards(), before) << c.what;
  }
  EXPECT_EQ(call("import_flashcards", "\n\n")["success"], false);  // no cards at all
  // A wrong argument type or a separator of two characters throws, while text that cannot be read
  // as cards is answered with success false and an error.
  EXPECT_THROW(call("import_flashcards", 42), std::exception);
  EXPECT_THROW(call("import_flashcards", "q,a\n", Json{{"separator", "::"}}), std::exception);
  EXPECT_EQ(stored_cards(), before);
}

TEST_F(FlashcardImportTest, ExportReadsBackAsTheSameCards) {
  const std::string cells = add_topic("Cells", Json::object(), 3, "Biology");
  call("add_flashcard", Json{{"question", "Plain"}, {"answer", "text"}});
  // This card needs CSV quoting in every way: a comma, doubled quotes and a line break. It also
  // has the topic, which must come back as the same topic_id.
  call("add_flashcard", Json{{"question", "Comma, and \"quotes\""},
                             {"answer", "two\nlines"},
                             {"subject", "Biology"},
                             {"topic_id", cells}});
  call("add_flashcard", Json{{"question", "Ünïcode ∑"}, {"answer", "$x^2$"}, {"subject", "Math"}});
  const std::vector<Card> before = stored_cards();
  Json exported = call("export_flashcards_csv");
  EXPECT_EQ(exported["name"], std::string("quillet-flashcards-") + TODAY + ".csv");
  EXPECT_EQ(exported["text"].get<std::string>().substr(0, 28), "question,answer,subject,topi");
  // Without emptying the deck each exported row would be a duplicate of its own card and be
  // skipped. The topic stays, so the import can find it again.
  for (const Json& card : quillet::testing::test_store().get_all_flashcards())
    quillet::testing::test_store().delete_flashcard(card["id"]);
  EXPECT_EQ(call("import_flashcards", exported["text"])["added"], 3);
  // Equal vectors also mean equal order: the import has to store the rows so that sorting by
  // created_at gives the sequence they had before.
  EXPECT_EQ(stored_cards(), before);
}

}  // namespace
}  // namespace quillet::api::testing
