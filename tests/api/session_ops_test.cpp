// Session actions through the API: completion, skips, added and pinned sessions, missed
// sessions and the undo operations.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/errors.h"
#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

using quillet::testing::test_store;

using SessionOpsTest = StudyTest;

// Checks what session actions do to topics, sessions and the calibration factor, and that their
// undo operations put things back. Most tests set up records directly in the store, send one
// action through the API, then compare both its answer and the stored records. Setting up through
// the store matters, because many actions replan a topic or the whole plan and the test must know
// which sessions it placed itself. The reschedule_reason of a session decides much of the outcome:
// automatic sessions are replaced by replanning, while "manual", "extra" and "missed" ones stay.
// keys_of returns keys in the map's own order, so comparisons with it check order too.
std::vector<std::string> keys_of(const Json& map) {
  std::vector<std::string> out;
  for (auto it = map.begin(); it != map.end(); ++it) out.push_back(it.key());
  return out;
}

TEST_F(SessionOpsTest, FirstCompletionSetsTheStateFromTheGradeAlone) {
  // rating is a Json value so that a fraction can be sent: 7.9 is stored as 7 and gives the same
  // state as 7. The interval is the stability in whole days, so 3.7145 becomes 4, 13.8206 becomes
  // 14 and 0.5 becomes 1. shown is the stability as the answer gives it, with one decimal.
  struct Case {
    Json rating;
    std::int64_t stored_rating;
    double difficulty, stability;
    std::int64_t interval, repetitions;
    const char* level;
    int tier;
    double shown;
  };
  const Case cases[] = {
      {7, 7, 5.1618, 3.7145, 4, 1, "Learning", 1, 3.7},
      {7.9, 7, 5.1618, 3.7145, 4, 1, "Learning", 1, 3.7},
      {10, 10, 3.932, 13.8206, 14, 1, "Developing", 2, 13.8},
      {5, 5, 6.3916, 1.4003, 1, 1, "Learning", 1, 1.4},
      {0, 0, 7.6214, 0.5, 1, 0, "New", 0, 0.5},
  };
  for (const Case& c : cases) {
    // Each rating gets a topic of its own, so every completion is a first one.
    const std::string topic = add_topic("t" + c.rating.dump());
    const std::string id = add_session(topic, day(0));
    Json r = call("complete_session", id, c.rating, "went well");
    const std::string what = "rating " + c.rating.dump();
    EXPECT_EQ(keys_of(r), (std::vector<std::string>{"success", "next_review", "new_interval", "level", "level_tier",
                                                    "stability", "previous"}))
        << what;
    EXPECT_EQ(r["success"], true) << what;
    EXPECT_EQ(r["new_interval"], c.interval) << what;
    EXPECT_EQ(r["level"], c.level) << what;
    EXPECT_EQ(r["level_tier"], c.tier) << what;
    EXPECT_EQ(r["stability"], c.shown) << what;

    // Read from the store because the answer rounds: the topic keeps 3.7145 where the answer says
    // 3.7.
    Json t = test_store().get_topic(topic);
    EXPECT_EQ(t["difficulty"], c.difficulty) << what;
    EXPECT_EQ(t["stability"], c.stability) << what;
    EXPECT_EQ(t["interval"], c.interval) << what;
    EXPECT_EQ(t["repetitions"], c.repetitions) << what;
    EXPECT_EQ(t["last_review_date"], TODAY) << what;
    EXPECT_EQ(t["last_rating"], c.stored_rating) << what;

    Json s = session(id);
    EXPECT_EQ(s["status"], "completed") << what;
    EXPECT_EQ(s["rating"], c.stored_rating) << what;
    EXPECT_EQ(s["notes"], "went well") << what;
    // Compares the date and the "T" only, eleven characters, since the time of day depends on when
    // the test runs.
    EXPECT_EQ(s["completed_date"].get<std::string>().substr(0, 11), std::string(TODAY) + "T") << what;
    // The replan placed the next review; the answer names it.
    EXPECT_EQ(r["next_review"], sessions_of(topic).size() > 1 ? sessions_of(topic)[1]["scheduled_date"] : Json())
        << what;
    // Strictly after today, and the conversion to text also fails if the answer holds null, so a
    // review must really have been planned.
    EXPECT_GT(r["next_review"].get<std::string>(), TODAY) << what;
  }
  EXPECT_EQ(test_store().get_settings()["memory_calibration"], 1.0) << "a first review leaves the factor alone";
}

TEST_F(SessionOpsTest, ReviewOfAKnownTopicStepsTheCalibrationFactor) {
  // Ratings 3 and 9 give the same factor, and so do 2 and 0: the step depends on whether the topic
  // was recalled, not on how well, and the line runs between 2 and 3. A success was expected at
  // 0.9 and moves the factor by 0.005; a lapse was not and moves it by 0.044.
  struct Case {
    int rating;
    double factor;
    std::int64_t repetitions;
    int tier;
  };
  // S 10, D 5, last review ten days ago: the predicted recall was 0.9. A lapse resets the count,
  // so the level is "New" whatever the stability.
  const Case cases[] = {{3, 1.005, 3, 2}, {9, 1.005, 3, 4}, {2, 0.956, 0, 0}, {0, 0.956, 0, 0}};
  for (const Case& c : cases) {
    // The factor belongs to the settings and carries over from one review to the next, so each
    // case starts again from 1.0.
    test_store().update_settings({{"memory_calibration", 1.0}});
    const std::string topic = add_reviewed("r" + std::to_string(c.rating), 10.0, 10);
    Json r = call("complete_session", add_session(topic, day(0)), c.rating);
    EXPECT_EQ(test_store().get_settings()["memory_calibration"], c.factor) << c.rating;
    EXPECT_EQ(test_store().get_topic(topic)["repetitions"], c.repetitions) << c.rating;
    EXPECT_EQ(r["level_tier"], c.tier) << c.rating;
    if (c.tier == 0) {
      EXPECT_EQ(r["level"], "New") << c.rating;
    }
  }
}

TEST_F(SessionOpsTest, CompletionRemovesTodaysOtherAutomaticSessionsOfTheTopic) {
  const std::string topic = add_topic("twice");
  const std::string other = add_topic("other");
  const std::string done = add_session(topic, day(0));
  // Same topic, same day and automatic, so the completed review makes it needless.
  const std::string auto_twin = add_session(topic, day(0));
  // A session without a reason counts as automatic here and is removed as well.
  const std::string null_twin = add_session(topic, day(0), nullptr);
  // What must survive: sessions with another reason, a review already completed today and another
  // topic's session of the same day.
  std::vector<std::string> kept;
  for (const char* reason : {"extra", "manual", "missed", "skipped"})
    kept.push_back(add_session(topic, day(0), reason));
  kept.push_back(add_session(topic, day(0), "auto", "completed"));
  kept.push_back(add_session(other, day(0)));
  call("complete_session", done, 8);
  EXPECT_TRUE(session(auto_twin).is_null());
  EXPECT_TRUE(session(null_twin).is_null());
  for (const std::string& id : kept) EXPECT_FALSE(session(id).is_null()) << id;
}

// Everything a completion and its undo may touch. Sessions are compared by id: restored records
// come back with their ids, but storage order among sessions of one day and time is not kept.
Json study_state() {
  // Sorted by id because an undo may put a session back in another place among equals, which is no
  // difference that matters here.
  Json sessions = test_store().get_all_sessions();
  std::sort(sessions.begin(), sessions.end(), [](const Json& a, const Json& b) { return a["id"] < b["id"]; });
  // One array, so that a single comparison covers all three. Of the settings only the calibration
  // factor is included; topics are compared in the order the store gives them.
  return {test_store().get_all_topics(), sessions, test_store().get_settings()["memory_calibration"]};
}

TEST_F(SessionOpsTest, UndoOfACompletionPutsTheTopicCalibrationAndPlanBackExactly) {
  // The cases differ in what there is to undo: a step of the factor up or down, a removed twin
  // session, or only the state of a new topic.
  struct Case {
    const char* what;
    bool reviewed;  // a known topic steps the calibration; a new one does not
    Json reason;
    int rating;
  };
  const Case cases[] = {{"known topic, planned review", true, "auto", 9},
                        {"known topic, lapse", true, "auto", 1},
                        {"new topic, extra session", false, "extra", 7}};
  for (const Case& c : cases) {
    // Starts from no topics or sessions, since the names are used again in every case and the
    // state is compared as a whole.
    test_store().clear_all_data();
    // A value other than 1.0, so that an undo which merely reset the factor would be caught.
    test_store().update_settings({{"memory_calibration", 1.0123}});
    const std::string topic = c.reviewed ? add_reviewed("undo me", 6.0, 5) : add_topic("undo me");
    const std::string other = add_reviewed("neighbour", 4.0, 3);
    add_reviewed("far", 30.0, 2);
    const std::string id = add_session(topic, day(0), c.reason);
    if (c.reason == "auto") add_session(topic, day(0));  // today's twin, removed by the completion
    add_session(other, day(0), "extra");
    // Rebuilt before the snapshot, so that the later difference comes from the completion and not
    // from a plan that was still due.
    call("recalculate_schedule");
    const Json before = study_state();

    Json done = call("complete_session", id, c.rating, "mis-tapped");
    ASSERT_TRUE(done.contains("previous")) << c.what;
    // Without a real change the comparison after the undo would pass even if the undo did nothing.
    ASSERT_NE(study_state(), before) << c.what << ": the completion changed something to undo";
    // The caller hands back the "previous" part of the completion's answer unchanged; it holds
    // what the undo needs to restore.
    EXPECT_EQ(call("undo_completion", id, done["previous"]), (Json{{"success", true}})) << c.what;
    EXPECT_EQ(study_state(), before) << c.what;

    // The same review rated again after the undo gives the same result as the first time.
    Json again = call("complete_session", id, c.rating, "mis-tapped");
    // "previous" includes the completion time, which can differ between the two calls, so it is
    // left out of the comparison.
    again.erase("previous");
    done.erase("previous");
    EXPECT_EQ(again, done) << c.what;
  }
}

TEST_F(SessionOpsTest, UndoOfACompletionRefusesWhatIsNotItsOwnAndWritesNothing) {
  const std::string topic = add_reviewed("rated", 6.0, 5);
  const std::string other_topic = add_reviewed("other", 6.0, 5);
  const std::string first = add_session(topic, day(0));
  const std::string second = add_session(other_topic, day(0));
  // Stays uncompleted, to be the target of an undo that has nothing to undo.
  const std::string open = add_session(topic, day(3), "extra");
  call("recalculate_schedule");
  const Json first_previous = call("complete_session", first, 8)["previous"];
  const Json second_previous = call("complete_session", second, 4)["previous"];

  // A valid undo with one record added that belongs to the other topic. Accepting it would let the
  // undo of one review write into another topic's sessions.
  Json foreign_removal = first_previous;
  foreign_removal["removed_sessions"].push_back(test_store().get_session(second));
  Json stale = first_previous;
  // Everything fits except the completion time, as if the session had been completed once more
  // since the undo data was handed out.
  stale["completed_date"] = "2026-01-01T09:00:00";
  struct Case {
    const char* what;
    std::string session_id;
    Json previous;
  };
  const Case cases[] = {
      {"a session that is not completed", open, first_previous},
      {"an unknown session", "no-such-session", first_previous},
      {"the undo of another review", second, first_previous},
      {"an undo of an earlier completion", first, stale},
      {"a removed session of another topic", first, foreign_removal},
  };
  // Taken after both completions, so any part of an undo that gets through would show.
  const Json before = study_state();
  for (const Case& c : cases) {
    Json r = call("undo_completion", c.session_id, c.previous);
    EXPECT_EQ(r["success"], false) << c.what;
    EXPECT_TRUE(r["error"].is_string() && !r["error"].get<std::string>().empty()) << c.what;
    EXPECT_EQ(study_state(), before) << c.what;
  }
  // Arguments of the wrong shape raise a Failure, unlike the cases above, which are well formed
  // and get an answer with success false.
  EXPECT_THROW(call("undo_completion", first, "not a map"), Failure);
  EXPECT_THROW(call("undo_completion", first, Json{{"session", Json::object()}}), Failure);
  EXPECT_EQ(study_state(), before);
}

TEST_F(SessionOpsTest, CompletionReplansOnlyItsTopic) {
  for (int i = 0; i < 6; ++i) add_reviewed("k" + std::to_string(i), 3.0 + i * 4, i + 1, 1 + i % 5);
  const std::string mine = add_topic("mine");
  call("recalculate_schedule");
  // Added after the rebuild, so today's session is the test's own and its id is known.
  const std::string today_session = add_session(mine, day(0));
  // Maps session id to date for all the other topics. Equal maps mean that no session moved and
  // that none was replaced under a new id.
  auto others = [&] {
    std::map<std::string, std::string> out;
    for (const Json& s : test_store().get_all_sessions())
      if (s["topic_id"] != mine) out[s["id"]] = s["scheduled_date"];
    return out;
  };
  auto before = others();
  auto mine_before = sessions_of(mine);
  Json r = call("complete_session", today_session, 10);
  EXPECT_EQ(others(), before);
  // The topic's automatic sessions were replaced by a new plan from its new state.
  for (const Json& s : mine_before)
    if (s["id"] != today_session) {
      // The ids are gone, not just the dates changed: replanning deletes the automatic sessions
      // and creates new ones.
      EXPECT_TRUE(session(s["id"]).is_null()) << s.dump();
    }
  auto mine_after = sessions_of(mine);
  // The completed session plus two newly planned ones; the completed one is first as it has the
  // earliest date, so index 1 is the next review.
  ASSERT_EQ(mine_after.size(), 3u);
  EXPECT_EQ(r["next_review"], mine_after[1]["scheduled_date"]);
  // With stability 13.8 the review is due after about 14 days; the bound of ten leaves the planner
  // some room to choose the day.
  EXPECT_GE(mine_after[1]["scheduled_date"].get<std::string>(), day(10)) << "stability 13.8 spaces it out";
}

TEST_F(SessionOpsTest, NextReviewIsTheTopicsFirstPlannedSessionWhateverItsDate) {
  const std::string topic = add_topic("t");
  // Still planned but dated yesterday. Its reason "missed" keeps it from being replaced when the
  // topic is replanned, so it comes before the new sessions and is the one the answer names.
  const std::string yesterday = add_session(topic, day(-1), "missed", "scheduled");
  Json r = call("complete_session", add_session(topic, day(0)), 7);
  EXPECT_EQ(r["next_review"], day(-1));
  EXPECT_FALSE(session(yesterday).is_null());
}

TEST_F(SessionOpsTest, CompletionRefusalsAndAGoneTopic) {
  EXPECT_EQ(call("complete_session", "no-such-id", 7), (Json{{"success", false}, {"error", "Session not found"}}));
  // A number in place of an id gets the same answer as an id that does not exist, and does not
  // throw.
  EXPECT_EQ(call("complete_session", 42, 7), (Json{{"success", false}, {"error", "Session not found"}}));
  // A session whose topic is not in the store, and which had been skipped before.
  const std::string orphan = add_session("t-gone", day(-2), "auto", "skipped");
  // With no topic there is no memory state to update, so the answer holds success alone. The
  // session is still completed, with the rating as given and empty notes when none were sent.
  EXPECT_EQ(call("complete_session", orphan, 12), (Json{{"success", true}}));
  EXPECT_EQ(session(orphan)["status"], "completed");
  EXPECT_EQ(session(orphan)["rating"], 12);
  EXPECT_EQ(session(orphan)["notes"], "");
}

TEST_F(SessionOpsTest, SkipPlacesOneReplacementAndUnskipTakesItBack) {
  const std::string topic = add_topic("t");
  const std::string other = add_topic("other");
  call("recalculate_schedule");
  const std::string skipped = sessions_of(topic)[0]["id"];
  const std::string skipped_date = sessions_of(topic)[0]["scheduled_date"];
  // Session id to date before the skip. It serves twice: to pick out the one new session and to
  // show that the unskip restores the plan.
  auto before = dates_by_id();

  Json r = call("skip_session", skipped);
  // Checked with ASSERT because the new date is read from the answer on the next line.
  ASSERT_EQ(keys_of(r), (std::vector<std::string>{"success", "rescheduled_to"}));
  EXPECT_GT(r["rescheduled_to"].get<std::string>(), skipped_date);
  EXPECT_EQ(session(skipped)["status"], "skipped");
  // The skipped session keeps its day; the replacement is a separate session.
  EXPECT_EQ(session(skipped)["scheduled_date"], skipped_date);
  std::string forward;
  for (const Json& s : test_store().get_all_sessions()) {
    if (!before.count(s["id"])) {
      EXPECT_TRUE(forward.empty()) << "one new session only";
      forward = s["id"];
      EXPECT_EQ(s["reschedule_reason"], "skipped");
      EXPECT_EQ(s["is_rescheduled"], 1);
      // original_date on the replacement holds the day of the skipped session, which is what ties
      // the two together for a later unskip.
      EXPECT_EQ(s["original_date"], skipped_date);
      EXPECT_EQ(s["scheduled_date"], r["rescheduled_to"]);
    } else {
      EXPECT_EQ(before[s["id"]], s["scheduled_date"]) << "nothing else moves";
    }
  }
  ASSERT_FALSE(forward.empty());

  EXPECT_EQ(call("unskip_session", skipped), (Json{{"success", true}}));
  Json back = session(skipped);
  EXPECT_EQ(back["status"], "scheduled");
  EXPECT_EQ(back["scheduled_date"], skipped_date);
  // The reason is cleared to null and not set to "auto", and the session no longer counts as
  // rescheduled.
  EXPECT_EQ(back["reschedule_reason"], nullptr);
  EXPECT_EQ(back["is_rescheduled"], 0);
  EXPECT_TRUE(session(forward).is_null());
  // Same ids on the same dates as before the skip, so the replacement is gone and nothing else has
  // moved.
  EXPECT_EQ(dates_by_id(), before);
}

TEST_F(SessionOpsTest, UnskipOfAPastOrPinnedSession) {
  const std::string topic = add_topic("t");
  const std::string old = add_session(topic, day(-1), "auto", "skipped");
  // Matches the skipped session by its original_date, day(-1), and is still open, so the unskip
  // removes it.
  const std::string forward = add_session(topic, day(2), "skipped", "scheduled", day(-1));
  // Also stems from day(-1) but is already completed; a finished review is kept.
  const std::string done_forward = add_session(topic, day(1), "skipped", "completed", day(-1));
  // A replacement for a session of day(-5), so it has nothing to do with the one being unskipped.
  const std::string unrelated = add_session(topic, day(3), "skipped", "scheduled", day(-5));
  call("unskip_session", old);
  EXPECT_EQ(session(old)["status"], "scheduled");
  // The session was planned for yesterday; it comes back on today, since a day that has passed can
  // no longer be kept.
  EXPECT_EQ(session(old)["scheduled_date"], TODAY);
  EXPECT_TRUE(session(forward).is_null());
  EXPECT_FALSE(session(done_forward).is_null());
  EXPECT_FALSE(session(unrelated).is_null());

  // These reasons mark sessions that are not part of the automatic plan. Clearing them on unskip,
  // as is done for an automatic session, would let the next rebuild replace them.
  for (const char* reason : {"manual", "extra", "missed"}) {
    const std::string pinned = add_session(topic, day(4), reason, "skipped");
    call("unskip_session", pinned);
    EXPECT_EQ(session(pinned)["status"], "scheduled") << reason;
    EXPECT_EQ(session(pinned)["reschedule_reason"], reason);
    EXPECT_EQ(session(pinned)["is_rescheduled"], 1) << reason;
  }
}

TEST_F(SessionOpsTest, SkipAndUnskipRefusals) {
  EXPECT_EQ(call("skip_session", "no-such-id"), (Json{{"success", false}}));
  EXPECT_EQ(call("unskip_session", "no-such-id"), (Json{{"success", false}}));
  const std::string orphan = add_session("t-gone", day(1));
  // The status is set although the topic is gone, but there is no topic to place a replacement
  // for, so the date is null.
  EXPECT_EQ(call("skip_session", orphan), (Json{{"success", true}, {"rescheduled_to", nullptr}}));
  EXPECT_EQ(session(orphan)["status"], "skipped");
  // Confirms that no replacement was stored.
  EXPECT_EQ(test_store().get_all_sessions().size(), 1u);
}

TEST_F(SessionOpsTest, ExtraSessionIsAddedOnTopOfThePlan) {
  const std::string topic = add_topic("t");
  call("recalculate_schedule");
  // The topic's automatic sessions only, so the extra ones added below do not enter the
  // comparison.
  auto planned = [&] {
    std::vector<std::string> out;
    for (const Json& s : sessions_of(topic))
      if (s["reschedule_reason"] == "auto") out.push_back(s["scheduled_date"]);
    return out;
  };
  const auto before = planned();
  // A day in the past is accepted and kept as given.
  Json r = call("schedule_manual_session", topic, day(-3));
  ASSERT_EQ(r["success"], true);
  const Json& s = r["session"];
  EXPECT_EQ(keys_of(s), (std::vector<std::string>{"id", "topic_id", "topic_name", "subject", "scheduled_date",
                                                  "scheduled_time", "scheduled_duration", "status", "is_rescheduled",
                                                  "original_date", "reschedule_reason", "created_at"}));
  EXPECT_EQ(s["topic_name"], "t");
  EXPECT_EQ(s["subject"], "Math");
  EXPECT_EQ(s["scheduled_date"], day(-3));
  EXPECT_EQ(s["original_date"], day(-3));
  EXPECT_EQ(s["scheduled_time"], nullptr);
  // No duration is sent, so it is looked up: 25 from the settings at first, 30 once the default
  // changes, then 50 when the topic has a session_duration of its own, which comes before the
  // default.
  EXPECT_EQ(s["scheduled_duration"], 25);
  EXPECT_EQ(s["reschedule_reason"], "extra");
  EXPECT_EQ(s["is_rescheduled"], 0);
  EXPECT_EQ(s["status"], "scheduled");
  EXPECT_FALSE(session(s["id"]).is_null());
  EXPECT_EQ(planned(), before) << "the topic's plan stays";

  test_store().update_settings({{"default_session_duration", 30}});
  EXPECT_EQ(call("schedule_manual_session", topic, day(2), "17:15")["session"]["scheduled_duration"], 30);
  test_store().update_topic(topic, {{"session_duration", 50}});
  Json timed = call("schedule_manual_session", topic, day(2), "17:15")["session"];
  EXPECT_EQ(timed["scheduled_duration"], 50);
  EXPECT_EQ(timed["scheduled_time"], "17:15");

  EXPECT_EQ(call("schedule_manual_session", "no-such-topic", day(1)),
            (Json{{"success", false}, {"error", "Topic not found"}}));
}

TEST_F(SessionOpsTest, PinSetTimeAndDelete) {
  const std::string topic = add_topic("t");
  // Starts out skipped, with a time and an original date, to show which of these a move to another
  // day replaces and which it leaves.
  const std::string id = add_session(topic, day(1), "auto", "skipped", day(0), "09:00");
  EXPECT_EQ(call("reschedule_session", id, day(6), ""), (Json{{"success", true}}));
  Json s = session(id);
  EXPECT_EQ(s["scheduled_date"], day(6));
  // An empty text for the time clears the 09:00 the session had.
  EXPECT_EQ(s["scheduled_time"], nullptr);
  EXPECT_EQ(s["is_rescheduled"], 1);
  EXPECT_EQ(s["reschedule_reason"], "manual");
  // Moving a session does not reopen it, and original_date keeps the day it was first planned for.
  EXPECT_EQ(s["status"], "skipped");
  EXPECT_EQ(s["original_date"], day(0));
  call("reschedule_session", id, day(7), "08:30");
  EXPECT_EQ(session(id)["scheduled_time"], "08:30");
  // An unknown id changes nothing but still rebuilds.
  EXPECT_TRUE(sessions_of("t-later").empty());
  // Stored without a plan, so the sessions that appear after the next call can only come from the
  // rebuild.
  add_topic("later");
  EXPECT_EQ(call("reschedule_session", "no-such-id", day(3)), (Json{{"success", true}}));
  EXPECT_EQ(sessions_of("t-later").size(), 2u);

  const std::string plain = add_session(topic, day(2));
  EXPECT_EQ(call("set_session_time", plain, "14:30"), (Json{{"success", true}}));
  EXPECT_EQ(session(plain)["scheduled_time"], "14:30");
  call("set_session_time", plain, "");
  EXPECT_EQ(session(plain)["scheduled_time"], nullptr);
  // Gives the session a time again, so that the null in the next call has something to clear.
  call("set_session_time", plain, "7:00");
  call("set_session_time", plain, nullptr);
  EXPECT_EQ(session(plain)["scheduled_time"], nullptr);
  // Setting the time of an unknown session, like deleting one below, answers success and not an
  // error.
  EXPECT_EQ(call("set_session_time", "no-such-id", "10:00"), (Json{{"success", true}}));

  EXPECT_EQ(call("delete_session", plain), (Json{{"success", true}}));
  EXPECT_TRUE(session(plain).is_null());
  EXPECT_EQ(call("delete_session", "no-such-id"), (Json{{"success", true}}));
}

TEST_F(SessionOpsTest, MissedSessionCounts) {
  // Room for two sessions a day against three missed ones, so that one has to go to a later day.
  test_store().update_settings({{"max_sessions_per_day", 2}});
  // One open session from yesterday for each of three topics.
  for (const char* name : {"a", "b", "c"}) add_session(add_topic(name), day(-1));
  Json r = call("check_missed_sessions");
  EXPECT_EQ(keys_of(r),
            (std::vector<std::string>{"count", "rescued", "rescued_today", "rescued_later", "names", "moved"}));
  EXPECT_EQ(r["count"], 3);
  EXPECT_EQ(r["rescued"], 3);
  EXPECT_EQ(r["rescued_today"], 2);
  EXPECT_EQ(r["rescued_later"], 1);
  EXPECT_EQ(r["names"], (Json{"a", "b", "c"}));
  // Counts the moves to today from the list itself, to check it against the rescued_today number.
  int moved_today = 0;
  for (const Json& m : r["moved"]) {
    moved_today += m["to"] == day(0);
    EXPECT_GE(m["to"].get<std::string>(), day(0)) << m.dump();
  }
  EXPECT_EQ(r["moved"].size(), 3u);
  EXPECT_EQ(moved_today, 2);
  for (const Json& s : test_store().get_all_sessions())
    if (s["scheduled_date"] == day(-1)) {
      // The old session stays on its day as a record with status "missed"; it is not the one that
      // moves.
      EXPECT_EQ(s["status"], "missed");
    }

  // Sessions already marked as missed are not picked up again, so a second call in a row finds
  // nothing and moves nothing.
  Json again = call("check_missed_sessions");
  EXPECT_EQ(again, (Json{{"count", 0},
                         {"rescued", 0},
                         {"rescued_today", 0},
                         {"rescued_later", 0},
                         {"names", Json::array()},
                         {"moved", Json::array()}}));
}

TEST_F(SessionOpsTest, RestoreTopicAndSessionUndoADeletion) {
  // Added through the API and not through the store helper, so that the topic has planned sessions
  // to delete and restore.
  const std::string id = call("add_topic", Json{{"name", "Undo"}})["topic"]["id"];
  const std::string done = add_session(id, day(-2), "auto", "completed");
  test_store().update_topic(id, {{"stability", 12.3456}, {"difficulty", 4.2}});  // more precision than the view shows
  // Taken from the store, with all decimals. The deletion must hand back this same record, or the
  // restored topic would lose precision.
  Json topic = test_store().get_topic(id);
  Json deleted = call("delete_topic", id);
  Json sessions = deleted["sessions"];
  EXPECT_EQ(deleted["topic"], topic);
  ASSERT_TRUE(test_store().get_topic(id).is_null());

  EXPECT_EQ(call("restore_topic", topic, sessions), (Json{{"success", true}}));
  EXPECT_EQ(test_store().get_topic(id), topic);
  EXPECT_EQ(session(done)["status"], "completed");
  // The completed session and two planned ones.
  EXPECT_EQ(sessions_of(id).size(), 3u);

  const std::string lone = sessions_of(id)[0]["id"];
  // The full record before deletion; restoring it must give back every field, the id included.
  Json record = session(lone);
  call("delete_session", lone);
  EXPECT_EQ(call("restore_session", record), (Json{{"success", true}}));
  EXPECT_EQ(session(lone), record);
  // The topic exists again by now and no sessions are sent; a second restore is still answered
  // with success.
  EXPECT_EQ(call("restore_topic", topic, nullptr), (Json{{"success", true}}));
}

TEST_F(SessionOpsTest, RestoreTopicWhoseIdStillExists) {
  const std::string id = add_topic("kept", {{"priority", 2}});
  // The same id with other values, to see which of the two records wins.
  Json changed = test_store().get_topic(id);
  changed["name"] = "replaced";
  changed["priority"] = 5;
  // Only some of the keys, without a duration or a rescheduled mark, so the store has to fill
  // those in.
  Json old_session = {{"id", "s-old"},
                      {"topic_id", id},
                      {"topic_name", "kept"},
                      {"subject", "Math"},
                      {"scheduled_date", day(-4)},
                      {"status", "completed"},
                      {"created_at", "2026-01-01T10:00:00"}};
  call("restore_topic", changed, Json::array({old_session}));
  Json t = test_store().get_topic(id);
  // The stored topic wins over the record sent in, while the session sent along with it is still
  // added.
  EXPECT_EQ(t["name"], "kept");
  EXPECT_EQ(t["priority"], 2);
  Json s = session("s-old");
  ASSERT_FALSE(s.is_null());
  EXPECT_EQ(s["scheduled_duration"], 25) << "absent keys take the column defaults";
  EXPECT_EQ(s["is_rescheduled"], 0);
  // The restored session plus two that the rebuild planned.
  EXPECT_EQ(sessions_of(id).size(), 3u) << "the rebuild planned the topic";
}

}  // namespace
}  // namespace quillet::api::testing
