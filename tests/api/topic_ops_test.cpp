// Topics through the API: creation, changes, deletion, subject colours and the topic view.
#include <gtest/gtest.h>

#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

using quillet::testing::test_store;

Json colors() { return test_store().get_settings()["subject_colors"]; }

// Finds one topic in the answer of get_topics, the only place where the computed keys appear. An
// unknown id gives null, and indexing that gives null again, so only a field expected to hold a
// value proves that the topic was listed.
Json topic_view(API& api, const std::string& id) {
  for (const Json& t : api.call("get_topics"))
    if (t["id"] == id) return t;
  return nullptr;
}

using TopicOpsTest = StudyTest;

TEST_F(TopicOpsTest, AddTopicStoresTheRecordAndPlansIt) {
  // Priority and duration go in as text, as a form field would deliver them, and must come back as
  // the numbers 2 and 45.
  Json r = call("add_topic", Json{{"name", "Algebra"},
                                  {"subject", "Math"},
                                  {"priority", "2"},
                                  {"description", "Groups"},
                                  {"session_duration", "45"}});
  ASSERT_EQ(r["success"], true);
  const Json& t = r["topic"];
  std::vector<std::string> keys;
  for (auto it = t.begin(); it != t.end(); ++it) keys.push_back(it.key());
  // Json keeps the insertion order here, so this compares the order of the keys as well as their
  // names. The answer for a new topic has no last_review_date or last_rating, which the topic view
  // does list.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "subject", "priority", "description", "color", "ease_factor",
                                            "interval", "repetitions", "next_review_date", "session_duration",
                                            "created_at", "stability", "difficulty"}));
  // 36 characters is the length of a UUID written out: 32 hex digits and 4 hyphens.
  EXPECT_EQ(t["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(t["priority"], 2);
  EXPECT_EQ(t["session_duration"], 45);
  EXPECT_EQ(t["color"], "#337EA9");
  EXPECT_EQ(t["created_at"].get<std::string>().substr(0, 10), TODAY);
  EXPECT_EQ(t["stability"], nullptr);
  // The answer and the stored row are checked separately, since a correct answer alone would not
  // show that the record was saved.
  Json stored = test_store().get_topic(t["id"]);
  EXPECT_EQ(stored["description"], "Groups");
  EXPECT_EQ(stored["session_duration"], 45);
  // The rebuild ran inside the call: the new topic has its two reviews.
  auto planned = sessions_of(t["id"]);
  // Has to stop the test on a wrong count, because planned[0] is read next.
  ASSERT_EQ(planned.size(), 2u);
  EXPECT_EQ(planned[0]["scheduled_date"], day(1));
  EXPECT_EQ(planned[0]["scheduled_duration"], 45);
}

TEST_F(TopicOpsTest, AddTopicDefaultsAndConversions) {
  struct Case {
    Json data;
    Json subject, priority, description, duration;
  };
  // A missing field and an empty one differ: no subject becomes "General" while "" stays "", and
  // no description becomes "" while null stays null. Fractions are cut, not rounded: 4.7 gives
  // priority 4 and 30.9 gives 30 minutes. A duration of 0, "" or null is stored as null, meaning
  // none is set.
  const Case cases[] = {
      {{{"name", "a"}}, "General", 3, "", nullptr},
      {{{"name", "b"}, {"subject", ""}}, "", 3, "", nullptr},
      {{{"name", "c"}, {"priority", 4.7}, {"session_duration", 0}}, "General", 4, "", nullptr},
      {{{"name", "d"}, {"session_duration", ""}}, "General", 3, "", nullptr},
      {{{"name", "e"}, {"session_duration", nullptr}, {"description", nullptr}}, "General", 3, nullptr, nullptr},
      {{{"name", "f"}, {"session_duration", 30.9}}, "General", 3, "", 30},
  };
  for (const Case& c : cases) {
    Json t = test_store().get_topic(call("add_topic", c.data)["topic"]["id"]);
    EXPECT_EQ(t["subject"], c.subject) << c.data.dump();
    EXPECT_EQ(t["priority"], c.priority) << c.data.dump();
    EXPECT_EQ(t["description"], c.description) << c.data.dump();
    EXPECT_EQ(t["session_duration"], c.duration) << c.data.dump();
  }
  // The empty subject is a subject of its own and got a colour.
  EXPECT_EQ(colors(), (Json{{"General", "#337EA9"}, {"", "#9065B0"}}));
}

TEST_F(TopicOpsTest, SubjectColoursComeFromThePaletteInOrder) {
  EXPECT_EQ(call("add_topic", Json{{"name", "a"}, {"subject", "Math"}})["topic"]["color"], "#337EA9");
  EXPECT_EQ(call("add_topic", Json{{"name", "b"}, {"subject", "Biology"}})["topic"]["color"], "#9065B0");
  // Math is already in the map, so it keeps its colour and uses up no new one. That is why the map
  // still has two entries below.
  Json again = call("add_topic", Json{{"name", "c"}, {"subject", "Math"}});
  EXPECT_EQ(again["topic"]["color"], "#337EA9");
  // Subjects whose topics are gone still count.
  for (const Json& t : test_store().get_all_topics()) call("delete_topic", t["id"]);
  EXPECT_EQ(colors().size(), 2u);
  // Math and Biology still hold the first two places although their topics are gone, so Chemistry
  // gets the third colour. Counting only subjects with topics would hand out the first one again.
  EXPECT_EQ(call("add_topic", Json{{"name", "d"}, {"subject", "Chemistry"}})["topic"]["color"], "#D44C47");
  // The thirteenth subject wraps round to the first colour.
  Json many = colors();
  // Three subjects so far and nine more make twelve. The next one has index 12, and 12 modulo a
  // palette of twelve is 0, the first colour. The fillers' own colour plays no part in this.
  for (int i = 0; i < 9; ++i) many["S" + std::to_string(i)] = "#000000";
  test_store().update_settings({{"subject_colors", many}});
  EXPECT_EQ(call("add_topic", Json{{"name", "e"}, {"subject", "Thirteenth"}})["topic"]["color"], "#337EA9");
  EXPECT_EQ(colors().size(), 13u);
  // A map stored as JSON text is read as a map.
  test_store().update_settings({{"subject_colors", "{\"Art\": \"#123456\"}"}});
  EXPECT_EQ(call("add_topic", Json{{"name", "f"}, {"subject", "Art"}})["topic"]["color"], "#123456");
  // The text held one subject, so Music is the second and gets the second colour. Had the text
  // been dropped instead of parsed, Music would have been the first.
  EXPECT_EQ(call("add_topic", Json{{"name", "g"}, {"subject", "Music"}})["topic"]["color"], "#9065B0");
}

TEST_F(TopicOpsTest, UpdateTopicKeepsTheListedFieldsAndRebuildsOnlyForPlanFields) {
  const std::string id = add_topic("Old");  // stored directly: no sessions yet
  // Only the name is taken over. Colour and repetitions are left out without an error, so a client
  // cannot overwrite the review state or a single topic's colour by this call.
  call("update_topic", id, Json{{"name", "New"}, {"color", "#000000"}, {"repetitions", 9}});
  Json t = test_store().get_topic(id);
  EXPECT_EQ(t["name"], "New");
  EXPECT_EQ(t["color"], "#337EA9");
  EXPECT_EQ(t["repetitions"], 0);
  EXPECT_TRUE(sessions_of(id).empty()) << "a name change does not rebuild";

  // The topic had no sessions until now, so the two found next can only come from the rebuild that
  // this change sets off.
  call("update_topic", id, Json{{"priority", 1}});
  EXPECT_EQ(sessions_of(id).size(), 2u) << "a priority change rebuilds";
  EXPECT_EQ(sessions_of(id)[0]["topic_name"], "New");

  // A committed session keeps the old name when the topic is renamed and replanned.
  const std::string extra = add_session(id, day(3), "extra");
  // Sets the name by hand to the topic's present one, so the loop below can tell a kept name from
  // a replanned one.
  test_store().update_session(extra, {{"topic_name", "New"}});
  // The duration is what makes this call rebuild; the name alone would leave the sessions as they
  // are, as shown above.
  call("update_topic", id, Json{{"name", "Newer"}, {"session_duration", 40}});
  for (const Json& s : sessions_of(id)) EXPECT_EQ(s["topic_name"], s["id"] == extra ? "New" : "Newer") << s.dump();
  EXPECT_EQ(test_store().get_topic(id)["session_duration"], 40);

  // An unknown id and an empty change both count as success, so a caller cannot learn from the
  // answer whether the topic exists.
  EXPECT_EQ(call("update_topic", "no-such-id", Json{{"name", "x"}}), (Json{{"success", true}}));
  EXPECT_EQ(call("update_topic", id, Json::object()), (Json{{"success", true}}));
}

TEST_F(TopicOpsTest, DeleteTopicRemovesEverySessionAndKeepsTheSubjectColour) {
  // Created through the API and not with the fixture's add_topic, because only this way does the
  // topic get its two planned reviews and Latin its entry in the colour map.
  const std::string id = call("add_topic", Json{{"name", "Gone"}, {"subject", "Latin"}})["topic"]["id"];
  add_session(id, day(-3), "auto", "completed");
  add_session(id, day(-1), "missed", "missed");
  // Must be read before the deletion, as the row is gone afterwards and the answer is compared
  // with it.
  const Json stored = test_store().get_topic(id);
  Json deleted = call("delete_topic", id);
  EXPECT_EQ(deleted["success"], true);
  EXPECT_EQ(deleted["topic"], stored);        // as stored, for an exact undo
  EXPECT_EQ(deleted["sessions"].size(), 4u);  // its history and its two planned reviews
  EXPECT_TRUE(test_store().get_topic(id).is_null());
  EXPECT_TRUE(sessions_of(id).empty());
  EXPECT_TRUE(colors().contains("Latin"));
  // Deleting an unknown topic succeeds as well, with the same keys in the answer but nothing in
  // them to restore.
  EXPECT_EQ(call("delete_topic", "no-such-id"),
            (Json{{"success", true}, {"topic", nullptr}, {"sessions", Json::array()}}));
}

TEST_F(TopicOpsTest, UpdateSubjectColorPaintsTheSubjectsTopics) {
  const std::string math = add_topic("a", Json::object(), 3, "Math");
  const std::string lower = add_topic("b", Json::object(), 3, "math");
  EXPECT_EQ(call("update_subject_color", "Math", "#ABCDEF"), (Json{{"success", true}}));
  EXPECT_EQ(test_store().get_topic(math)["color"], "#ABCDEF");
  EXPECT_EQ(test_store().get_topic(lower)["color"], "#337EA9");  // the subject must match exactly
  call("update_subject_color", "Poetry", "not a colour");
  // Poetry has no topic and its value is no colour, yet it is stored as given. "math" is missing
  // because the fixture writes topics straight to the store and registers no colour.
  EXPECT_EQ(colors(), (Json{{"Math", "#ABCDEF"}, {"Poetry", "not a colour"}}));
  EXPECT_TRUE(test_store().get_all_sessions().empty()) << "no replanning";
}

TEST_F(TopicOpsTest, TopicViewFigures) {
  const std::string fresh = add_topic("fresh");
  // This topic has a stability but no last review date, so its level can be worked out while its
  // recall cannot.
  const std::string precise = add_topic("precise", {{"stability", 12.345}, {"difficulty", 4.0}, {"repetitions", 3}});
  const std::string reviewed = add_reviewed("reviewed", 10.0, 10);
  // The zero repetitions decide the level: it reads "New" although a stability is stored.
  const std::string lapsed = add_reviewed("lapsed", 2.3456, 1, 3, /*repetitions=*/0);
  const std::string unrounded = add_reviewed("unrounded", 2.04, 5);
  // Neither stability nor difficulty is set. The interval of 6 days becomes the stability, and the
  // last review 6 days ago then gives a recall of 90.
  const std::string sm2 = add_topic("sm2", {{"interval", 6}, {"repetitions", 2}, {"last_review_date", day(-6)}});

  Json v = topic_view(api_, fresh);
  EXPECT_EQ(v["level"], "New");
  EXPECT_EQ(v["level_tier"], 0);
  EXPECT_EQ(v["stability"], nullptr);
  EXPECT_EQ(v["retention"], nullptr);
  EXPECT_EQ(v["exam_pressure"], false);
  EXPECT_EQ(v["difficulty"], nullptr);

  // The view rounds to one decimal, 12.345 to 12.3, while the store keeps the full value.
  EXPECT_EQ(topic_view(api_, precise)["stability"], 12.3);
  EXPECT_EQ(topic_view(api_, precise)["retention"], nullptr) << "no last review";
  EXPECT_EQ(topic_view(api_, precise)["level"], "Developing");

  v = topic_view(api_, reviewed);
  // Recall is 90 when the days since the review equal the stability, here 10 and 10.
  EXPECT_EQ(v["retention"], 90);
  EXPECT_EQ(v["stability"], 10.0);
  EXPECT_EQ(v["difficulty"], 5.0);
  EXPECT_EQ(v["level"], "Developing");
  EXPECT_EQ(v["level_tier"], 2);

  v = topic_view(api_, lapsed);
  EXPECT_EQ(v["level"], "New");
  EXPECT_EQ(v["stability"], 2.3);

  // Recall from the stored 2.04, not the 2.0 shown: 80 (2.0 would give 79).
  v = topic_view(api_, unrounded);
  EXPECT_EQ(v["stability"], 2.0);
  EXPECT_EQ(v["retention"], 80);

  // Only the older SM-2 columns: the state is converted from them.
  v = topic_view(api_, sm2);
  EXPECT_EQ(v["stability"], 6.0);
  EXPECT_EQ(v["level"], "Learning");
  EXPECT_EQ(v["retention"], 90);

  // Keys: the stored columns in order, stability in its place, the computed keys after them.
  std::vector<std::string> keys;
  for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
  // v is still the sm2 topic, so the list also shows that a converted topic has the same keys in
  // the same order.
  EXPECT_EQ(keys, (std::vector<std::string>{"id",
                                            "name",
                                            "subject",
                                            "priority",
                                            "description",
                                            "color",
                                            "ease_factor",
                                            "interval",
                                            "repetitions",
                                            "next_review_date",
                                            "last_review_date",
                                            "last_rating",
                                            "created_at",
                                            "session_duration",
                                            "stability",
                                            "difficulty",
                                            "level",
                                            "level_tier",
                                            "retention",
                                            "exam_pressure"}));
}

TEST_F(TopicOpsTest, TopicViewExamPressureAndTheClampedFactor) {
  const std::string near = add_reviewed("near", 10.0, 10);
  const std::string far = add_topic("far", Json::object(), 3, "History");
  // The two exams mark the edge of the window: 14 days ahead still puts pressure on a topic, 15
  // days no longer does. The first names its topic by id, the second only the subject History.
  add_exam(day(14), Json::array({near}));
  add_exam(day(15), Json::array(), "History");
  EXPECT_EQ(topic_view(api_, near)["exam_pressure"], true);
  EXPECT_EQ(topic_view(api_, far)["exam_pressure"], false);

  // A factor of 3.0 (only an import can store it) counts as 2.0 here: recall 95, not 96.
  test_store().update_settings({{"memory_calibration", 3.0}});
  // With the same stability and the same ten days, the "reviewed" topic of the test above reads 90
  // without a factor, so the rise to 95 comes from the factor alone.
  EXPECT_EQ(topic_view(api_, near)["retention"], 95);
}

}  // namespace
}  // namespace quillet::api::testing
