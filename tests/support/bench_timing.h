// Timing for the benchmarks: the best of a few runs keeps the noise of a
// shared machine out of the ratios.
#pragma once

#include <algorithm>
#include <chrono>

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
  return best_of(runs, [] {}, f);
}

}  // namespace test_support
