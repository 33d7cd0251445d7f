// Bringing cards in from a table and taking them out as one: preview_flashcard_import,
// import_flashcards and export_flashcards_csv. The import is all or nothing: a text with any row
// that cannot make a card is refused with that row's line, and nothing is written.
#include <map>
#include <set>

#include "backend/api/call_progress.h"
#include "backend/api/card_table.h"
#include "backend/api/flashcards.h"
#include "backend/api/input.h"
#include "backend/api/operations.h"
#include "backend/api/study.h"
#include "backend/database/database.h"
#include "common/convert.h"
#include "common/dates.h"
#include "common/errors.h"

namespace quillet::api {
namespace {

// Turns a text table into cards and the stored cards back into a table. Preview and import both
// read their options through import_options and build a Plan with plan_import, so a row is judged
// by the same rules in each; preview only reports the plan, while import stores cards from it
// inside one write transaction. Import also counts its rows in a progress object shared across
// calls, which a separate operation reads. Export goes the other way and uses no plan.
constexpr std::size_t SAMPLE_ROWS = 5;

// Lowers byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which bytes above 127 can be in a plain char.
std::string folded(const std::string& text) {
  std::string out;
  for (char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trimmed_text(const Json& value) {
  if (!value.is_string()) return "";
  const std::string& s = value.get_ref<const std::string&>();
  const std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  // The last index is inclusive, hence the + 1: for "  ab " a is 2 and the last is 3, so 2
  // characters are kept.
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// An absent or null key gives nullopt, which stays distinct from column 0. The lower bound of 0
// keeps the cast to an unsigned type from wrapping.
std::optional<std::size_t> column_option(const Json& columns, const char* key) {
  auto it = columns.find(key);
  if (it == columns.end() || it->is_null()) return std::nullopt;
  return static_cast<std::size_t>(whole_in(*it, std::string("columns.") + key, 0, 10000));
}

struct ImportOptions {
  cards::TableOptions table;
  bool include_duplicates = false;
  bool reverse = false;
  Json subject = "";  // for rows without one
};

ImportOptions import_options(const Json& value) {
  ImportOptions o;
  if (value.is_null()) return o;
  const Json& options = input_map(value, "options");
  // Here and for the keys below down to `columns`, null counts as absent and leaves the default
  // standing.
  if (auto it = options.find("separator"); it != options.end() && !it->is_null()) {
    const std::string& name = text_arg(*it, "separator");
    if (name == "\t" || name == "tab")
      o.table.separator = '\t';
    else if (name == "," || name == ";" || name == "|")
      o.table.separator = name[0];
    else
      fail("InvalidValue", "separator must be \",\", \";\", \"|\" or a tab, not " + it->dump());
  }
  if (auto it = options.find("header"); it != options.end() && !it->is_null())
    o.table.header = switch_arg(*it, "header") == 1;
  if (auto it = options.find("html"); it != options.end() && !it->is_null())
    o.table.html = switch_arg(*it, "html") == 1;
  if (auto it = options.find("columns"); it != options.end() && !it->is_null()) {
    const Json& columns = input_map(*it, "columns");
    o.table.mapping = {column_option(columns, "question"), column_option(columns, "answer"),
                       column_option(columns, "subject"), column_option(columns, "topic")};
  }
  o.include_duplicates = truthy(value_or(options, "include_duplicates", false));
  o.reverse = truthy(value_or(options, "reverse", false));
  // Unlike the keys above, an explicit null is passed on here and can replace the "" default;
  // plan_import then falls back to an empty subject.
  if (options.contains("subject")) o.subject = optional_text_arg(options.at("subject"), "subject", false);
  return o;
}

// A row as the card it makes: the topic found by name, the subject from the row, else the
// topic's, else the options'.
struct Planned {
  cards::Row row;
  std::string subject, topic_id;
  bool duplicate = false;
};

// Once planned, the rows live in `cards` and `table.rows` is empty; `table` is kept for its
// settings, refusal and problems.
struct Plan {
  cards::Table table;
  std::vector<Planned> cards;
  std::size_t duplicates = 0;
};

Plan plan_import(database::Store& store, const Json& text_value, const ImportOptions& options) {
  const std::string& text = text_arg(text_value, "text");
  Plan plan{cards::read_table(text, options.table), {}, 0};
  // A refused table has no usable rows, so the store is not read and the plan carries only the
  // refusal for errors_of.
  if (plan.table.refusal) return plan;

  // emplace keeps the first entry for a key, so of two topics named "Biology" and "biology" the
  // one the store lists first is matched.
  std::map<std::string, std::pair<std::string, std::string>> topics;  // folded name -> id, subject
  for (const Json& t : store.get_topic_summaries())
    topics.emplace(folded(trimmed_text(field(t, "name"))), std::pair{text_or(t, "id"), text_or(t, "subject")});
  // The answer is not part of the key: a row with a known question and subject is a duplicate even
  // when its answer differs.
  std::set<std::pair<std::string, std::string>> seen;  // question, subject
  for (const Json& c : store.get_all_flashcards())
    seen.emplace(trimmed_text(field(c, "question")), trimmed_text(field(c, "subject")));

  const std::string fallback_subject = options.subject.is_string() ? trimmed_text(options.subject) : "";
  for (cards::Row& row : plan.table.rows) {
    // The row is moved from here on, so the code below must read p.row and not `row`.
    Planned p{std::move(row), {}, {}, false};
    // A row without a topic skips the lookup, or it would match a topic whose name is blank. A
    // name that matches none leaves topic_id empty and the card is still planned.
    auto topic = p.row.topic.empty() ? topics.end() : topics.find(folded(p.row.topic));
    if (topic != topics.end()) p.topic_id = topic->second.first;
    p.subject = !p.row.subject.empty()                                   ? p.row.subject
                : topic != topics.end() && !topic->second.second.empty() ? topic->second.second
                                                                         : fallback_subject;
    // Needs the settled subject. The emplace also records the pair, so rows are checked against
    // earlier rows too: with "2+2" in Maths twice and no such card stored, the first is new and
    // the second a duplicate.
    p.duplicate = !seen.emplace(p.row.question, p.subject).second;
    if (p.duplicate) ++plan.duplicates;
    plan.cards.push_back(std::move(p));
  }
  plan.table.rows.clear();
  return plan;
}

Json problem_json(const cards::Problem& p) {
  return Json{{"line", p.line}, {"message", p.message}, {"text", p.text()}};
}

// The refusal comes first, then the row problems; import_flashcards answers the first entry's text
// as its `error`, so this order decides what is shown.
Json errors_of(const Plan& plan) {
  Json errors = Json::array();
  if (plan.table.refusal) errors.push_back(problem_json(*plan.table.refusal));
  for (const cards::Problem& p : plan.table.problems) errors.push_back(problem_json(p));
  return errors;
}

Json index_or_null(const std::optional<std::size_t>& index) { return index ? Json(*index) : Json(nullptr); }

Json preview_flashcard_import(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const Plan plan = plan_import(store, args.at(0), import_options(args.get(1)));
  const cards::Table& t = plan.table;
  Json sample = Json::array(), duplicates = Json::array();
  for (const Planned& p : plan.cards) {
    Json card = {{"line", p.row.line},      {"question", p.row.question}, {"answer", p.row.answer},
                 {"subject", p.subject},    {"topic", p.row.topic},       {"topic_id", p.topic_id},
                 {"duplicate", p.duplicate}};
    // The sample stops at the first five cards, duplicates included, while the duplicates list
    // below covers the whole plan.
    if (sample.size() < SAMPLE_ROWS) sample.push_back(card);
    if (p.duplicate)
      duplicates.push_back(Json{{"line", p.row.line}, {"question", p.row.question}, {"subject", p.subject}});
  }
  // Made a string because a bare char would enter the JSON as a number.
  const std::string separator(1, t.separator);
  return Json{{"rows", plan.cards.size()},
              {"columns", t.refusal ? Json::array() : Json(t.columns)},
              {"mapping",
               {{"question", index_or_null(t.mapping.question)},
                {"answer", index_or_null(t.mapping.answer)},
                {"subject", index_or_null(t.mapping.subject)},
                {"topic", index_or_null(t.mapping.topic)}}},
              {"separator", separator},
              {"header", t.header},
              {"html", t.html},
              {"sample", std::move(sample)},
              {"duplicates", std::move(duplicates)},
              {"errors", errors_of(plan)}};
}

// The progress of the card import now running, or of the last one: rows stored or skipped.
CallProgress& progress() {
  // One object for the whole process, created on first use, so its last values can still be read
  // after an import ends.
  static CallProgress p;
  return p;
}

Json get_flashcard_import_progress(API&, const Arguments&) { return progress().to_json(); }

Json import_flashcards(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const ImportOptions options = import_options(args.get(1));
  // Opened before planning, so duplicates are judged in the same transaction that adds the cards.
  // The early returns below leave without reaching the commit.
  database::WriteTransaction tx(store);
  // The total starts at 0 because the number of cards is known only once the plan is made.
  ProgressRunning running(progress(), 0);
  const Plan plan = plan_import(store, args.at(0), options);
  progress().total = static_cast<long long>(plan.cards.size());
  const Json errors = errors_of(plan);
  if (!errors.empty()) return Json{{"success", false}, {"error", errors.at(0).at("text")}, {"errors", errors}};
  // Reached when no row failed but none made a card either, as with a header alone.
  if (plan.cards.empty()) return Json{{"success", false}, {"error", "The text holds no cards"}, {"errors", errors}};
  std::size_t added = 0, skipped = 0;
  for (const Planned& p : plan.cards) {
    // Counted before the duplicate check, so skipped rows count as well and `done` reaches
    // `total`. Reverse cards are not counted.
    ++progress().done;
    if (p.duplicate && !options.include_duplicates) {
      ++skipped;
      continue;
    }
    Json card = new_card(p.row.question, p.row.answer, p.subject, p.topic_id, now_timestamp());
    store.add_flashcard(card);
    ++added;
    // With 3 rows, one of them a skipped duplicate, `added` ends at 4 and `skipped` at 1.
    if (options.reverse) {
      add_reverse_of(store, card);
      ++added;
    }
  }
  tx.commit();
  return Json{{"success", true}, {"added", added}, {"skipped_duplicates", skipped}};
}

// Every card as a row of question, answer, subject and topic name, oldest first, under a header
// that import_flashcards reads back.
Json export_flashcards_csv(API& api, const Arguments&) {
  database::Store& store = api.store();
  // Holds one read transaction over both queries, so topic names and cards come from the same
  // state of the store.
  database::ReadTransaction rx(store);
  std::map<std::string, std::string> topic_names;
  for (const Json& t : store.get_topic_summaries()) topic_names[text_or(t, "id")] = text_or(t, "name");
  Json cards = store.get_all_flashcards();
  std::vector<const Json*> order;
  // The pointers refer into `cards`, which must not be changed while `order` is in use.
  for (const Json& c : cards) order.push_back(&c);
  // Compares the timestamps as text; the stable sort keeps cards with equal ones in the store's
  // order.
  std::stable_sort(order.begin(), order.end(),
                   [](const Json* a, const Json* b) { return text_or(*a, "created_at") < text_or(*b, "created_at"); });
  std::string text = cards::csv_line({"question", "answer", "subject", "topic"}) + "\n";
  for (const Json* c : order) {
    // A card whose topic_id names no listed topic gets an empty topic cell.
    auto topic = topic_names.find(text_or(*c, "topic_id"));
    text += cards::csv_line({text_or(*c, "question"), text_or(*c, "answer"), text_or(*c, "subject"),
                             topic == topic_names.end() ? "" : topic->second}) +
            "\n";
  }
  return Json{{"name", "quillet-flashcards-" + today_string() + ".csv"}, {"text", std::move(text)}};
}

}  // namespace

// Outside the unnamed namespace because register_flashcard_operations calls it from another source
// file.
void register_flashcard_import_operations(Registry& registry) {
  registry.add("preview_flashcard_import", preview_flashcard_import);
  registry.add("import_flashcards", import_flashcards);
  registry.add("get_flashcard_import_progress", get_flashcard_import_progress);
  registry.add("export_flashcards_csv", export_flashcards_csv);
}

}  // namespace quillet::api
