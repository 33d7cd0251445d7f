// Placement by the optimizer: directed cases, and the fast method held against the plain one.
#include <gtest/gtest.h>

#include <random>

#include "backend/optimizer/optimizer.h"
#include "optimizer/optimizer_oracle.h"

namespace quillet::optimizer {
namespace {

const Date kToday = *parse_date("2026-03-02");
// Negative offsets give past review dates, so day(-3) is 2026-02-27; offsets beyond HORIZON_DAYS
// give days on which nothing may be placed.
Date day(int n) { return add_days(kToday, n); }

std::vector<Date> horizon() {
  std::vector<Date> days;
  for (int i = 1; i <= HORIZON_DAYS; ++i) days.push_back(day(i));
  return days;
}

// A test erases an entry to get a day without cap, which the optimizer must treat like a cap of 0.
std::map<Date, std::int64_t> caps_of(std::int64_t cap) {
  std::map<Date, std::int64_t> caps;
  for (Date d : horizon()) caps[d] = cap;
  return caps;
}

Item topic(std::string id, std::vector<int> eligible, std::int64_t duration = 25) {
  Item item;
  item.id = std::move(id);
  item.duration = duration;
  for (int n : eligible) item.eligible.push_back(day(n));
  return item;
}

struct Outcome {
  Placement placement;
  DayStates states;
};

// Takes the states by value because `optimize` writes the new load into them; the caller's map
// stays as it was and can serve as the expected value.
Outcome run(const std::vector<Item>& items, DayStates states = {}, std::map<Date, std::int64_t> caps = caps_of(6),
            double goal = 120) {
  Outcome r;
  r.placement = optimize(items, horizon(), states, caps, goal, 0.9, 1.0, kToday);
  r.states = std::move(states);
  return r;
}

TEST(Optimize, NoItemsChangeNothing) {
  DayStates states = {{day(1), DayState{25, 25, 1, {{"a", 1}}}}};
  Outcome r = run({}, states);
  EXPECT_TRUE(r.placement.empty());
  EXPECT_EQ(r.states, states);
}

TEST(Optimize, SingleFeasibleDayIsPickedFirst) {
  // "a" could use days 1 and 2 (regret below 1.0); "b" only day 1 (regret 1.0). With one session
  // allowed per day "b" is placed first and takes day 1.
  std::vector<Item> items = {topic("a", {1, 2}), topic("b", {1})};
  Outcome r = run(items, {}, caps_of(1));
  // Placement is compared as a sequence, so this checks the order of construction as well as the
  // days. With "b" on day 1 at cap 1, only day 2 is left for "a".
  EXPECT_EQ(r.placement, (Placement{{"b", day(1)}, {"a", day(2)}}));
}

TEST(Optimize, EqualRegretsGoBySmallestIdAndEqualValuesByEarliestDay) {
  std::vector<Item> items = {topic("y", {3}), topic("x", {3})};
  // Each item has one feasible day and so the same regret of 1.0. "x" wins on its id although "y"
  // comes first in the input; "y" then finds day 3 full and is left out.
  Outcome r = run(items, {}, caps_of(1));
  EXPECT_EQ(r.placement, (Placement{{"x", day(3)}}));

  // Reviewed after both days: no time has elapsed on either, both utilities are 0.
  Item flat = topic("f", {4, 2, 7});
  flat.d_mem = 5.0;
  flat.s_mem = 10.0;
  flat.last_d = day(20);
  EXPECT_EQ(run({flat}).placement, (Placement{{"f", day(2)}}));
}

TEST(Optimize, FullDaysAndDaysWithoutCapReceiveNothing) {
  auto caps = caps_of(2);
  caps.erase(day(2));
  // Day 1 starts at its cap of 2 and day 2 has no cap, so "a", "b" and "d" compete for the two
  // places of day 3.
  DayStates seeded = {{day(1), DayState{50, 50, 2, {{"x", 2}}}}};
  std::vector<Item> items = {topic("a", {1, 2, 3}), topic("b", {1, 2, 3}), topic("c", {1, 2}), topic("d", {1, 3})};
  Outcome r = run(items, seeded, caps);
  for (const auto& [id, d] : r.placement) {
    EXPECT_NE(d, day(1)) << id;
    EXPECT_NE(d, day(2)) << id;
  }
  EXPECT_EQ(r.placement.size(), 2u);  // day 3 takes two; "c" has no day with room
  EXPECT_EQ(r.states.at(day(1)), seeded.at(day(1)));
  EXPECT_EQ(r.states.count(day(2)), 0u);
  EXPECT_EQ(r.states.at(day(3)).count, 2);
}

TEST(Optimize, PreviousDayBonusOutweighsASmallLoss) {
  // A 75-minute first review loses 0.12 x 10 x 25/75 = 0.4 from day 1 to day 11; the bonus of
  // 0.45 on its previous day makes up for it. A 60-minute one loses 0.5, which it does not.
  Item sticky = topic("s", {1, 11}, 75);
  sticky.prev_day = day(11);
  EXPECT_EQ(run({sticky}).placement, (Placement{{"s", day(11)}}));
  Item loose = topic("s", {1, 11}, 60);
  loose.prev_day = day(11);
  EXPECT_EQ(run({loose}).placement, (Placement{{"s", day(1)}}));
  loose.prev_day.reset();
  sticky.prev_day.reset();
  // Without the bonus the 0.4 loss has nothing against it, so the same 75-minute item goes to day
  // 1.
  EXPECT_EQ(run({sticky}).placement, (Placement{{"s", day(1)}}));
}

// Reviewed after every horizon day: no time elapses on any of them, so all utilities are 0 and
// only the day penalties decide.
Item flat_topic(std::string id, std::vector<int> eligible, std::string subject) {
  Item item = topic(std::move(id), std::move(eligible));
  item.subject = std::move(subject);
  item.d_mem = 5.0;
  item.s_mem = 10.0;
  item.last_d = day(30);
  return item;
}

TEST(Optimize, SpreadsLoadAndSeparatesSubjects) {
  std::vector<Item> items;
  for (int i = 0; i < 8; ++i) items.push_back(flat_topic("t" + std::to_string(i), {1, 2, 3, 4}, "math"));
  Outcome r = run(items);
  ASSERT_EQ(r.placement.size(), 8u);
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(r.states.at(day(n)).count, 2) << n;

  // Same load on both days; a second session of the same subject costs 0.1 more.
  DayStates seeded = {{day(1), DayState{25, 25, 1, {{"bio", 1}}}}, {day(2), DayState{25, 25, 1, {{"math", 1}}}}};
  EXPECT_EQ(run({flat_topic("m", {1, 2}, "math")}, seeded).placement, (Placement{{"m", day(1)}}));
  // The mirrored case lands on day 2, which the earliest-day rule for ties would not give, so the
  // subject penalty must have decided.
  EXPECT_EQ(run({flat_topic("b", {1, 2}, "bio")}, seeded).placement, (Placement{{"b", day(2)}}));
}

// Replays the final placement onto a copy of the seeded states. A move that left its load behind
// on the old day would show up as a difference.
TEST(Optimize, LoadOfEveryPlacedItemSitsOnItsFinalDay) {
  std::vector<Item> items;
  for (int i = 0; i < 30; ++i) {
    Item item = topic("i" + std::to_string(i), {1, 2, 3, 5, 8, 13}, 20 + i);
    item.subject = i % 3 ? "bio" : "chem";
    if (i % 4 == 0) {
      item.d_mem = 3.0 + i % 5;
      item.s_mem = 2.0 + i;
      // The remainder takes the sign of -i, so this runs from day 0 back to day -6; i = 12 gives
      // day(-5).
      item.last_d = day(-i % 7);
    }
    items.push_back(item);
  }
  DayStates seeded = {{day(2), DayState{40, 40, 1, {{"bio", 1}}}}};
  Outcome r = run(items, seeded, caps_of(3));
  DayStates expected = seeded;
  std::map<std::string, const Item*> by_id;
  for (const Item& item : items) by_id[item.id] = &item;
  for (const auto& [id, d] : r.placement) {
    // Checked before the item is added: with a cap of 3 it may find at most 2 sessions there, the
    // seeded one included.
    ASSERT_LE(expected[d].count, 2) << format_date(d);
    _apply(expected[d], *by_id[id], +1);
  }
  for (const auto& [d, s] : r.states) {
    EXPECT_EQ(s.count, expected[d].count) << format_date(d);
    EXPECT_NEAR(s.mins, expected[d].mins, 1e-9) << format_date(d);
    EXPECT_NEAR(s.cload, expected[d].cload, 1e-9) << format_date(d);
    EXPECT_EQ(s.subj, expected[d].subj) << format_date(d);
  }
}

TEST(Optimize, SameInputsSamePlan) {
  std::vector<Item> items;
  // 7 and 40 share no factor, so the ids k0 to k39 come without repeats but out of order. Six days
  // at 2 sessions hold at most 12 of the 40 items.
  for (int i = 0; i < 40; ++i) items.push_back(topic("k" + std::to_string(i * 7 % 40), {1, 2, 4, 6, 9, 14}));
  Outcome a = run(items, {}, caps_of(2));
  Outcome b = run(items, {}, caps_of(2));
  EXPECT_EQ(a.placement, b.placement);
  EXPECT_EQ(a.states, b.states);
}

// ---- Random instances: the fast method against the plain one ----

struct Instance {
  std::vector<Item> items;
  std::vector<Date> days;
  DayStates states;
  std::map<Date, std::int64_t> caps;
  double goal, r_target, calib;
};

// All draws come from one engine in a fixed order, so a seed rebuilds its instance. Adding,
// dropping or reordering a draw changes what the seeds produce, and another standard library may
// turn the same seed into other values.
Instance random_instance(std::mt19937_64& rng, int max_items) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
  const char* subjects[] = {"", "math", "bio", "art", "law"};
  const int n_subjects = pick(1, 5);

  Instance in;
  int n_days = chance(0.8) ? HORIZON_DAYS : pick(1, HORIZON_DAYS);
  for (int i = 1; i <= n_days; ++i) in.days.push_back(day(i));
  const std::int64_t cap_choices[] = {0, 1, 1, 2, 3, 6};
  for (Date d : in.days) {
    if (chance(0.1)) continue;  // missing from caps
    in.caps[d] = cap_choices[pick(0, 5)];
  }
  for (Date d : in.days) {
    if (chance(0.5)) continue;
    DayState s;
    // With 0 sessions the entry is present but empty; with more sessions than the day's cap, the
    // day is over full before anything is placed.
    int seeded = pick(0, 3);
    for (int k = 0; k < seeded; ++k) {
      double mins = static_cast<double>(pick(5, 60));
      s.mins += mins;
      s.cload += mins * real(0.6, 1.5);
      s.count += 1;
      s.subj[subjects[pick(0, n_subjects - 1)]] += 1;
    }
    in.states[d] = s;
  }
  in.goal = chance(0.3) ? 25.0 : real(25, 240);
  in.r_target = real(0.65, 0.99);
  in.calib = chance(0.5) ? 1.0 : real(0.5, 2.0);

  int n = pick(0, max_items);
  bool clones = chance(0.3);  // identical items under different ids: equal regrets and values
  for (int i = 0; i < n; ++i) {
    Item item;
    // The index keeps ids unique when the random number repeats; the random part makes id order
    // differ from input order.
    item.id = "t" + std::to_string(pick(0, 99999)) + "-" + std::to_string(i);
    if (clones && i > 0 && chance(0.5)) {
      // Copied by value, since a reference into `items` could dangle when push_back grows the
      // vector. Each earlier round added one item, so indexes 0 to i - 1 exist.
      Item copy = in.items[static_cast<std::size_t>(pick(0, i - 1))];
      copy.id = item.id;
      in.items.push_back(copy);
      continue;
    }
    item.priority = pick(0, 6);
    item.subject = subjects[pick(0, n_subjects - 1)];
    if (chance(0.6)) {
      item.d_mem = real(1, 10);
      item.s_mem = chance(0.1) ? 0.5 : real(0.5, 120);
      if (chance(0.9)) item.last_d = day(pick(-40, 3));
    }
    if (chance(0.3)) item.exam_d = day(pick(1, 20));
    item.exam_imp = pick(0, 3);
    const std::int64_t durations[] = {0, 3, 5, 15, 25, 25, 30, 45, 60, 90};
    item.duration = durations[pick(0, 9)];
    int mode = pick(0, 9);
    if (mode == 0) {
      item.eligible.push_back(day(pick(1, HORIZON_DAYS)));  // a single day
    } else if (mode == 1) {
      item.eligible.push_back(day(pick(15, 20)));  // outside the horizon only
    } else {
      // Runs from today to one day past the horizon, so both ends have to be filtered out, and an
      // item can end up with no day at all.
      for (int k = 0; k <= HORIZON_DAYS + 1; ++k) {
        if (chance(0.5)) item.eligible.push_back(day(k));
      }
    }
    if (chance(0.3) && !item.eligible.empty()) {
      item.prev_day = item.eligible[static_cast<std::size_t>(pick(0, static_cast<int>(item.eligible.size()) - 1))];
    }
    in.items.push_back(item);
  }
  return in;
}

// A failed ASSERT leaves this helper, not the calling test, so the loop goes on and reports later
// seeds that differ too.
void expect_same_as_plain(const Instance& in, int seed) {
  DayStates fast_states = in.states, plain_states = in.states;
  Placement fast = optimize(in.items, in.days, fast_states, in.caps, in.goal, in.r_target, in.calib, kToday);
  Placement plain =
      oracle::optimize_plain(in.items, in.days, plain_states, in.caps, in.goal, in.r_target, in.calib, kToday);
  ASSERT_EQ(fast, plain) << "seed " << seed << ", " << in.items.size() << " items";
  ASSERT_EQ(fast_states, plain_states) << "seed " << seed;
}

TEST(OptimizeEquivalence, SmallRandomInstances) {
  for (int seed = 0; seed < 4000; ++seed) {
    std::mt19937_64 rng(static_cast<std::uint64_t>(seed));
    expect_same_as_plain(random_instance(rng, 25), seed);
  }
}

TEST(OptimizeEquivalence, LargerRandomInstances) {
  for (int seed = 0; seed < 150; ++seed) {
    // The shift keeps these engine seeds apart from those of the small instances. A failure prints
    // the seed without it: add 1000000 and keep the limit of 160 to rebuild the instance.
    std::mt19937_64 rng(static_cast<std::uint64_t>(seed) + 1000000);
    expect_same_as_plain(random_instance(rng, 160), seed);
  }
}

}  // namespace
}  // namespace quillet::optimizer
