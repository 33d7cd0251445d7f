// How large the export of a very large database is, and so how large a request body the page
// server must accept for its import (the document travels as one JSON text inside the argument
// list).
//
//   build/bench/document_size_bench
//
// The records are copies of ones the operations themselves wrote (a topic with a description, a
// reviewed session with notes, a planned one, a flashcard, a workout and its exercises), each with
// its own id. Per topic: 10 finished reviews and 2 planned ones, 5 flashcards; beside them ten
// years of a workout every day with 4 exercises each. Figures: the export's time, doc_MB (the
// backup-form text) and body_MB (that text as the argument list of an import call).
//
// Beside it, reading request bodies: the program's reader (depth and memory bounds, moved
// texts, an index of the keys of large maps) against the library's own reader, on the export
// of 4,000 topics as a value, and on one map of 100,000 keys (which a reader that looks up each
// key among the ones before reads in quadratic time).
#include <benchmark/benchmark.h>

#include <string>

#include "backend/api/api.h"
#include "backend/database/database.h"
#include "common/dates.h"
#include "common/json_text.h"
#include "support/test_support.h"

namespace {

using quillet::testing::test_store;

using quillet::Json;
namespace db = quillet::database;

constexpr int SESSIONS_DONE = 10, SESSIONS_PLANNED = 2, CARDS_PER_TOPIC = 5;
constexpr int WORKOUTS = 3650, EXERCISES_PER_WORKOUT = 4;

// A uuid-shaped id, distinct per kind and number.
std::string id_of(char kind, long long n) {
  std::string digits = std::to_string(100000000000LL + n);
  return std::string(8, kind) + "-7d4a-4e8b-9f6a-" + digits;
}

struct Templates {
  Json topic, done, planned, card, workout, exercise;
};

// One record of each kind, as the operations write them.
Templates templates() {
  quillet::testing::TempDataDir dir;
  quillet::api::API api{test_store()};
  quillet::ScopedFixedClock clock("2026-03-02");
  Templates t;
  api.call("add_topic", Json::array({Json{{"name", "Eigenvalues and eigenvectors of symmetric matrices"},
                                          {"subject", "Linear algebra"},
                                          {"description",
                                           "Spectral theorem, diagonalisation, Rayleigh quotient; "
                                           "exercises 4.1-4.12 of the course notes and the two "
                                           "worked examples from the lecture of week 6."}}}));
  Json sessions = api.call("export_data")["sessions"];
  const std::string first = sessions[0]["id"];
  api.call("complete_session", Json::array({first, 7, "Mixed up the multiplicities once; fine otherwise."}));
  Json doc = api.call("export_data");
  for (const Json& s : doc["sessions"]) (s["status"] == "completed" ? t.done : t.planned) = s;
  t.topic = doc["topics"][0];
  t.card = api.call(
      "add_flashcard",
      Json::array({Json{
          {"question", "What does the spectral theorem say about a real symmetric matrix?"},
          {"answer",
           "It has an orthonormal basis of eigenvectors and only real eigenvalues, so A = Q D Q^T with Q orthogonal."},
          {"subject", "Linear algebra"},
          {"topic_id", t.topic["id"]}}}))["card"];
  Json sport = api.call("add_fitness_sport", Json::array({Json{{"name", "Running"}}}))["sport"];
  t.workout =
      api.call("add_fitness_workout", Json::array({Json{{"sport_id", sport["id"]},
                                                        {"name", "Intervals"},
                                                        {"scheduled_date", "2026-03-02"},
                                                        {"scheduled_time", "07:30"},
                                                        {"duration", 45},
                                                        {"notes", "6 x 800 m, 2 min easy between"}}}))["workout"];
  t.exercise = api.call("add_fitness_exercise", Json::array({Json{{"sport_id", sport["id"]},
                                                                  {"workout_id", t.workout["id"]},
                                                                  {"name", "800 m repeat"},
                                                                  {"sets", 6},
                                                                  {"reps", "1"},
                                                                  {"distance", "0.8 km"},
                                                                  {"notes", "at 5 km pace"}}}))["exercise"];
  return t;
}

void fill(const Templates& t, long long topics) {
  db::WriteTransaction tx(test_store());
  long long session_n = 0, card_n = 0;
  for (long long i = 0; i < topics; ++i) {
    Json topic = t.topic;
    topic["id"] = id_of('a', i);
    topic["name"] = t.topic["name"].get<std::string>() + " " + std::to_string(i);
    test_store().restore_topic(topic);
    for (int k = 0; k < SESSIONS_DONE + SESSIONS_PLANNED; ++k) {
      Json s = k < SESSIONS_DONE ? t.done : t.planned;
      s["id"] = id_of('b', session_n++);
      s["topic_id"] = topic["id"];
      s["topic_name"] = topic["name"];
      test_store().restore_session(s);
    }
    for (int k = 0; k < CARDS_PER_TOPIC; ++k) {
      Json c = t.card;
      c["id"] = id_of('c', card_n++);
      c["topic_id"] = topic["id"];
      test_store().add_flashcard(c);
    }
  }
  for (long long w = 0; w < WORKOUTS; ++w) {
    Json workout = t.workout;
    workout["id"] = id_of('d', w);
    test_store().add_fitness_workout(workout);
    for (int e = 0; e < EXERCISES_PER_WORKOUT; ++e) {
      Json exercise = t.exercise;
      exercise["id"] = id_of('e', w * EXERCISES_PER_WORKOUT + e);
      exercise["workout_id"] = workout["id"];
      test_store().add_fitness_exercise(exercise);
    }
  }
  tx.commit();
}

void ExportOfALargeDatabase(benchmark::State& state) {
  const Templates t = templates();
  quillet::testing::TempDataDir dir;
  quillet::api::API api{test_store()};
  fill(t, state.range(0));
  std::string text;
  for (auto _ : state) text = quillet::to_json_text(api.call("export_data"), quillet::JsonForm::backup);
  const std::string body = quillet::to_json_text(Json::array({text}), quillet::JsonForm::backup);
  state.counters["doc_MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
}
BENCHMARK(ExportOfALargeDatabase)->Arg(4000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

const std::string& export_text() {
  static const std::string text = [] {
    const Templates t = templates();
    quillet::testing::TempDataDir dir;
    quillet::api::API api{test_store()};
    fill(t, 4000);
    return quillet::to_json_text(api.call("export_data"), quillet::JsonForm::backup);
  }();
  return text;
}

const std::string& map_text() {
  static const std::string text = [] {
    std::string out = "{";
    for (int i = 0; i < 100000; ++i)
      out += (i ? ",\"key " : "\"key ") + std::to_string(i) + "\": \"a value of some length\"";
    return out + "}";
  }();
  return text;
}

void ReadExport(benchmark::State& state, bool library) {
  const std::string& text = export_text();
  for (auto _ : state) {
    if (library)
      benchmark::DoNotOptimize(Json::parse(text));
    else
      benchmark::DoNotOptimize(quillet::parse_json_text(text));
  }
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK_CAPTURE(ReadExport, program, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(ReadExport, library, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void ReadMapOfManyKeys(benchmark::State& state, bool library) {
  const std::string& text = map_text();
  for (auto _ : state) {
    if (library)
      benchmark::DoNotOptimize(Json::parse(text));
    else
      benchmark::DoNotOptimize(quillet::parse_json_text(text));
  }
}
BENCHMARK_CAPTURE(ReadMapOfManyKeys, program, false)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(ReadMapOfManyKeys, library, true)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
