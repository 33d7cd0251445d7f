// get_today: everything one day holds, in one call: the study sessions as get_today_sessions
// lists them, the flashcards due under the daily limit of new cards, the workouts of that day
// with their exercises, and whether a day off the next day ends the study streak.
#include <algorithm>

#include "backend/api/fitness.h"
#include "backend/api/flashcards.h"
#include "backend/api/operations.h"
#include "backend/api/study.h"
#include "backend/database/database.h"
#include "backend/scheduler/placement.h"
#include "backend/scheduler/progress.h"
#include "common/convert.h"
#include "common/dates.h"

namespace quillet::api {
namespace {

// How many of the due cards' questions the answer shows.
constexpr std::size_t QUESTIONS_SHOWN = 3;

// Of the cards only what says whether they are due and the question shown.
Json flashcards_due(database::Store& store, const std::string& day) {
  Json cards, settings;
  {
    database::ReadTransaction rx(store);
    cards = store.get_flashcard_due_fields();
    settings = store.get_settings();
  }
  DueCards due = due_flashcards(std::move(cards), settings, day);
  Json questions = Json::array();
  for (const Json& c : due.cards) {
    if (questions.size() == QUESTIONS_SHOWN) break;
    questions.push_back({{"id", field(c, "id")}, {"question", field(c, "question")}});
  }
  return Json{{"count", due.cards.size()}, {"questions", std::move(questions)}, {"new_waiting", due.new_waiting}};
}

// The streak as it stands on `day`, and whether the day after is a day off that ends it: a
// whole day off that holds no session that counts leaves that day out of the streak, so the
// streak (or the one today would start) is over the day after.
Json streak_on(database::Store& store, Date day) {
  database::ReadTransaction rx(store);
  const std::string today = format_date(day);
  const std::string tomorrow = format_date(add_days(day, 1));
  auto counts = [&](const std::string& date) {
    const std::vector<database::StatusCount> statuses = store.get_day_statuses(date);
    return std::any_of(statuses.begin(), statuses.end(),
                       [](const database::StatusCount& c) { return scheduler::counts_for_streak(c.status); });
  };
  const bool today_counts = counts(today), tomorrow_counts = counts(tomorrow);
  const std::int64_t days = scheduler::get_study_streak(store, day);
  const bool off =
      scheduler::availability_for_date(add_days(day, 1), scheduler::read_special_dates(store.get_all_special_dates()))
          .kind == scheduler::DayKind::off;
  return Json{{"days", days}, {"day_off_tomorrow_ends_it", off && !tomorrow_counts && (days > 0 || today_counts)}};
}

Json get_today(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const Json arg = args.get(0);
  Date day = quillet::today();
  if (!arg.is_null() && arg != "") {
    const std::optional<Date> given = arg.is_string() ? parse_date(arg.get_ref<const std::string&>()) : std::nullopt;
    if (!given)
      return Json{{"success", false}, {"error", "The date must be a day as YYYY-MM-DD, not " + arg.dump() + "."}};
    day = *given;
  }
  const std::string date = format_date(day);
  return Json{{"date", date},
              {"sessions", day_session_list(store, day)},
              {"flashcards_due", flashcards_due(store, date)},
              {"workouts", workouts_on(store, date)},
              {"streak", streak_on(store, day)}};
}

}  // namespace

void register_today_operations(Registry& registry) { registry.add("get_today", get_today); }

}  // namespace quillet::api
