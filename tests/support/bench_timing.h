// Timing for the benchmarks: the best of a few runs keeps the noise of a
// shared machine out of the ratios.
#pragma once

#include <algorithm>
#include <chrono>
#include <utility>

namespace test_support {

template <class F>
double seconds_of(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best time of `runs`, with `prepare` run untimed before each.
template <class Prepare, class F>
double best_of(int runs, Prepare&& prepare, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    prepare();
    best = std::min(best, seconds_of(f));
  }
  return best;
}

template <class F>
double best_of(int runs, F&& f) {
  return best_of(
      runs, [] {}, f);
}

// The best of `runs` of each of two jobs, taken in turns so that a burst of
// other work on the machine does not fall on one side only; `prepare` runs
// untimed before each job.
template <class Prepare, class A, class B>
std::pair<double, double> best_of_turns(int runs, Prepare&& prepare, A&& a, B&& b) {
  double best_a = 1e30, best_b = 1e30;
  for (int i = 0; i < runs; ++i) {
    prepare();
    best_a = std::min(best_a, seconds_of(a));
    prepare();
    best_b = std::min(best_b, seconds_of(b));
  }
  return {best_a, best_b};
}

}  // namespace test_support
