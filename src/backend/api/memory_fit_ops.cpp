// fit_memory_model: the memory model's weights fitted to the student's own reviews, judged on
// the newest fifth of them held out; it only reads. use_fitted_memory_model: those weights put
// in force (or the defaults back), with one rebuild of the plan.
#include <string>
#include <variant>

#include "backend/api/operations.h"
#include "backend/api/review_history.h"
#include "backend/database/database.h"
#include "backend/memory/fit.h"
#include "backend/scheduler/replan.h"
#include "common/convert.h"
#include "common/rounding.h"

namespace quillet::api {
namespace {

// The fit of the stored history, or the refusal to answer when it is too short.
std::variant<memory::FitResult, Json> fit_history(database::Store& store) {
  const std::vector<memory::Review> reviews = completed_review_history(store);
  const std::size_t predicted = memory::count_predictions(reviews);
  if (predicted < memory::FIT_MIN_REVIEWS) {
    return Json{{"success", false},
                {"error", "needs at least " + std::to_string(memory::FIT_MIN_REVIEWS) + " reviews (" +
                              std::to_string(predicted) + " so far)"}};
  }
  return memory::fit_weights(reviews);
}

Json weights_json(const memory::Weights& weights) {
  Json out = Json::array();
  for (double w : weights) out.push_back(w);
  return out;
}

// The held-out reviews per band of predicted recall, as get_recall_bands draws its bands.
Json bands_json(const memory::Scores& scores) {
  Json out = Json::array();
  for (std::size_t b = 0; b < scores.bands.size(); ++b) {
    const memory::BandScore& band = scores.bands[b];
    out.push_back(Json{{"low", memory::RECALL_BAND_EDGES[b]},
                       {"high", memory::RECALL_BAND_EDGES[b + 1]},
                       {"reviews", band.reviews},
                       {"predicted", band.reviews ? Json(round_to(band.predicted, 4)) : Json(nullptr)},
                       {"actual", band.reviews ? Json(round_to(band.actual, 4)) : Json(nullptr)}});
  }
  return out;
}

Json fit_memory_model(API& api, const Arguments&) {
  std::variant<memory::FitResult, Json> result = fit_history(api.store());
  if (Json* refusal = std::get_if<Json>(&result)) return std::move(*refusal);
  const memory::FitResult& fit = std::get<memory::FitResult>(result);
  Json weights = weights_json(fit.weights);
  return Json{{"success", true},
              {"reviews", fit.reviews},
              {"log_loss_default", round_to(fit.held_out_default.log_loss, 4)},
              {"log_loss_fitted", round_to(fit.held_out_fitted.log_loss, 4)},
              {"rmse_bins_default", round_to(fit.held_out_default.rmse_bins, 4)},
              {"rmse_bins_fitted", round_to(fit.held_out_fitted.rmse_bins, 4)},
              {"weights", std::move(weights)},
              {"recommended", fit.recommended},
              {"held_out", fit.held_out_default.predictions},
              {"bands_default", bands_json(fit.held_out_default)},
              {"bands_fitted", bands_json(fit.held_out_fitted)}};
}

// true: the history is fitted again (the same history gives the same weights) and the weights
// are stored; false: the setting is cleared. Either way the plan is rebuilt once, in the same
// transaction as the change.
Json use_fitted_memory_model(API& api, const Arguments& args) {
  database::Store& store = api.store();
  Json weights = nullptr;
  if (truthy(args.at(0))) {
    std::variant<memory::FitResult, Json> result = fit_history(store);
    if (Json* refusal = std::get_if<Json>(&result)) return std::move(*refusal);
    weights = weights_json(std::get<memory::FitResult>(result).weights);
  }
  database::WriteTransaction tx(store);
  store.update_settings(Json{{"memory_weights", weights}});
  scheduler::recalculate_schedule(store);
  tx.commit();
  return Json{{"success", true}, {"memory_weights", std::move(weights)}};
}

}  // namespace

void register_memory_fit_operations(Registry& registry) {
  registry.add("fit_memory_model", fit_memory_model);
  registry.add("use_fitted_memory_model", use_fitted_memory_model);
}

}  // namespace quillet::api
