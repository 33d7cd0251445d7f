// The figures the Statistics view and the calendar draw: get_workload, get_review_days,
// get_memory_levels, get_recall_bands and get_exam_readiness_days. They only read: nothing is
// written and nothing is replanned.
//
// A date range is two date strings, both ends included. A text that is not a date, a range that
// ends before it starts or one longer than MAX_RANGE_DAYS is refused with `success` false and an
// `error` that says why; the answers are otherwise maps without `success`.
#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <unordered_map>

#include "backend/api/operations.h"
#include "backend/api/outlook.h"
#include "backend/api/ranges.h"
#include "backend/api/review_history.h"
#include "backend/api/study.h"
#include "backend/database/database.h"
#include "backend/memory/history.h"
#include "backend/memory/memory.h"
#include "backend/memory/weights.h"
#include "backend/scheduler/progress.h"
#include "common/convert.h"
#include "common/rounding.h"

namespace quillet::api {

std::variant<DateRange, Json> read_range(const Arguments& args, long long max_days) {
  auto refuse = [](std::string error) { return Json{{"success", false}, {"error", std::move(error)}}; };
  std::optional<Date> ends[2];
  const char* names[2] = {"start_date", "end_date"};
  for (std::size_t i = 0; i < 2; ++i) {
    const Json& value = args.at(i);
    if (value.is_string()) ends[i] = parse_date(value.get_ref<const std::string&>());
    if (!ends[i]) return refuse(std::string(names[i]) + " must be a date like 2026-03-02, not " + value.dump());
  }
  if (*ends[1] < *ends[0]) return refuse("The range ends before it starts");
  if (days_between(*ends[0], *ends[1]) >= max_days)
    return refuse("The range is longer than " + std::to_string(max_days) + " days");
  return DateRange{*ends[0], *ends[1]};
}

namespace {

constexpr long long MAX_RANGE_DAYS = 400;

// Minutes per day over a range: the sessions planned or done on each day (missed and skipped
// ones are not work of that day) against the daily goal and the day's session cap.
Json get_workload(API& api, const Arguments& args) {
  database::Store& store = api.store();
  auto range = read_range(args, MAX_RANGE_DAYS);
  if (auto* refusal = std::get_if<Json>(&range)) return *refusal;
  return workload(store, std::get<DateRange>(range));
}

// Completed reviews per day over a range, by the day they were done; days without any are left out.
Json get_review_days(API& api, const Arguments& args) {
  database::Store& store = api.store();
  auto range = read_range(args, MAX_RANGE_DAYS);
  if (auto* refusal = std::get_if<Json>(&range)) return *refusal;
  const DateRange r = std::get<DateRange>(range);
  const std::string from = format_date(r.start), to = format_date(r.end);

  std::map<std::string, std::int64_t> counts;
  for (database::CompletionDay& d : store.get_completion_days()) {
    if (d.day.size() < 10) continue;
    if (from <= d.day && d.day <= to) counts[std::move(d.day)] += d.sessions;
  }
  std::int64_t total = 0, busiest = 0;
  Json days = Json::array();
  for (const auto& [day, n] : counts) {
    days.push_back(Json{{"date", day}, {"reviews", n}});
    total += n;
    busiest = std::max(busiest, n);
  }
  return Json{{"total", total}, {"busiest", busiest}, {"days", std::move(days)}};
}

// Topics per memory level, per subject (subjects in text order, "" for none).
Json memory_levels(database::Store& store) {
  std::map<std::string, std::array<std::int64_t, 6>> by_subject;
  for (const Json& t : store.get_topic_levels()) {
    auto state = memory::state_of(t);
    const auto stability = state ? std::optional<double>(state->stability) : std::nullopt;
    const memory::Level level = memory::level_info(stability, repetitions_of(t));
    auto [it, added] = by_subject.try_emplace(text_or(t, "subject"));
    if (added) it->second.fill(0);
    it->second[static_cast<std::size_t>(level.tier)] += 1;
  }
  // One stability inside each level names the levels in tier order.
  constexpr double PROBES[] = {0.0, 1.0, 10.0, 30.0, 100.0, 200.0};
  Json names = Json::array();
  for (double probe : PROBES)
    names.push_back(std::string(memory::level_info(probe > 0 ? std::optional<double>(probe) : std::nullopt, 1).name));
  Json subjects = Json::array();
  for (const auto& [subject, counts] : by_subject) subjects.push_back(Json{{"subject", subject}, {"counts", counts}});
  return Json{{"levels", std::move(names)}, {"subjects", std::move(subjects)}};
}

Json get_memory_levels(API& api, const Arguments&) {
  database::Store& store = api.store();
  return store.cached_answer("get_memory_levels", [&] { return memory_levels(store); });
}

// Recall bands: the predicted recall at each finished review against how it went. The history
// is replayed in the order the reviews were done, as complete_session applied it: each topic's
// memory state from its first completed review on, and the calibration factor from 1.0, each
// review predicted with the factor of its moment. A topic's first review has no prediction and
// is not counted. "Recalled" is a rating of 3 or more (grade Hard or better).
Json recall_bands(database::Store& store) {
  const auto& EDGES = memory::RECALL_BAND_EDGES;
  constexpr std::size_t BANDS = std::size(memory::RECALL_BAND_EDGES) - 1;
  struct Band {
    std::int64_t reviews = 0, recalled = 0;
    double predicted = 0.0;
  };
  std::array<Band, BANDS> bands{};
  const Json settings = store.get_settings();
  for (const memory::Prediction& p : memory::replay(completed_review_history(store), memory::weights_of(settings))) {
    std::size_t b = 0;
    while (b + 1 < BANDS && p.recall >= EDGES[b + 1]) ++b;
    bands[b].reviews += 1;
    bands[b].predicted += p.recall;
    if (p.recalled) bands[b].recalled += 1;
  }

  Json out_bands = Json::array();
  std::int64_t counted = 0;
  for (std::size_t b = 0; b < BANDS; ++b) {
    const Band& band = bands[b];
    counted += band.reviews;
    const double n = static_cast<double>(band.reviews);
    out_bands.push_back(
        Json{{"low", EDGES[b]},
             {"high", EDGES[b + 1]},
             {"reviews", band.reviews},
             {"recalled", band.recalled},
             {"predicted", band.reviews ? Json(round_to(band.predicted / n, 4)) : Json(nullptr)},
             {"actual", band.reviews ? Json(round_to(static_cast<double>(band.recalled) / n, 4)) : Json(nullptr)}});
  }
  const std::optional<double> target = try_real(field(settings, "desired_retention"));
  return Json{{"target", target ? Json(*target) : Json(0.9)}, {"reviews", counted}, {"bands", std::move(out_bands)}};
}

// The figures of the statistics are kept until the file changes (or, where they depend on it, the
// day does): a second visit of the view reads them without replaying the whole history.
Json get_recall_bands(API& api, const Arguments&) {
  database::Store& store = api.store();
  return store.cached_answer("get_recall_bands", [&] { return recall_bands(store); });
}

// Each upcoming exam's readiness on every day from today to its date, as if it were held that
// day and the planned reviews before it were done. Exams in date order; past exams and exams
// that cover no topic are left out.
Json exam_readiness_days(database::Store& store) {
  const Json exams = store.get_all_exams();
  const std::vector<scheduler::PlanTopic> topics =
      scheduler::read_topics(store.get_topic_memory(), scheduler::PlanSettings{});
  const scheduler::PlannedReviews planned(store.get_planned_reviews(today_string()));
  Json out = Json::array();
  for (const Json& exam : exams) {
    const std::vector<scheduler::DayReadiness> days = scheduler::exam_readiness_by_day(store, exam, topics, planned);
    if (days.empty()) continue;
    Json points = Json::array();
    for (const scheduler::DayReadiness& d : days)
      points.push_back(Json{{"date", format_date(d.day)}, {"readiness", d.readiness}});
    out.push_back(Json{{"exam_id", field(exam, "id")},
                       {"name", field(exam, "name")},
                       {"exam_date", field(exam, "exam_date")},
                       {"days", std::move(points)}});
  }
  return out;
}

Json get_exam_readiness_days(API& api, const Arguments&) {
  database::Store& store = api.store();
  return store.cached_answer("get_exam_readiness_days " + today_string(), [&] { return exam_readiness_days(store); });
}

}  // namespace

void register_chart_operations(Registry& registry) {
  registry.add("get_workload", get_workload);
  registry.add("get_review_days", get_review_days);
  registry.add("get_memory_levels", get_memory_levels);
  registry.add("get_recall_bands", get_recall_bands);
  registry.add("get_exam_readiness_days", get_exam_readiness_days);
}

}  // namespace quillet::api
