// Regret construction and local search.
//
// The construction keeps, for every unplaced item, its net value (utility minus marginal
// penalty) on each feasible day, and the best and second-best of them. A placement changes the
// state of one day only, so afterwards only the items eligible on that day are re-scored, and
// only on that day. Every cached value is computed by the same expression as a fresh one
// (detail::penalty_with against the day's cached penalty), so the decisions are exactly those of
// re-scoring every item on every day in every round.
//
// Day states are changed only through `_apply`, in the same order as the plain method would:
// +1 for each placement, and -1 then +1 for each item the local search visits.
#include <algorithm>
#include <cmath>
#include <limits>

#include "backend/memory/memory.h"
#include "backend/optimizer/optimizer.h"
#include "backend/optimizer/penalty.h"

namespace quillet::optimizer {
namespace {

constexpr double REGRET_TIE = 1e-12;
constexpr double MOVE_GAIN = 1e-09;

struct DayWork {
  Date date;
  std::int64_t cap = 0;
  DayState* state = nullptr;               // null only for a day no item can use
  std::int64_t pairs = 0;                  // same-subject pairs of the state
  double base = 0.0;                       // penalty of the state
  std::vector<std::int64_t> same;          // sessions per interned subject
  std::vector<std::pair<int, int>> users;  // (item, slot) of the items eligible on this day

  bool has_room() const { return (state ? state->count : 0) < cap; }
};

struct ItemWork {
  const Item* item = nullptr;
  double dur = 0.0, load = 0.0;
  int subject = 0;
  std::vector<int> days;        // day indices, ascending
  std::vector<double> utility;  // per slot
  std::vector<double> net;      // per slot, valid where the day has room
  int feasible = 0;
  double best = 0.0, second = 0.0;  // over the days with room; second is real only when feasible >= 2
  double regret = 0.0;
  bool placed = false;
  int slot = -1;  // slot of the current day once placed
  std::size_t result_index = 0;
};

class Optimizer {
 public:
  Optimizer(const std::vector<Item>& items, const std::vector<Date>& days, DayStates& day_states,
            const std::map<Date, std::int64_t>& caps, double goal, double r_target, double calib, Date today,
            const memory::Weights& weights)
      : goal_(goal) {
    build_days(days, caps);
    build_items(items);
    attach_states(day_states);
    double beta = derive_beta(r_target, 5.0, 10.0, calib, weights);
    for (ItemWork& w : items_) {
      std::vector<Date> dates;
      dates.reserve(w.days.size());
      for (int d : w.days) dates.push_back(days_[d].date);
      Utilities u = day_utilities(*w.item, dates, today, beta, calib, weights);
      w.utility.reserve(u.size());
      for (const auto& entry : u) w.utility.push_back(entry.second);
      w.net.assign(w.days.size(), 0.0);
    }
  }

  Placement run() {
    construct();
    local_search();
    return std::move(result_);
  }

 private:
  void build_days(const std::vector<Date>& days, const std::map<Date, std::int64_t>& caps) {
    std::vector<Date> sorted = days;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    days_.resize(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      days_[i].date = sorted[i];
      auto cap = caps.find(sorted[i]);
      days_[i].cap = cap == caps.end() ? 0 : cap->second;
    }
  }

  int day_index(Date d) const {
    auto it = std::lower_bound(days_.begin(), days_.end(), d, [](const DayWork& w, Date x) { return w.date < x; });
    return it != days_.end() && it->date == d ? static_cast<int>(it - days_.begin()) : -1;
  }

  void build_items(const std::vector<Item>& items) {
    std::vector<const Item*> order;
    order.reserve(items.size());
    for (const Item& item : items) order.push_back(&item);
    std::stable_sort(order.begin(), order.end(), [](const Item* a, const Item* b) { return a->id < b->id; });

    std::map<std::string, int> subjects;
    for (const Item* item : order) subjects.try_emplace(item->subject, static_cast<int>(subjects.size()));
    subject_index_ = std::move(subjects);

    items_.resize(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      ItemWork& w = items_[i];
      w.item = order[i];
      w.dur = item_duration(*w.item);
      w.load = cognitive_load(*w.item);
      w.subject = subject_index_.at(w.item->subject);
      for (Date d : w.item->eligible) {
        int k = day_index(d);
        if (k >= 0) w.days.push_back(k);
      }
      std::sort(w.days.begin(), w.days.end());
      w.days.erase(std::unique(w.days.begin(), w.days.end()), w.days.end());
      for (std::size_t s = 0; s < w.days.size(); ++s) {
        days_[static_cast<std::size_t>(w.days[s])].users.emplace_back(static_cast<int>(i), static_cast<int>(s));
      }
    }
  }

  void attach_states(DayStates& day_states) {
    for (DayWork& day : days_) {
      if (day.users.empty()) continue;
      if (day.cap > 0) {
        day.state = &day_states.try_emplace(day.date).first->second;
      } else if (auto it = day_states.find(day.date); it != day_states.end()) {
        day.state = &it->second;
      }
      if (!day.state) continue;
      day.same.assign(subject_index_.size(), 0);
      for (const auto& [name, n] : day.state->subj) {
        if (auto s = subject_index_.find(name); s != subject_index_.end())
          day.same[static_cast<std::size_t>(s->second)] = n;
      }
      refresh_penalty(day);
    }
    room_.resize(days_.size());
    for (std::size_t d = 0; d < days_.size(); ++d) room_[d] = static_cast<char>(days_[d].has_room());
  }

  void refresh_penalty(DayWork& day) {
    day.pairs = detail::subject_pairs(day.state->subj);
    day.base = detail::penalty_of(day.state->mins, day.state->cload, day.pairs, goal_);
  }

  // Load of item `w` onto (sign +1) or off (sign -1) day `d`, with the day's cached values.
  void apply(DayWork& day, ItemWork& w, int sign) {
    _apply(*day.state, *w.item, sign);
    room_[static_cast<std::size_t>(&day - days_.data())] = static_cast<char>(day.has_room());
    auto it = day.state->subj.find(w.item->subject);
    day.same[static_cast<std::size_t>(w.subject)] = it == day.state->subj.end() ? 0 : it->second;
    refresh_penalty(day);
  }

  double net_value(const DayWork& day, const ItemWork& w, int slot) const {
    double after = detail::penalty_with(day.state->mins, day.state->cload, day.pairs,
                                        day.same[static_cast<std::size_t>(w.subject)], w.dur, w.load, goal_);
    return w.utility[static_cast<std::size_t>(slot)] - (after - day.base);
  }

  // Best and second-best net value over the item's days with room, and its regret.
  void rescore(ItemWork& w) {
    double best = -std::numeric_limits<double>::infinity(), second = best;
    int feasible = 0;
    for (std::size_t s = 0; s < w.days.size(); ++s) {
      if (!room_[static_cast<std::size_t>(w.days[s])]) continue;
      double v = w.net[s];
      ++feasible;
      if (feasible == 1) {
        best = v;
      } else if (v > best) {
        second = best;
        best = v;
      } else if (feasible == 2 || v > second) {
        second = v;
      }
    }
    w.feasible = feasible;
    w.best = best;
    w.second = second;
    if (feasible == 1) second = best - 1.0;
    w.regret = feasible > 0 ? best - second : 0.0;
  }

  // Day `slot` of item `w` changed: its net value became `net`, or the day lost its room.
  // When the old value lay strictly below the second best and did not rise, the best two
  // values stay what they were; otherwise they are found again.
  void day_changed(ItemWork& w, int slot, bool room, double net) {
    double& cached = w.net[static_cast<std::size_t>(slot)];
    bool below = w.feasible >= 2 && cached < w.second;
    if (room) {
      bool kept = below && net <= cached;
      cached = net;
      if (kept) return;
    } else if (below && w.feasible >= 3) {
      --w.feasible;
      return;
    }
    rescore(w);
  }

  void construct() {
    std::vector<int> unplaced;
    unplaced.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
      ItemWork& w = items_[i];
      for (std::size_t s = 0; s < w.days.size(); ++s) {
        const DayWork& day = days_[static_cast<std::size_t>(w.days[s])];
        if (day.has_room()) w.net[s] = net_value(day, w, static_cast<int>(s));
      }
      rescore(w);
      unplaced.push_back(static_cast<int>(i));
    }

    while (true) {
      int picked = -1;
      std::size_t picked_at = 0;
      double picked_regret = 0.0;
      for (std::size_t u = 0; u < unplaced.size(); ++u) {
        const ItemWork& w = items_[static_cast<std::size_t>(unplaced[u])];
        if (w.feasible == 0) continue;
        if (picked < 0 || w.regret > picked_regret + REGRET_TIE) {
          picked = unplaced[u];
          picked_at = u;
          picked_regret = w.regret;
        }
      }
      if (picked < 0) return;

      ItemWork& w = items_[static_cast<std::size_t>(picked)];
      int best_slot = -1;
      for (std::size_t s = 0; s < w.days.size(); ++s) {
        if (!days_[static_cast<std::size_t>(w.days[s])].has_room()) continue;
        if (best_slot < 0 || w.net[s] > w.net[static_cast<std::size_t>(best_slot)]) best_slot = static_cast<int>(s);
      }
      DayWork& day = days_[static_cast<std::size_t>(w.days[static_cast<std::size_t>(best_slot)])];
      apply(day, w, +1);
      w.placed = true;
      w.slot = best_slot;
      w.result_index = result_.size();
      result_.emplace_back(w.item->id, day.date);
      unplaced.erase(unplaced.begin() + static_cast<std::ptrdiff_t>(picked_at));

      // Only this day changed: re-score it for the items that can still use it.
      bool room = day.has_room();
      for (auto [index, slot] : day.users) {
        ItemWork& other = items_[static_cast<std::size_t>(index)];
        if (other.placed) continue;
        day_changed(other, slot, room, room ? net_value(day, other, slot) : 0.0);
      }
    }
  }

  void local_search() {
    for (int pass = 0; pass < MAX_PASSES; ++pass) {
      bool moved = false;
      for (ItemWork& w : items_) {
        if (!w.placed) continue;
        int current = w.slot;
        DayWork& from = days_[static_cast<std::size_t>(w.days[static_cast<std::size_t>(current)])];
        apply(from, w, -1);
        int best_slot = current;
        double best = net_value(from, w, current);
        for (std::size_t s = 0; s < w.days.size(); ++s) {
          if (static_cast<int>(s) == current) continue;
          const DayWork& day = days_[static_cast<std::size_t>(w.days[s])];
          if (!day.has_room()) continue;
          double v = net_value(day, w, static_cast<int>(s));
          if (v > best + MOVE_GAIN) {
            best = v;
            best_slot = static_cast<int>(s);
          }
        }
        DayWork& to = days_[static_cast<std::size_t>(w.days[static_cast<std::size_t>(best_slot)])];
        apply(to, w, +1);
        if (best_slot != current) {
          w.slot = best_slot;
          result_[w.result_index].second = to.date;
          moved = true;
        }
      }
      if (!moved) return;
    }
  }

  double goal_;
  std::vector<DayWork> days_;
  std::vector<char> room_;       // per day: count below cap
  std::vector<ItemWork> items_;  // ascending id
  std::map<std::string, int> subject_index_;
  Placement result_;
};

}  // namespace

Placement optimize(const std::vector<Item>& items, const std::vector<Date>& days, DayStates& day_states,
                   const std::map<Date, std::int64_t>& caps, double goal, double r_target, double calib, Date today,
                   const memory::Weights& weights) {
  if (items.empty()) return {};
  return Optimizer(items, days, day_states, caps, goal, r_target, calib, today, weights).run();
}

}  // namespace quillet::optimizer
