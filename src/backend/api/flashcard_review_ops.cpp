// Reviews of flashcards: rate_flashcard (right or wrong), grade_flashcard (again, hard, good,
// easy), undo_flashcard_rating and get_due_flashcards (today's cards under the daily limit of
// new cards). Every answer is one SM-2 step on a 0-10 rating and one update of the card.
#include <algorithm>
#include <array>
#include <set>

#include "backend/api/flashcards.h"
#include "backend/api/input.h"
#include "backend/api/operations.h"
#include "backend/api/stored_values.h"
#include "backend/api/study.h"
#include "backend/database/database.h"
#include "backend/scheduler/sm2.h"
#include "common/convert.h"
#include "common/dates.h"
#include "common/errors.h"

namespace quillet::api {
namespace {

// The columns one answer writes, and so the ones its undo puts back.
constexpr std::array<std::string_view, 9> REVIEW_FIELDS = {"ease_factor",      "interval",         "repetitions",
                                                           "next_review_date", "last_review_date", "last_correct",
                                                           "times_shown",      "times_correct",    "first_review_date"};

Json review_fields(const Json& card) {
  Json out = Json::object();
  for (std::string_view key : REVIEW_FIELDS) out[std::string(key)] = field(card, key);
  return out;
}

struct Grade {
  std::string_view name;
  double rating;
};
// Hard, good and easy are answers the student knew; again is one they did not.
constexpr Grade GRADES[] = {{"again", 0.0}, {"hard", 6.0}, {"good", 8.0}, {"easy", 10.0}};
constexpr double CORRECT_FROM = 6.0;

// One answer on a 0-10 rating: the SM-2 step, both dates and the counters in one update. The
// answer carries `previous`, the card's review fields before and after, for the undo.
Json answer_card(database::Store& store, const std::optional<std::string>& id, double rating) {
  database::WriteTransaction tx(store);
  const Json card = id ? store.get_flashcard(*id) : Json(nullptr);
  if (card.is_null()) return Json{{"success", false}};
  const bool correct = rating >= CORRECT_FROM;

  const Json& ease = field(card, "ease_factor");
  const scheduler::Sm2State next =
      scheduler::calculate_sm2(stored_real(ease, 2.5), stored_whole(field(card, "interval"), 1),
                               stored_whole(field(card, "repetitions"), 0), rating);
  const Date today = quillet::today();
  const std::string today_text = format_date(today);
  const std::string next_review = format_date(add_days_clamped(today, next.interval));
  const std::int64_t shown = stored_whole(field(card, "times_shown"), 0);
  const std::int64_t right = stored_whole(field(card, "times_correct"), 0);
  const Json& first = field(card, "first_review_date");
  const Json changes = {{"ease_factor", next.ease_factor},
                        {"interval", next.interval},
                        {"repetitions", next.repetitions},
                        {"next_review_date", next_review},
                        {"last_review_date", today_text},
                        {"last_correct", correct ? 1 : 0},
                        {"times_shown", saturating_add(shown, 1)},
                        {"times_correct", correct ? saturating_add(right, 1) : right},
                        {"first_review_date", first.is_null() ? Json(today_text) : first}};
  store.update_flashcard(*id, changes);
  Json previous = {{"card_id", *id}, {"before", review_fields(card)}, {"after", review_fields(changes)}};
  tx.commit();
  return Json{{"success", true}, {"next_review", next_review}, {"previous", std::move(previous)}};
}

Json rate_flashcard(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const Json& correct = args.at(1);
  if (!correct.is_boolean()) fail("InvalidValue", "correct must be true or false, not " + correct.dump());
  return answer_card(store, id_arg(args.at(0)), correct.get<bool>() ? 10.0 : 0.0);
}

Json grade_flashcard(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const Json& grade = args.at(1);
  for (const Grade& g : GRADES)
    if (grade.is_string() && grade.get_ref<const std::string&>() == g.name)
      return answer_card(store, id_arg(args.at(0)), g.rating);
  fail("InvalidValue", "grade must be again, hard, good or easy, not " + grade.dump());
}

// The review fields of a `previous` map, each of the kind its column holds.
const Json& checked_fields(const Json& previous, std::string_view key) {
  const Json& fields = input_map(required(previous, key), key);
  for (std::string_view name : REVIEW_FIELDS) {
    const Json& value = required(fields, name);
    const bool date = name.ends_with("_date");
    const bool fits = date ? value.is_null() || value.is_string() : value.is_number() || value.is_null();
    if (!fits) fail("InvalidValue", "previous." + std::string(key) + "." + std::string(name) + " is " + value.dump());
  }
  return fields;
}

// Takes back one answer with the `previous` map its answer carried, as long as the card still
// holds exactly what that answer wrote: once it was answered again, edited back or undone, the
// map belongs to another answer and nothing is written.
Json undo_flashcard_rating(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> id = id_arg(args.at(0));
  const Json& previous = input_map(args.at(1), "previous");
  const Json& before = checked_fields(previous, "before");
  const Json& after = checked_fields(previous, "after");

  database::WriteTransaction tx(store);
  const Json card = id ? store.get_flashcard(*id) : Json(nullptr);
  if (card.is_null()) return Json{{"success", false}, {"error", "Card not found"}};
  if (field(previous, "card_id") != *id || review_fields(card) != after)
    return Json{{"success", false}, {"error", "This undo belongs to another answer"}};
  Json restored = Json::object();
  for (std::string_view name : REVIEW_FIELDS) restored[std::string(name)] = before.at(std::string(name));
  stored::check_record("flashcards", restored);
  store.update_flashcard(*id, restored);
  tx.commit();
  return Json{{"success", true}};
}

bool never_answered(const Json& card) {
  const Json& last = field(card, "last_review_date");
  return last.is_null() || last == "";
}

}  // namespace

// How many new cards a day may bring: the setting, null for no limit; a stored value that is
// no whole number counts as the default.
std::optional<std::int64_t> new_card_limit(const Json& settings) {
  constexpr std::int64_t DEFAULT = 20;
  auto it = settings.find("new_cards_per_day");
  if (it == settings.end()) return DEFAULT;
  if (it->is_null()) return std::nullopt;
  try {
    return std::max<std::int64_t>(0, to_whole(*it, "new_cards_per_day"));
  } catch (const std::exception&) {
    return DEFAULT;
  }
}

// The review of `day`: every due card already answered once, and the new cards due that day up
// to the day's limit, oldest first; the rest of the new ones wait for the following days. Cards
// keep the order they come in.
DueCards due_flashcards(Json cards, const Json& settings, const std::string& day) {
  const std::optional<std::int64_t> limit = new_card_limit(settings);
  auto is_due = [&](const Json& c) {
    const Json& next = field(c, "next_review_date");
    return !next.is_string() || next.get_ref<const std::string&>() <= day;
  };

  std::int64_t introduced = 0;
  std::vector<const Json*> fresh;
  for (const Json& c : cards) {
    if (field(c, "first_review_date") == day) ++introduced;
    if (is_due(c) && never_answered(c)) fresh.push_back(&c);
  }
  std::stable_sort(fresh.begin(), fresh.end(),
                   [](const Json* a, const Json* b) { return text_or(*a, "created_at") < text_or(*b, "created_at"); });
  const std::size_t room =
      limit ? static_cast<std::size_t>(std::max<std::int64_t>(0, *limit - introduced)) : fresh.size();
  const std::set<const Json*> admitted(fresh.begin(),
                                       fresh.begin() + static_cast<std::ptrdiff_t>(std::min(room, fresh.size())));

  DueCards out;
  out.cards = Json::array();
  for (Json& c : cards)
    if (is_due(c) && (!never_answered(c) || admitted.count(&c))) out.cards.push_back(std::move(c));
  out.new_today = introduced;
  out.new_admitted = admitted.size();
  out.new_waiting = fresh.size() - admitted.size();
  out.limit = limit;
  return out;
}

namespace {

Json get_due_flashcards(API& api, const Arguments&) {
  database::Store& store = api.store();
  Json cards, settings;
  {
    database::ReadTransaction rx(store);
    cards = store.get_all_flashcards();
    settings = store.get_settings();
  }
  DueCards due = due_flashcards(std::move(cards), settings, today_string());
  const std::size_t count = due.cards.size();
  return Json{{"cards", std::move(due.cards)},  {"due", count},
              {"new_today", due.new_today},     {"new_admitted", due.new_admitted},
              {"new_waiting", due.new_waiting}, {"new_cards_per_day", due.limit ? Json(*due.limit) : Json(nullptr)}};
}

}  // namespace

void register_flashcard_review_operations(Registry& registry) {
  registry.add("rate_flashcard", rate_flashcard);
  registry.add("grade_flashcard", grade_flashcard);
  registry.add("undo_flashcard_rating", undo_flashcard_rating);
  registry.add("get_due_flashcards", get_due_flashcards);
}

}  // namespace quillet::api
