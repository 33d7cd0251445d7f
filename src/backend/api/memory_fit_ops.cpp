// fit_memory_model: the memory model's weights fitted to the student's own reviews, judged on
// the newest fifth of them held out. It only reads.
#include <string>

#include "backend/api/operations.h"
#include "backend/api/review_history.h"
#include "backend/memory/fit.h"
#include "common/rounding.h"

namespace quillet::api {
namespace {

Json fit_memory_model(API&, const Arguments&) {
  const std::vector<memory::Review> reviews = completed_review_history();
  const std::size_t predicted = memory::count_predictions(reviews);
  if (predicted < memory::FIT_MIN_REVIEWS) {
    return Json{{"success", false},
                {"error", "needs at least " + std::to_string(memory::FIT_MIN_REVIEWS) + " reviews (" +
                              std::to_string(predicted) + " so far)"}};
  }
  const memory::FitResult fit = memory::fit_weights(reviews);
  Json weights = Json::array();
  for (double w : fit.weights) weights.push_back(w);
  return Json{{"success", true},
              {"reviews", fit.reviews},
              {"log_loss_default", round_to(fit.held_out_default.log_loss, 4)},
              {"log_loss_fitted", round_to(fit.held_out_fitted.log_loss, 4)},
              {"rmse_bins_default", round_to(fit.held_out_default.rmse_bins, 4)},
              {"rmse_bins_fitted", round_to(fit.held_out_fitted.rmse_bins, 4)},
              {"weights", std::move(weights)},
              {"recommended", fit.recommended}};
}

}  // namespace

void register_memory_fit_operations(Registry& registry) { registry.add("fit_memory_model", fit_memory_model); }

}  // namespace quillet::api
