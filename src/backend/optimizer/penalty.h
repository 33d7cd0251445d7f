#pragma once
// The day penalty as a function of plain numbers, shared by `_penalty`, `_marginal` and the
// cached day values of `optimize` so that all of them give the same bits.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "backend/optimizer/optimizer.h"

namespace quillet::optimizer::detail {

// Same-subject pairs of a day: sum of n(n - 1)/2 over the subject counts, exact in whole numbers.
inline std::int64_t subject_pairs(const std::map<std::string, std::int64_t>& subj) {
  std::int64_t pairs = 0;
  for (const auto& [name, n] : subj) pairs += n * (n - 1) / 2;
  return pairs;
}

inline double penalty_of(double mins, double cload, std::int64_t pairs, double goal) {
  double over = std::max(0.0, mins - goal) / goal;
  double level = mins / goal;
  double fatigue = std::max(0.0, cload - goal) / goal;
  return LAMBDA_LOAD * over * over + LAMBDA_LEVEL * level * level + LAMBDA_FATIGUE * fatigue * fatigue +
         LAMBDA_SUBJECT * static_cast<double>(pairs);
}

// Penalty of a day with one more session of `dur` minutes and load `cload_add` whose subject
// already has `same_subject` sessions there.
inline double penalty_with(double mins, double cload, std::int64_t pairs, std::int64_t same_subject, double dur,
                           double cload_add, double goal) {
  return penalty_of(mins + dur, cload + cload_add, pairs + same_subject, goal);
}

}  // namespace quillet::optimizer::detail
