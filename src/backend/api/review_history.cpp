// Reading the completed reviews for the replay; see review_history.h.
#include "backend/api/review_history.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "backend/database/database.h"
#include "common/convert.h"
#include "common/dates.h"

namespace quillet::api {

std::vector<memory::Review> completed_review_history(database::Store& store) {
  struct Done {
    const database::CompletedReview* fact;
    Date day;
    std::string_view rest;  // completed_date after its day, which orders the reviews of one day
    double rating;
  };
  const std::vector<database::CompletedReview> facts = store.get_completed_reviews();
  std::vector<Done> done;
  done.reserve(facts.size());
  for (const database::CompletedReview& f : facts) {
    if (f.completed_date.size() < 10) continue;
    const std::optional<Date> day = parse_date(std::string_view(f.completed_date).substr(0, 10));
    const std::optional<double> rating = try_real(f.rating);
    if (!day || !rating) continue;
    done.push_back({&f, *day, std::string_view(f.completed_date).substr(10), *rating});
  }
  // In completed_date order: a day that reads as a date has one spelling, so the day and then
  // the rest of the text order the reviews as the whole text would.
  std::stable_sort(done.begin(), done.end(),
                   [](const Done& a, const Done& b) { return a.day != b.day ? a.day < b.day : a.rest < b.rest; });

  std::unordered_map<std::string_view, std::uint32_t> topic_numbers;
  std::vector<memory::Review> reviews;
  reviews.reserve(done.size());
  for (const Done& d : done) {
    const auto [it, added] =
        topic_numbers.try_emplace(d.fact->topic_id, static_cast<std::uint32_t>(topic_numbers.size()));
    reviews.push_back({it->second, d.day.time_since_epoch().count(), memory::grade_from_rating(d.rating)});
  }
  return reviews;
}

}  // namespace quillet::api
