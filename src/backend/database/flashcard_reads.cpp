// The reads of the card list a page at a time: the filter (due or not that day, subject,
// search over question and answer), its count and one page of it, in get_all_flashcards order.
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/database/database.h"
#include "backend/database/records.h"
#include "backend/database/store.h"
#include "common/json_text.h"

namespace quillet::database {
namespace {

// get_all_flashcards' order, the table's rows deciding between cards it leaves tied.
constexpr const char* CARD_ORDER = " ORDER BY next_review_date ASC, created_at DESC, rowid ASC";
// The same order for a search, which reads every card anyway: the sort is cheaper than looking each
// card up through the order index, which the `+` keeps SQLite from choosing.
constexpr const char* SEARCH_ORDER = " ORDER BY +next_review_date ASC, created_at DESC, rowid ASC";
constexpr const char* DUE_BY_DATE = "(typeof(next_review_date) != 'text' OR next_review_date <= ?)";
constexpr const char* NEVER_ANSWERED = "(last_review_date IS NULL OR last_review_date = '')";

std::int64_t count_of(sql::Connection& c, const std::string& query, const std::vector<Json>& params) {
  sql::Statement st(c, query);
  st.bind_all(params);
  return st.step() ? st.value(0).get<std::int64_t>() : 0;
}

// Cards first answered on the day: they use up that day's room for new cards.
std::int64_t introduced_on(sql::Connection& c, const std::string& day) {
  return count_of(c, "SELECT count(*) FROM flashcards WHERE first_review_date = ?", {day});
}

// A query over the cards that pass a filter, built as its SQL and the values it binds.
struct CardQuery {
  std::string with;   // the new cards the day admits, when the filter asks about due cards
  std::string where;  // " WHERE ..." or ""
  std::vector<Json> with_params, where_params;

  void condition(const std::string& sql) { where += where.empty() ? " WHERE " + sql : " AND " + sql; }
  std::string sql(const std::string& select, const std::string& rest = "") const {
    return with + select + " FROM flashcards" + where + rest;
  }
  std::vector<Json> params(std::vector<Json> more = {}) const {
    std::vector<Json> out = with_params;
    out.insert(out.end(), where_params.begin(), where_params.end());
    out.insert(out.end(), more.begin(), more.end());
    return out;
  }
};

// The day's due rule as a condition: answered and dated up to the day, or among the never
// answered ones due that day that the limit lets in, oldest first (ties in get_all_flashcards order).
std::string due_condition(sql::Connection& c, const CardFilter& f, CardQuery& q) {
  std::int64_t room = -1;  // no limit
  if (f.new_limit) room = std::max<std::int64_t>(0, *f.new_limit - introduced_on(c, f.day));
  // The index of the new cards in this order: the first of them due by the day end the read.
  q.with =
      std::string("WITH fresh AS (SELECT rowid AS card FROM flashcards INDEXED BY flashcards_new_in_order WHERE ") +
      DUE_BY_DATE + " AND " + NEVER_ANSWERED + " ORDER BY created_at ASC, next_review_date ASC, rowid ASC LIMIT ?) ";
  q.with_params = {f.day, room};
  q.where_params.emplace_back(f.day);
  return std::string("((") + DUE_BY_DATE + " AND NOT " + NEVER_ANSWERED + ") OR rowid IN (SELECT card FROM fresh))";
}

// The filter's conditions besides the due rule: the subject, the search and the ids.
void filter_conditions(const CardFilter& f, CardQuery& q) {
  if (!f.subject.empty()) {
    q.condition("subject = ?");
    q.where_params.emplace_back(f.subject);
  }
  if (!f.search.empty()) {
    q.condition("(quillet_lowered_contains(question, ?) OR quillet_lowered_contains(answer, ?))");
    q.where_params.emplace_back(f.search);
    q.where_params.emplace_back(f.search);
  }
  if (f.ids) {
    q.condition("id IN (SELECT value FROM json_each(?))");
    q.where_params.emplace_back(to_json_text(Json(*f.ids), JsonForm::backup));
  }
}

CardQuery card_query(sql::Connection& c, const CardFilter& f, std::optional<bool> due) {
  CardQuery q;
  if (due) {
    const std::string rule = due_condition(c, f, q);
    q.condition(*due ? rule : "NOT " + rule);
  }
  filter_conditions(f, q);
  return q;
}

std::vector<std::string> texts_of(sql::Connection& c, const std::string& query, const std::vector<Json>& params) {
  sql::Statement st(c, query);
  st.bind_all(params);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

// The ids among `rows` that another card names as the card it reverses.
std::vector<std::string> reversed_among(sql::Connection& c, const Json& rows) {
  Json ids = Json::array();
  for (const Json& row : rows) ids.push_back(row.at("id"));
  return texts_of(c,
                  "SELECT DISTINCT reverse_of FROM flashcards WHERE reverse_of IN "
                  "(SELECT value FROM json_each(?))",
                  {to_json_text(ids, JsonForm::backup)});
}

// A search looks at every card's texts once: the page and the count come from one pass over
// the cards that match, sorted (the index of the list's order would look each card up).
CardPage searched_page(sql::Connection& c, const CardQuery& q, std::int64_t offset, std::int64_t limit) {
  CardPage page;
  page.rows = Json::array();
  sql::Statement st(
      c, q.sql("SELECT *, count(*) OVER () AS quillet_total", std::string(SEARCH_ORDER) + " LIMIT ? OFFSET ?"));
  st.bind_all(q.params({limit, offset}));
  while (st.step()) {
    Json row = st.row();
    page.total = row["quillet_total"].get<std::int64_t>();
    row.erase("quillet_total");
    page.rows.push_back(std::move(row));
  }
  // Past the end the count needs a pass of its own (from the start, no row means no match).
  if (page.rows.empty() && offset > 0) page.total = count_of(c, q.sql("SELECT count(*)"), q.params());
  return page;
}

// The cards not due, with no other filter, as two runs of the list's order: the new cards the
// day's limit holds back (all dated up to the day, so first), then the cards dated after the day,
// a range of the order's index. Nothing when a date is stored as a blob, which sorts after text.
std::optional<CardPage> later_page(sql::Connection& c, const CardFilter& f, std::int64_t offset, std::int64_t limit) {
  CardQuery held;
  due_condition(c, f, held);
  held.where_params.clear();
  held.condition(std::string(DUE_BY_DATE) + " AND " + NEVER_ANSWERED + " AND rowid NOT IN (SELECT card FROM fresh)");
  held.where_params.emplace_back(f.day);
  std::int64_t held_count = 0;
  {
    sql::Statement st(c, held.sql("SELECT count(*), sum(typeof(next_review_date) = 'blob')"));
    st.bind_all(held.params());
    if (st.step()) {
      held_count = st.value(0).get<std::int64_t>();
      if (st.value(1).is_number() && st.value(1).get<std::int64_t>() > 0) return std::nullopt;
    }
  }
  constexpr const char* DATED_AFTER = " WHERE typeof(next_review_date) = 'text' AND next_review_date > ?";
  CardPage page;
  page.total = held_count + count_of(c, std::string("SELECT count(*) FROM flashcards") + DATED_AFTER, {f.day});
  page.rows = Json::array();
  if (limit <= 0 || offset >= page.total) return page;
  if (offset < held_count)
    page.rows = detail::select_rows(c, held.sql("SELECT *", std::string(CARD_ORDER) + " LIMIT ? OFFSET ?"),
                                    held.params({limit, offset}));
  const auto rest = limit - static_cast<std::int64_t>(page.rows.size());
  if (rest > 0) {
    const Json after =
        detail::select_rows(c, std::string("SELECT * FROM flashcards") + DATED_AFTER + CARD_ORDER + " LIMIT ? OFFSET ?",
                            {f.day, rest, std::max<std::int64_t>(0, offset - held_count)});
    for (const Json& row : after) page.rows.push_back(row);
  }
  return page;
}

CardPage read_page(sql::Connection& c, const CardFilter& filter, std::int64_t offset, std::int64_t limit) {
  const CardQuery q = card_query(c, filter, filter.due);
  const bool later_only = filter.due == false && filter.search.empty() && filter.subject.empty() && !filter.ids;
  std::optional<CardPage> page = later_only ? later_page(c, filter, offset, limit) : std::nullopt;
  if (!page && !filter.search.empty() && limit > 0) page = searched_page(c, q, offset, limit);
  if (!page) {
    page.emplace();
    page->total = count_of(c, q.sql("SELECT count(*)"), q.params());
    page->rows = Json::array();
    if (limit > 0 && offset < page->total)
      page->rows = detail::select_rows(c, q.sql("SELECT *", std::string(CARD_ORDER) + " LIMIT ? OFFSET ?"),
                                       q.params({limit, offset}));
  }
  page->reversed = reversed_among(c, page->rows);
  return std::move(*page);
}

// The rows of the cards `rowids` names, in that order.
Json rows_by_rowid(sql::Connection& c, const std::vector<std::int64_t>& rowids) {
  Json wanted = Json::array();
  for (const std::int64_t r : rowids) wanted.push_back(r);
  sql::Statement st(c,
                    "SELECT *, rowid AS quillet_rowid FROM flashcards WHERE rowid IN (SELECT value FROM json_each(?))");
  st.bind_all({to_json_text(wanted, JsonForm::backup)});
  std::unordered_map<std::int64_t, Json> found;
  while (st.step()) {
    Json row = st.row();
    const auto rowid = row["quillet_rowid"].get<std::int64_t>();
    row.erase("quillet_rowid");
    found.emplace(rowid, std::move(row));
  }
  Json rows = Json::array();
  for (const std::int64_t r : rowids)
    if (auto it = found.find(r); it != found.end()) rows.push_back(std::move(it->second));
  return rows;
}

// A page of `list` (rowids in the list's order) from `range`.
CardPage page_of(sql::Connection& c, const std::vector<std::int64_t>& list, const CardRange& range) {
  CardPage page;
  page.total = static_cast<std::int64_t>(list.size());
  const std::int64_t from = std::min(range.offset, page.total);
  const std::int64_t to = std::min(page.total, from + std::max<std::int64_t>(0, range.limit));
  page.rows = rows_by_rowid(c, std::vector<std::int64_t>(list.begin() + from, list.begin() + to));
  page.reversed = reversed_among(c, page.rows);
  return page;
}

// Both lists of a search from one pass over the cards: the matching cards' rows and whether
// each is due, in the list's order; only the rows of the two pages are read whole.
CardLists searched_lists(sql::Connection& c, const CardFilter& f, const CardRange& due, const CardRange& later) {
  CardQuery q;
  const std::string rule = due_condition(c, f, q);
  filter_conditions(f, q);
  std::vector<std::int64_t> due_cards;
  std::vector<std::int64_t> later_cards;
  {
    sql::Statement st(c, q.sql("SELECT rowid, " + rule, SEARCH_ORDER));
    st.bind_all(q.params());
    while (st.step()) {
      if (st.is_null(1)) continue;
      (st.value(1).get<std::int64_t>() ? due_cards : later_cards).push_back(st.value(0).get<std::int64_t>());
    }
  }
  return {page_of(c, due_cards, due), page_of(c, later_cards, later)};
}

}  // namespace

CardPage Store::get_flashcard_page(const CardFilter& filter, std::int64_t offset, std::int64_t limit) {
  CardPage page;
  detail::in_transaction(*this, detail::Access::read,
                         [&](sql::Connection& c) { page = read_page(c, filter, offset, limit); });
  return page;
}

CardLists Store::get_flashcard_lists(const CardFilter& filter, const CardRange& due, const CardRange& later) {
  CardLists lists;
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    if (!filter.search.empty()) {
      lists = searched_lists(c, filter, due, later);
      return;
    }
    CardFilter one = filter;
    one.due = true;
    lists.due = read_page(c, one, due.offset, due.limit);
    one.due = false;
    lists.later = read_page(c, one, later.offset, later.limit);
  });
  return lists;
}

std::vector<std::string> Store::get_due_flashcard_ids(const CardFilter& filter) {
  std::vector<std::string> ids;
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    const CardQuery q = card_query(c, filter, true);
    ids = texts_of(c, q.sql("SELECT id", CARD_ORDER), q.params());
  });
  return ids;
}

CardDueCounts Store::get_flashcard_due_counts(const CardFilter& filter) {
  CardDueCounts out;
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    const CardFilter day_only{filter.day, filter.new_limit, "", "", true, std::nullopt};
    const CardQuery q = card_query(c, day_only, true);
    out.due = count_of(c, q.sql("SELECT count(*)"), q.params());
    out.cards = count_of(c, "SELECT count(*) FROM flashcards", {});
    out.new_today = introduced_on(c, filter.day);
    const std::int64_t fresh =
        count_of(c, std::string("SELECT count(*) FROM flashcards WHERE ") + DUE_BY_DATE + " AND " + NEVER_ANSWERED,
                 {filter.day});
    out.new_admitted =
        filter.new_limit ? std::min(fresh, std::max<std::int64_t>(0, *filter.new_limit - out.new_today)) : fresh;
    out.new_waiting = fresh - out.new_admitted;
  });
  return out;
}

std::vector<std::string> Store::get_flashcard_subjects() {
  std::vector<std::string> out;
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    out = texts_of(c, "SELECT DISTINCT subject FROM flashcards WHERE subject IS NOT NULL AND subject != ''", {});
  });
  return out;
}

Json Store::get_first_flashcard_review_date() {
  Json out;
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    sql::Statement st(c, "SELECT min(next_review_date) FROM flashcards WHERE next_review_date != ''");
    out = st.step() ? st.value(0) : Json(nullptr);
  });
  return out;
}

}  // namespace quillet::database
