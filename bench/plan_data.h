#pragma once
// A generated, realistic study database for the planner benchmarks: N topics over several
// subjects and priorities, a third never reviewed, the rest with memory states and last reviews
// spread over the past months and about ten completed sessions of history each; a few exams,
// days off, reduced days and a study pause.
#include <random>
#include <string>

#include "backend/database/database.h"
#include "common/dates.h"

namespace quillet::bench {

// `history`: the finished sessions of each reviewed topic (the oldest one missed, the rest
// completed on their day with a rating).
inline void fill_study_database(int topics, Date today, unsigned seed = 7, int history = 10) {
  namespace db = quillet::database;
  std::mt19937 rng(seed);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const char* subjects[] = {"Mathematics", "Biology", "History", "Chemistry", "French", "Physics"};
  auto day = [&](int offset) { return format_date(add_days(today, offset)); };
  db::WriteTransaction tx;
  for (int i = 0; i < topics; ++i) {
    std::string id = "topic-" + std::to_string(i);
    std::string subject = subjects[i % 6];
    Json t = {{"id", id},
              {"name", "Topic " + std::to_string(i)},
              {"subject", subject},
              {"priority", 1 + i % 5},
              {"description", ""},
              {"color", "#337EA9"},
              {"ease_factor", 2.5},
              {"interval", 1},
              {"repetitions", 0},
              {"next_review_date", nullptr},
              {"session_duration", i % 4 == 0 ? Json(pick(2, 9) * 5) : Json(nullptr)},
              {"created_at", day(-200) + "T10:00:00"}};
    db::add_topic(t);
    if (i % 3 == 0) continue;  // never reviewed
    double stability = uniform(1.0, 120.0);
    int last = pick(0, 90);
    db::update_topic(id, {{"stability", stability},
                          {"difficulty", uniform(2.0, 9.0)},
                          {"repetitions", pick(1, 8)},
                          {"interval", static_cast<int>(stability)},
                          {"last_review_date", day(-last)},
                          {"last_rating", pick(3, 10)}});
    for (int h = 0; h < history; ++h) {
      std::string date = day(-last - h * pick(5, 20));
      const bool missed = h == history - 1;
      db::add_session({{"id", id + "-h" + std::to_string(h)},
                       {"topic_id", id},
                       {"topic_name", t["name"]},
                       {"subject", subject},
                       {"scheduled_date", date},
                       {"scheduled_time", nullptr},
                       {"scheduled_duration", 25},
                       {"status", missed ? "missed" : "completed"},
                       {"is_rescheduled", 0},
                       {"original_date", date},
                       {"reschedule_reason", "auto"},
                       {"created_at", date + "T08:00:00"}});
      if (!missed)
        db::update_session(id + "-h" + std::to_string(h),
                           {{"completed_date", date + "T18:00:00"}, {"rating", pick(2, 10)}});
    }
  }
  for (int e = 0; e < 3; ++e)
    db::add_exam({{"id", "exam-" + std::to_string(e)},
                  {"name", "Exam " + std::to_string(e)},
                  {"subject", subjects[e]},
                  {"exam_date", day(6 + e * 9)},
                  {"importance", 1 + e},
                  {"topic_ids", Json::array()},
                  {"notes", ""},
                  {"created_at", "x"}});
  auto special = [&](const char* id, int from, int to, const char* type, int ceiling) {
    db::add_special_date({{"id", id},
                          {"name", id},
                          {"start_date", day(from)},
                          {"end_date", day(to)},
                          {"date_type", type},
                          {"max_priority", ceiling},
                          {"start_time", nullptr},
                          {"end_time", nullptr},
                          {"created_at", "x"}});
  };
  special("weekend-off", 5, 6, "off", 2);
  special("holiday", 20, 24, "off", 2);
  special("busy-day", 9, 9, "reduced", 2);
  db::add_study_restriction({{"id", "pause"},
                             {"name", "French break"},
                             {"scope", "subject"},
                             {"subject", "French"},
                             {"topic_id", nullptr},
                             {"topic_name", nullptr},
                             {"start_date", day(2)},
                             {"end_date", day(8)},
                             {"created_at", "x"}});
  tx.commit();
}

}  // namespace quillet::bench
