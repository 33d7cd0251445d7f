// Flashcards: get_flashcards, add_flashcard, update_flashcard, delete_flashcard and
// rate_flashcard. Cards are labelled with a subject and a topic but never take part in the study
// plan: nothing here replans. Reviews space a card by the SM-2 step.
#include "backend/api/input.h"
#include "backend/api/operations.h"
#include "backend/api/study.h"
#include "backend/database/database.h"
#include "backend/scheduler/sm2.h"
#include "common/convert.h"
#include "common/dates.h"
#include "common/errors.h"
#include "common/uuid.h"

namespace quillet::api {
namespace {

// A label of a card: a text, or null kept as null.
Json label_arg(const Json& value, std::string_view what) { return optional_text_arg(value, what, false); }

// The editable keys of a card, each checked against what its column holds before anything is
// written: question and answer are texts (their columns refuse null), the labels texts or null.
Json card_changes(const Json& input) {
  Json changes = only_keys(input, {"question", "answer", "subject", "topic_id"});
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    if (it.key() == "question" || it.key() == "answer")
      text_arg(it.value(), it.key());
    else
      label_arg(it.value(), it.key());
  }
  return changes;
}

Json get_flashcards(API&, const Arguments&) { return database::get_all_flashcards(); }

Json add_flashcard(API&, const Arguments& args) {
  const Json& data = input_map(args.at(0), "data");
  Json card = {{"id", new_uuid4()},
               {"question", text_arg(required(data, "question"), "question")},
               {"answer", text_arg(required(data, "answer"), "answer")},
               {"subject", data.contains("subject") ? label_arg(data.at("subject"), "subject") : Json("")},
               {"topic_id", data.contains("topic_id") ? label_arg(data.at("topic_id"), "topic_id") : Json("")},
               {"ease_factor", 2.5},
               {"interval", 1},
               {"repetitions", 0},
               {"next_review_date", today_string()},
               {"last_review_date", nullptr},
               {"created_at", now_timestamp()}};
  database::add_flashcard(card);
  return Json{{"success", true}, {"card", card}};
}

Json update_flashcard(API&, const Arguments& args) {
  const std::optional<std::string> id = id_arg(args.at(0));
  const Json changes = card_changes(input_map(args.at(1), "data"));
  if (id) database::update_flashcard(*id, changes);
  return Json{{"success", true}};
}

Json delete_flashcard(API&, const Arguments& args) {
  if (auto id = id_arg(args.at(0))) database::delete_flashcard(*id);
  return Json{{"success", true}};
}

// One review: right counts as a rating of 10, wrong as 0. The SM-2 state, both dates and the
// counters are written in one update.
Json rate_flashcard(API&, const Arguments& args) {
  const std::optional<std::string> id = id_arg(args.at(0));
  const Json& correct_value = args.at(1);
  if (!correct_value.is_boolean()) fail("InvalidValue", "correct must be true or false, not " + correct_value.dump());
  const bool correct = correct_value.get<bool>();

  database::WriteTransaction tx;
  const Json cards = database::get_all_flashcards();
  const Json* card = nullptr;
  for (const Json& c : cards)
    if (id && field(c, "id") == *id) {
      card = &c;
      break;
    }
  if (!card) return Json{{"success", false}};

  const Json& ease = field(*card, "ease_factor");
  const scheduler::Sm2State next = scheduler::calculate_sm2(
      ease.is_null() ? 2.5 : to_real(ease, "ease_factor"), whole_or(field(*card, "interval"), 1, "interval"),
      whole_or(field(*card, "repetitions"), 0, "repetitions"), correct ? 10.0 : 0.0);
  const Date today = quillet::today();
  const std::string next_review = format_date(add_days_clamped(today, next.interval));
  const std::int64_t shown = whole_or(field(*card, "times_shown"), 0, "times_shown");
  const std::int64_t right = whole_or(field(*card, "times_correct"), 0, "times_correct");
  database::update_flashcard(*id, {{"ease_factor", next.ease_factor},
                                   {"interval", next.interval},
                                   {"repetitions", next.repetitions},
                                   {"next_review_date", next_review},
                                   {"last_review_date", format_date(today)},
                                   {"last_correct", correct ? 1 : 0},
                                   {"times_shown", shown + 1},
                                   {"times_correct", correct ? right + 1 : right}});
  tx.commit();
  return Json{{"success", true}, {"next_review", next_review}};
}

}  // namespace

void register_flashcard_operations(Registry& registry) {
  registry.add("get_flashcards", get_flashcards);
  registry.add("add_flashcard", add_flashcard);
  registry.add("update_flashcard", update_flashcard);
  registry.add("delete_flashcard", delete_flashcard);
  registry.add("rate_flashcard", rate_flashcard);
}

}  // namespace quillet::api
