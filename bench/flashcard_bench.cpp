// Flashcard operations through the API object on a data folder of N cards (100 and 10,000):
// one review step (grade_flashcard), today's review list (get_due_flashcards), the list
// (get_flashcards), a search of the list (get_flashcard_lists), and the import of a CSV text of N
// rows. The review step should cost the same at both sizes; the lists grow with the cards they
// answer.
//
//   build/bench/flashcard_bench
//
// Each figure is reported as the median (and mean, spread) over repetitions.
#include <benchmark/benchmark.h>

#include <string>

#include "backend/api/api.h"
#include "backend/database/database.h"
#include "common/dates.h"
#include "support/test_support.h"

namespace {

using quillet::testing::test_store;

namespace db = quillet::database;
using quillet::Json;

// A data folder of `cards` cards over five subjects: a third answered before, the rest new.
struct Deck {
  quillet::testing::TempDataDir dir;
  quillet::ScopedFixedClock clock{"2026-03-02"};
  quillet::api::API api{test_store()};
  std::vector<std::string> ids;

  explicit Deck(int cards) {
    db::WriteTransaction tx(test_store());
    for (int i = 0; i < cards; ++i) {
      const std::string id = "card-" + std::to_string(i);
      const bool answered = i % 3 == 0;
      test_store().add_flashcard(
          {{"id", id},
           {"question", "What is item " + std::to_string(i) + " of the list of terms?"},
           {"answer", "It is the answer to item " + std::to_string(i) + ", with $x^2$ in it"},
           {"subject", "Subject " + std::to_string(i % 5)},
           {"topic_id", ""},
           {"ease_factor", 2.5},
           {"interval", answered ? 6 : 1},
           {"repetitions", answered ? 2 : 0},
           {"next_review_date", answered ? "2026-03-0" + std::to_string(1 + i % 5) : "2026-03-02"},
           {"created_at", "2026-02-01T10:00:00." + std::to_string(100000 + i)}});
      if (answered) test_store().update_flashcard(id, {{"last_review_date", "2026-02-24"}, {"times_shown", 2}});
      ids.push_back(id);
    }
    tx.commit();
  }
  Json call(std::string_view name, Json args) { return api.call(name, std::move(args)); }
};

void GradeFlashcard(benchmark::State& state) {
  Deck deck(static_cast<int>(state.range(0)));
  std::size_t next = 0;
  const char* grades[] = {"again", "hard", "good", "easy"};
  for (auto _ : state) {
    const std::string& id = deck.ids[(next * 7919) % deck.ids.size()];
    benchmark::DoNotOptimize(deck.call("grade_flashcard", Json::array({id, grades[next % 4]})));
    ++next;
  }
}
BENCHMARK(GradeFlashcard)
    ->Arg(100)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A read of a whole list: today's review or every card.
void ListCall(benchmark::State& state, const char* operation) {
  Deck deck(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(deck.call(operation, Json::array()));
}
BENCHMARK_CAPTURE(ListCall, DueFlashcards, "get_due_flashcards")
    ->Arg(100)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(ListCall, GetFlashcards, "get_flashcards")
    ->Arg(100)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A search of the list as the page asks for it: both lists' first rows, a different text each
// time (each matches between one card in a hundred and one in ten).
void SearchCall(benchmark::State& state) {
  Deck deck(static_cast<int>(state.range(0)));
  const char* words[] = {"item 12", "item 3", "answer to item 7", "item 45"};
  std::size_t next = 0;
  for (auto _ : state) {
    const Json options = {{"search", words[next++ % 4]}, {"due", {{"limit", 18}}}, {"later", {{"limit", 18}}}};
    benchmark::DoNotOptimize(deck.call("get_flashcard_lists", Json::array({options})));
  }
}
BENCHMARK(SearchCall)
    ->Arg(100)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Each import brings N new rows (their questions differ from every earlier run's).
void ImportFlashcards(benchmark::State& state) {
  Deck deck(0);
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string text = "question,answer,subject\n";
    for (int i = 0; i < state.range(0); ++i)
      text += "\"Run " + std::to_string(run) + ", term " + std::to_string(i) + "?\",The meaning of term " +
              std::to_string(i) + ",Subject " + std::to_string(i % 5) + "\n";
    ++run;
    state.ResumeTiming();
    benchmark::DoNotOptimize(deck.call("import_flashcards", Json::array({text})));
  }
}
BENCHMARK(ImportFlashcards)
    ->Arg(100)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
