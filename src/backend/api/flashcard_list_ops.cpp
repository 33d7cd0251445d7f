// The reads behind the card list a page at a time: get_flashcard_page (a filtered page of the
// list, records as get_flashcards answers them), get_flashcard_lists (a page of the due list and
// one of the later list at once), get_due_flashcard_ids (the day's review as ids
// and counts) and get_flashcard_counts (the list's header: counts, subjects, the next review).
// The search matches as the page matched it: the text lowered and trimmed as JavaScript does,
// found in the question or the answer lowered the same way.
#include <string>
#include <vector>

#include "backend/api/flashcards.h"
#include "backend/api/input.h"
#include "backend/api/operations.h"
#include "backend/database/database.h"
#include "common/dates.h"
#include "common/errors.h"
#include "common/text_fold.h"

namespace quillet::api {
namespace {

constexpr std::int64_t MAX_PAGE = 1000;
constexpr std::int64_t MAX_OFFSET = 1'000'000'000;
constexpr std::size_t MAX_IDS = 1000;

// The options map (absent or null: no options), refusing keys not in `allowed`.
const Json& options_of(const Arguments& args, std::initializer_list<std::string_view> allowed) {
  static const Json none = Json::object();
  const Json& options = args.size() > 0 && !args.at(0).is_null() ? input_map(args.at(0), "options") : none;
  for (auto it = options.begin(); it != options.end(); ++it)
    if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) {
      std::string known;
      for (std::string_view k : allowed) known += (known.empty() ? "" : ", ") + std::string(k);
      fail("InvalidValue", "unknown option '" + it.key() + "' (the options are " + known + ")");
    }
  return options;
}

// The day's rule and the filter's keys: `search` and `subject` (texts or null), `due` (true,
// false or null), `ids` (a list of card ids).
database::CardFilter card_filter(database::Store& store, const Json& options) {
  database::CardFilter f;
  f.day = today_string();
  f.new_limit = new_card_limit(store.get_settings());
  if (const Json s = value_or(options, "search", nullptr); !s.is_null())
    f.search = text::to_lower(text::trim(text_arg(s, "search")));
  if (const Json s = value_or(options, "subject", nullptr); !s.is_null()) f.subject = text_arg(s, "subject");
  if (const Json d = value_or(options, "due", nullptr); !d.is_null()) {
    if (!d.is_boolean()) fail("InvalidValue", "due must be true, false or null, not " + d.dump());
    f.due = d.get<bool>();
  }
  if (const Json ids = value_or(options, "ids", nullptr); !ids.is_null()) {
    if (!ids.is_array()) fail("InvalidValue", "ids must be a list of card ids, not " + ids.dump());
    if (ids.size() > MAX_IDS) fail("InvalidValue", "ids may hold at most " + std::to_string(MAX_IDS) + " cards");
    f.ids.emplace();
    for (const Json& id : ids) f.ids->push_back(required_id_arg(id, "each of ids"));
  }
  return f;
}

Json limit_json(const std::optional<std::int64_t>& limit) { return limit ? Json(*limit) : Json(nullptr); }

Json page_json(database::CardPage page) {
  return Json{{"total", page.total}, {"rows", std::move(page.rows)}, {"reversed", std::move(page.reversed)}};
}

Json get_flashcard_page(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const Json& options = options_of(args, {"offset", "limit", "search", "subject", "due", "ids"});
  const std::int64_t offset = whole_in(value_or(options, "offset", 0), "offset", 0, MAX_OFFSET);
  const std::int64_t limit = whole_in(value_or(options, "limit", 50), "limit", 0, MAX_PAGE);
  database::ReadTransaction rx(store);
  return page_json(store.get_flashcard_page(card_filter(store, options), offset, limit));
}

// A list's page in get_flashcard_lists' options: {offset, limit}, both optional.
database::CardRange card_range(const Json& options, const char* name) {
  const Json range = value_or(options, name, nullptr);
  if (range.is_null()) return {};
  const Json& keys = input_map(range, name);
  for (auto it = keys.begin(); it != keys.end(); ++it)
    if (it.key() != "offset" && it.key() != "limit")
      fail("InvalidValue", std::string("unknown key '") + it.key() + "' in " + name + " (the keys are offset, limit)");
  return {whole_in(value_or(keys, "offset", 0), std::string(name) + ".offset", 0, MAX_OFFSET),
          whole_in(value_or(keys, "limit", 50), std::string(name) + ".limit", 0, MAX_PAGE)};
}

// Both lists' pages in one read: what get_flashcard_page answers with `due` true and false.
Json get_flashcard_lists(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const Json& options = options_of(args, {"search", "subject", "due", "later"});
  const database::CardRange due = card_range(options, "due");
  const database::CardRange later = card_range(options, "later");
  Json filter_options = options;
  filter_options.erase("due");
  database::ReadTransaction rx(store);
  database::CardLists lists = store.get_flashcard_lists(card_filter(store, filter_options), due, later);
  return Json{{"due", page_json(std::move(lists.due))}, {"later", page_json(std::move(lists.later))}};
}

Json get_due_flashcard_ids(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const Json& options = options_of(args, {"search", "subject"});
  database::ReadTransaction rx(store);
  const database::CardFilter filter = card_filter(store, options);
  std::vector<std::string> ids = store.get_due_flashcard_ids(filter);
  const database::CardDueCounts counts = store.get_flashcard_due_counts(filter);
  const std::size_t due = ids.size();
  return Json{{"ids", std::move(ids)},
              {"due", due},
              {"new_today", counts.new_today},
              {"new_admitted", counts.new_admitted},
              {"new_waiting", counts.new_waiting},
              {"new_cards_per_day", limit_json(filter.new_limit)}};
}

Json get_flashcard_counts(API& api, const Arguments& args) {
  database::Store& store = api.store();
  options_of(args, {});
  database::ReadTransaction rx(store);
  const database::CardFilter filter = card_filter(store, Json::object());
  const database::CardDueCounts counts = store.get_flashcard_due_counts(filter);
  return Json{{"cards", counts.cards},
              {"due", counts.due},
              {"new_today", counts.new_today},
              {"new_admitted", counts.new_admitted},
              {"new_waiting", counts.new_waiting},
              {"new_cards_per_day", limit_json(filter.new_limit)},
              {"subjects", store.get_flashcard_subjects()},
              {"next_review_date", store.get_first_flashcard_review_date()}};
}

}  // namespace

void register_flashcard_list_operations(Registry& registry) {
  registry.add("get_flashcard_page", get_flashcard_page);
  registry.add("get_flashcard_lists", get_flashcard_lists);
  registry.add("get_due_flashcard_ids", get_due_flashcard_ids);
  registry.add("get_flashcard_counts", get_flashcard_counts);
}

}  // namespace quillet::api
