// Fitting the weights: a bounded derivative-free minimisation (dlib's BOBYQA) of the training
// log loss. The replay rounds states to 4 decimals as storage does, so the loss is flat at that
// scale; a method that builds its own quadratic models copes with that where gradients would not.
#include "backend/memory/fit.h"

#include <dlib/optimization/optimization_bobyqa.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

#include "common/rounding.h"

namespace quillet::memory {
namespace {

using Vector = dlib::matrix<double, 0, 1>;

// The first stabilities span three orders of magnitude: they are searched on a log scale, the
// others linearly; every coordinate runs over [0, 1].
bool log_scaled(std::size_t i) { return i < 4; }

Weights from_unit(const Vector& u) {
  Weights w{};
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double x = std::clamp(u(static_cast<long>(i)), 0.0, 1.0);
    w[i] = log_scaled(i) ? std::exp(std::log(WEIGHT_MIN[i]) + x * (std::log(WEIGHT_MAX[i]) - std::log(WEIGHT_MIN[i])))
                         : WEIGHT_MIN[i] + x * (WEIGHT_MAX[i] - WEIGHT_MIN[i]);
  }
  return w;
}

Vector to_unit(const Weights& w) {
  Vector u(static_cast<long>(w.size()));
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double x =
        log_scaled(i) ? (std::log(w[i]) - std::log(WEIGHT_MIN[i])) / (std::log(WEIGHT_MAX[i]) - std::log(WEIGHT_MIN[i]))
                      : (w[i] - WEIGHT_MIN[i]) / (WEIGHT_MAX[i] - WEIGHT_MIN[i]);
    u(static_cast<long>(i)) = std::clamp(x, 0.0, 1.0);
  }
  return u;
}

double log_loss_of(double p, bool recalled) {
  constexpr double EPS = 1e-9;  // a prediction of exactly 0 or 1 that turns out wrong costs much, not infinity
  const double q = std::clamp(p, EPS, 1.0 - EPS);
  return -(recalled ? std::log(q) : std::log(1.0 - q));
}

}  // namespace

Scores score(const std::vector<Prediction>& predictions, std::size_t first_review, std::size_t last_review) {
  const auto& EDGES = RECALL_BAND_EDGES;
  constexpr std::size_t BANDS = std::size(RECALL_BAND_EDGES) - 1;
  std::array<double, BANDS> predicted{}, recalled{}, count{};
  Scores s;
  double loss = 0.0;
  for (const Prediction& p : predictions) {
    if (p.review < first_review || p.review >= last_review) continue;
    ++s.predictions;
    loss += log_loss_of(p.recall, p.recalled);
    std::size_t b = 0;
    while (b + 1 < BANDS && p.recall >= EDGES[b + 1]) ++b;
    predicted[b] += p.recall;
    recalled[b] += p.recalled ? 1.0 : 0.0;
    count[b] += 1.0;
  }
  if (s.predictions == 0) return s;
  const double n = static_cast<double>(s.predictions);
  s.log_loss = loss / n;
  double squares = 0.0;
  for (std::size_t b = 0; b < BANDS; ++b) {
    if (count[b] == 0.0) continue;
    s.bands[b] = {static_cast<std::size_t>(count[b]), predicted[b] / count[b], recalled[b] / count[b]};
    const double gap = s.bands[b].predicted - s.bands[b].actual;
    squares += count[b] * gap * gap;
  }
  s.rmse_bins = std::sqrt(squares / n);
  return s;
}

std::size_t count_predictions(const std::vector<Review>& reviews) { return replay(reviews).size(); }

FitResult fit_weights(const std::vector<Review>& reviews) {
  const std::vector<Prediction> defaults = replay(reviews, W);
  if (defaults.size() < FIT_MIN_REVIEWS) throw std::invalid_argument("too few reviews to fit the weights");
  FitResult result;
  result.reviews = defaults.size();
  // Which predictions are held out does not depend on the weights: a review has a prediction
  // whenever its topic was reviewed before.
  const auto train_count =
      static_cast<std::size_t>(std::floor(static_cast<double>(defaults.size()) * (1.0 - FIT_HELD_OUT_SHARE)));
  result.held_out_from = defaults[train_count].review;
  const std::size_t end = reviews.size();

  // The best point seen is kept: the search may give up (too many evaluations, or no progress
  // it can measure) without handing back where it stood.
  Vector u = to_unit(W);
  Vector best = u;
  double best_loss = INFINITY;
  auto training_loss = [&](const Vector& x) {
    const double loss = score(replay(reviews, from_unit(x)), 0, result.held_out_from).log_loss;
    if (loss < best_loss) best_loss = loss, best = x;
    return loss;
  };
  const Vector lower = dlib::zeros_matrix<double>(u.size(), 1);
  const Vector upper = dlib::ones_matrix<double>(u.size(), 1);
  constexpr double RHO_BEGIN = 0.05, RHO_END = 1e-4;
  constexpr long MAX_EVALUATIONS = 3000;
  try {
    dlib::find_min_bobyqa(training_loss, u, 2 * u.size() + 1, lower, upper, RHO_BEGIN, RHO_END, MAX_EVALUATIONS);
  } catch (const dlib::bobyqa_failure&) {
  }
  // Weights are kept to 4 decimals, as they are stored and shown; they are judged as kept.
  result.weights = from_unit(best);
  for (std::size_t i = 0; i < result.weights.size(); ++i) {
    result.weights[i] = std::clamp(round_to(result.weights[i], 4), WEIGHT_MIN[i], WEIGHT_MAX[i]);
  }
  result.held_out_default = score(defaults, result.held_out_from, end);
  result.held_out_fitted = score(replay(reviews, result.weights), result.held_out_from, end);
  result.recommended = result.held_out_fitted.log_loss <= (1.0 - FIT_MIN_GAIN) * result.held_out_default.log_loss;
  return result;
}

}  // namespace quillet::memory
