// Flashcards: get_flashcards, add_flashcard, update_flashcard and delete_flashcard. Cards are
// labelled with a subject and a topic but never take part in the study plan: nothing here
// replans. Reviews live in flashcard_review_ops.cpp.
//
// A card may have its other direction: a second card whose `reverse_of` names it, with question
// and answer swapped and the same labels. Edits of either card keep the pair in step; deleting
// the first card deletes its other direction too. Each card keeps its own review state.
// restore_flashcard brings a deleted card back whole, as an import stores a card.
#include "backend/api/flashcards.h"
#include "backend/api/input.h"
#include "backend/api/operations.h"
#include "backend/api/stored_values.h"
#include "backend/api/study.h"
#include "backend/database/database.h"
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

// The `reverse` option of the input: absent, true or false.
std::optional<bool> reverse_option(const Json& input) {
  auto it = input.find("reverse");
  if (it == input.end() || it->is_null()) return std::nullopt;
  return switch_arg(*it, "reverse") == 1;
}

// What the other direction of `card` holds after `card` changed: the texts swapped, the labels shared.
Json mirrored(const Json& card) {
  return Json{{"question", field(card, "answer")},
              {"answer", field(card, "question")},
              {"subject", field(card, "subject")},
              {"topic_id", field(card, "topic_id")}};
}

// The card of the pair that is not `card`: its first card when it is a reverse, else its reverse.
Json partner_of(database::Store& store, const Json& card) {
  const Json& first = field(card, "reverse_of");
  if (first.is_string() && !first.get_ref<const std::string&>().empty()) return store.get_flashcard(first);
  const Json reverses = store.get_reverse_flashcards(text_or(card, "id"));
  return reverses.empty() ? Json(nullptr) : reverses.at(0);
}

Json get_flashcards(API& api, const Arguments&) { return api.store().get_all_flashcards(); }

Json add_flashcard(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const Json& data = input_map(args.at(0), "data");
  Json card =
      new_card(text_arg(required(data, "question"), "question"), text_arg(required(data, "answer"), "answer"),
               data.contains("subject") ? label_arg(data.at("subject"), "subject") : Json(""),
               data.contains("topic_id") ? label_arg(data.at("topic_id"), "topic_id") : Json(""), now_timestamp());
  const bool reverse = reverse_option(data).value_or(false);
  database::WriteTransaction tx(store);
  store.add_flashcard(card);
  Json out = {{"success", true}, {"card", card}};
  if (reverse) out["reverse_card"] = add_reverse_of(store, card);
  tx.commit();
  return out;
}

// Writes the editable keys, then brings the other direction in step: `reverse` true makes it
// when the card has none, false deletes the card's reverse.
Json update_flashcard(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> id = id_arg(args.at(0));
  const Json& data = input_map(args.at(1), "data");
  const Json changes = card_changes(data);
  const std::optional<bool> reverse = reverse_option(data);
  if (!id) return Json{{"success", true}};
  database::WriteTransaction tx(store);
  store.update_flashcard(*id, changes);
  const Json card = store.get_flashcard(*id);
  if (card.is_null()) return Json{{"success", true}};
  const Json partner = partner_of(store, card);
  const bool is_reverse = !field(card, "reverse_of").is_null() && field(card, "reverse_of") != "";
  if (reverse == false && !is_reverse && !partner.is_null()) {
    store.delete_flashcard(text_or(partner, "id"));
  } else if (!partner.is_null()) {
    if (!changes.empty()) store.update_flashcard(text_or(partner, "id"), mirrored(card));
  } else if (reverse == true && !is_reverse) {
    add_reverse_of(store, card);
  }
  tx.commit();
  return Json{{"success", true}};
}

// Deletes the card and its other direction; `deleted` lists the records removed, the card first.
Json delete_flashcard(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> id = id_arg(args.at(0));
  Json deleted = Json::array();
  if (id) {
    database::WriteTransaction tx(store);
    const Json card = store.get_flashcard(*id);
    if (!card.is_null()) {
      deleted.push_back(card);
      for (const Json& reverse : store.get_reverse_flashcards(*id)) deleted.push_back(reverse);
      for (const Json& c : deleted) store.delete_flashcard(text_or(c, "id"));
    }
    tx.commit();
  }
  return Json{{"success", true}, {"deleted", std::move(deleted)}};
}

// The undo of a delete: the card as get_flashcards answered it comes back whole, its SM-2 state,
// dates and counters included, checked and stored as an import stores a card.
Json restore_flashcard(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const Json& record = input_map(args.at(0), "record");
  const std::optional<std::string> id = id_arg(required(record, "id"));
  if (!id) fail("InvalidValue", "the card's id must be text");
  text_arg(required(record, "question"), "question");
  text_arg(required(record, "answer"), "answer");
  stored::check_record("flashcards", record);
  database::WriteTransaction tx(store);
  if (!store.get_flashcard(*id).is_null()) return Json{{"success", false}, {"error", "This card is still there."}};
  restore_card(store, record);
  tx.commit();
  return Json{{"success", true}};
}

}  // namespace

Json add_reverse_of(database::Store& store, const Json& card) {
  Json reverse = new_card(text_or(card, "answer"), text_or(card, "question"), field(card, "subject"),
                          field(card, "topic_id"), now_timestamp());
  store.add_flashcard(reverse);
  store.update_flashcard(reverse["id"], Json{{"reverse_of", field(card, "id")}});
  reverse["reverse_of"] = field(card, "id");
  return reverse;
}

Json new_card(const std::string& question, const std::string& answer, Json subject, Json topic_id,
              const std::string& created_at) {
  return Json{{"id", new_uuid4()},
              {"question", question},
              {"answer", answer},
              {"subject", std::move(subject)},
              {"topic_id", std::move(topic_id)},
              {"ease_factor", 2.5},
              {"interval", 1},
              {"repetitions", 0},
              {"next_review_date", today_string()},
              {"last_review_date", nullptr},
              {"created_at", created_at}};
}

void restore_card(database::Store& store, const Json& card) {
  store.add_flashcard(card);
  // The review history and the link to the card it reverses are stored apart from the insert,
  // which holds the card's own columns.
  Json counters = Json::object();
  for (const char* key :
       {"last_review_date", "last_correct", "times_correct", "times_shown", "reverse_of", "first_review_date"})
    if (auto it = card.find(key); it != card.end()) counters[key] = *it;
  // The id as the insert stored it: a whole number is stored as its text.
  if (!counters.empty()) store.update_flashcard(required_id_arg(field(card, "id"), "the entry's id"), counters);
}

void register_flashcard_operations(Registry& registry) {
  registry.add("get_flashcards", get_flashcards);
  registry.add("add_flashcard", add_flashcard);
  registry.add("update_flashcard", update_flashcard);
  registry.add("delete_flashcard", delete_flashcard);
  register_flashcard_review_operations(registry);
  register_flashcard_import_operations(registry);
  register_flashcard_list_operations(registry);
  registry.add("restore_flashcard", restore_flashcard);
}

}  // namespace quillet::api
