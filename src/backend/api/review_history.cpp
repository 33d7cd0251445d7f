// Reading the completed reviews for the replay; see review_history.h.
#include "backend/api/review_history.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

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
    std::int64_t row;  // the table's order, which orders reviews of the same completion time
    Date day;
    std::string rest;  // completed_date after its day, which orders the reviews of one day
    std::uint32_t topic;
    int grade;
  };
  // Any numbering tells the topics apart: they are numbered as they are met.
  std::unordered_map<std::string, std::uint32_t, IdHash, std::equal_to<>> topic_numbers;
  std::vector<Done> done;
  store.for_each_completed_review([&](std::int64_t row, std::string_view topic_id, std::string_view completed_date,
                                      const Json& rating) {
    if (completed_date.size() < 10) return;
    const std::optional<Date> day = parse_date(completed_date.substr(0, 10));
    const std::optional<double> value = try_real(rating);
    if (!day || !value) return;
    auto it = topic_numbers.find(topic_id);
    if (it == topic_numbers.end())
      it = topic_numbers.emplace(std::string(topic_id), static_cast<std::uint32_t>(topic_numbers.size())).first;
    done.push_back({row, *day, std::string(completed_date.substr(10)), it->second, memory::grade_from_rating(*value)});
  });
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
