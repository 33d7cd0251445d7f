/*
 * Places items by regret, then shifts them one at a time while that gains value. Setup cuts each
 * item's eligible days down to the horizon and tabulates its utilities; both phases then score a
 * day as that utility minus `_marginal` on the day's current state. They share `day_states`:
 * `_apply` adds an item when it is placed and takes it off before its day is reconsidered, which
 * keeps the counts behind `has_room` current. The caller's map ends up holding the final load.
 */
#pragma once
// The optimizer's construction and local search written out step by step, with no caching:
// every round re-scores every unplaced item on every feasible day. Slow and plain on purpose;
// the tests and the benchmark hold the fast `optimize` against it.
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backend/optimizer/optimizer.h"

namespace quillet::optimizer::oracle {

inline Placement optimize_plain(const std::vector<Item>& items, const std::vector<Date>& days, DayStates& day_states,
                                const std::map<Date, std::int64_t>& caps, double goal, double r_target, double calib,
                                Date today) {
  const std::set<Date> horizon(days.begin(), days.end());
  auto cap_of = [&](Date d) {
    auto it = caps.find(d);
    return it == caps.end() ? std::int64_t{0} : it->second;
  };
  auto count_of = [&](Date d) {
    auto it = day_states.find(d);
    return it == day_states.end() ? std::int64_t{0} : it->second.count;
  };
  auto has_room = [&](Date d) { return count_of(d) < cap_of(d); };

  // Eligible horizon days (ascending) and the utility table, once per call.
  double beta = derive_beta(r_target, 5.0, 10.0, calib);
  std::map<std::string, const Item*> by_id;
  std::map<std::string, std::vector<Date>> eligible;
  std::map<std::string, std::map<Date, double>> utility;
  for (const Item& item : items) {
    // Ids must be unique: a repeated one would replace this entry and append its days to the same
    // eligible list again.
    by_id[item.id] = &item;
    std::set<Date> own(item.eligible.begin(), item.eligible.end());
    std::vector<Date>& list = eligible[item.id];
    for (Date d : own) {
      if (horizon.count(d)) list.push_back(d);
    }
    for (Date d : list) {
      if (cap_of(d) > 0) day_states[d];  // a usable day without a state starts empty
    }
    for (const auto& [d, u] : day_utilities(item, list, today, beta, calib)) utility[item.id][d] = u;
  }

  Placement result;
  std::vector<std::string> unplaced;
  for (const auto& entry : by_id) unplaced.push_back(entry.first);  // ascending id

  // Construction by regret.
  while (true) {
    std::string picked;
    bool found = false;
    double picked_regret = 0.0;
    for (const std::string& id : unplaced) {
      const Item& item = *by_id[id];
      std::vector<double> nets;
      for (Date d : eligible[id]) {
        if (has_room(d)) nets.push_back(utility[id][d] - _marginal(day_states[d], item, goal));
      }
      if (nets.empty()) continue;
      std::sort(nets.begin(), nets.end(), std::greater<double>());
      double best = nets[0];
      // An only day counts as 1.0 better than a runner-up, so the item gets regret 1.0 and goes
      // before one with nets 0.8 and 0.5, whose regret is 0.3.
      double second = nets.size() > 1 ? nets[1] : best - 1.0;
      double regret = best - second;
      // Ids are visited in ascending order, so the margin lets the smallest id keep a tie despite
      // rounding noise.
      if (!found || regret > picked_regret + 1e-12) {
        found = true;
        picked = id;
        picked_regret = regret;
      }
    }
    // Items still unplaced have no day with room and are missing from the result.
    if (!found) break;

    const Item& item = *by_id[picked];
    bool have_day = false;
    Date best_day{};
    double best_net = 0.0;
    for (Date d : eligible[picked]) {
      if (!has_room(d)) continue;
      double net = utility[picked][d] - _marginal(day_states[d], item, goal);
      // The strict comparison keeps the earliest of equally good days.
      if (!have_day || net > best_net) {
        have_day = true;
        best_day = d;
        best_net = net;
      }
    }
    _apply(day_states[best_day], item, +1);
    result.emplace_back(picked, best_day);
    unplaced.erase(std::find(unplaced.begin(), unplaced.end(), picked));
  }

  // Local search over single-item moves.
  std::map<std::string, Date> placed;
  for (const auto& [id, d] : result) placed[id] = d;
  for (int pass = 0; pass < MAX_PASSES; ++pass) {
    bool moved = false;
    for (auto& [id, current] : placed) {
      const Item& item = *by_id[id];
      // Taken off first, so that its current day is scored without its own load, like the other
      // days.
      _apply(day_states[current], item, -1);
      Date best_day = current;
      double best = utility[id][current] - _marginal(day_states[current], item, goal);
      for (Date d : eligible[id]) {
        if (d == current || !has_room(d)) continue;
        double value = utility[id][d] - _marginal(day_states[d], item, goal);
        // The margin keeps an item where it is on a tie and stops rounding noise from moving it
        // back and forth.
        if (value > best + 1e-09) {
          best = value;
          best_day = d;
        }
      }
      _apply(day_states[best_day], item, +1);
      if (best_day != current) {
        current = best_day;
        moved = true;
      }
    }
    if (!moved) break;
  }
  for (auto& [id, d] : result) d = placed[id];
  return result;
}

}  // namespace quillet::optimizer::oracle
