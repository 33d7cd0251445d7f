#pragma once
// A benchmark's study database, made on first use and destroyed by run_benchmarks before main
// returns. The study's storage connection is a thread-local of this thread, so a study kept in a
// static would be destroyed after that connection is gone.
#include <benchmark/benchmark.h>

#include <memory>

namespace quillet::bench {

template <class Study>
class LazyStudy {
 public:
  Study& get() {
    if (!study_) study_ = std::make_unique<Study>();
    return *study_;
  }
  void reset() { study_.reset(); }

 private:
  std::unique_ptr<Study> study_;
};

// Runs the benchmarks the command line selects, then destroys `study`.
template <class Study>
int run_benchmarks(int argc, char** argv, LazyStudy<Study>& study) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  study.reset();
  return 0;
}

}  // namespace quillet::bench
