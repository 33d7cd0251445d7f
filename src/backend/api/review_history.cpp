// Reading the completed reviews for the replay; see review_history.h.
#include "backend/api/review_history.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "backend/database/database.h"
#include "common/convert.h"
#include "common/dates.h"

namespace quillet::api {

namespace {

// Topic ids looked up by view, so that a row's id is copied only for a topic not met before.
struct IdHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
};

}  // namespace

std::vector<memory::Review> completed_review_history(database::Store& store) {
  struct Done {
    Date day;
    std::uint32_t rest;  // the rank of completed_date after its day, which orders the reviews of one day
    std::int64_t row;    // the table's order, which orders reviews of the same completion time
    std::uint32_t topic;
    int grade;
  };
  // Any numbering tells the topics apart: they are numbered as they are met.
  std::unordered_map<std::string, std::uint32_t, IdHash, std::equal_to<>> topic_numbers;
  // The texts after the day are few (a time of day, mostly the same one): each distinct one is
  // numbered as met, and the numbers are turned into ranks in text order before the sort.
  std::vector<std::string> rests;
  std::unordered_map<std::string, std::uint32_t, IdHash, std::equal_to<>> rest_numbers;
  std::uint32_t last_rest = 0;  // the number of the row before's text, looked up again only when this one differs
  // Rows come by day, so the day of the row before is usually the day of this one.
  std::string last_day_text;
  std::optional<Date> last_day;
  std::vector<Done> done;
  store.for_each_completed_review(
      [&](std::int64_t row, std::string_view topic_id, std::string_view completed_date, const Json& rating) {
        if (completed_date.size() < 10) return;
        const std::string_view day_text = completed_date.substr(0, 10);
        if (day_text != last_day_text) {
          last_day_text.assign(day_text);
          last_day = parse_date(day_text);
        }
        const std::optional<double> value = try_real(rating);
        if (!last_day || !value) return;
        auto it = topic_numbers.find(topic_id);
        if (it == topic_numbers.end())
          it = topic_numbers.emplace(std::string(topic_id), static_cast<std::uint32_t>(topic_numbers.size())).first;
        const std::string_view rest = completed_date.substr(10);
        if (rests.empty() || rest != rests[last_rest]) {
          auto r = rest_numbers.find(rest);
          if (r == rest_numbers.end()) {
            r = rest_numbers.emplace(std::string(rest), static_cast<std::uint32_t>(rests.size())).first;
            rests.emplace_back(rest);
          }
          last_rest = r->second;
        }
        done.push_back({*last_day, last_rest, row, it->second, memory::grade_from_rating(*value)});
      });
  std::vector<std::uint32_t> by_text(rests.size());
  for (std::uint32_t i = 0; i < by_text.size(); ++i) by_text[i] = i;
  std::sort(by_text.begin(), by_text.end(), [&](std::uint32_t a, std::uint32_t b) { return rests[a] < rests[b]; });
  std::vector<std::uint32_t> rank(rests.size());
  for (std::uint32_t i = 0; i < by_text.size(); ++i) rank[by_text[i]] = i;
  for (Done& d : done) d.rest = rank[d.rest];
  // In completed_date order: a day that reads as a date has one spelling, so the day and then
  // the rest of the text order the reviews as the whole text would; equal texts keep the
  // table's order.
  std::sort(done.begin(), done.end(), [](const Done& a, const Done& b) {
    if (a.day != b.day) return a.day < b.day;
    if (a.rest != b.rest) return a.rest < b.rest;
    return a.row < b.row;
  });
  std::vector<memory::Review> reviews;
  reviews.reserve(done.size());
  for (const Done& d : done) reviews.push_back({d.topic, d.day.time_since_epoch().count(), d.grade});
  return reviews;
}

}  // namespace quillet::api
