// Timing for the benchmarks: the best of a few runs keeps the noise of a
// shared machine out of the ratios.
#pragma once

#include "tests/support/shared/tools.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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

// The medians of `runs` of each of two jobs, taken in turns as above: a
// median shrugs off the odd slow turn on either side without favouring the
// luckiest one.
template <class Prepare, class A, class B>
std::pair<double, double> median_of_turns(int runs, Prepare&& prepare, A&& a, B&& b) {
  std::vector<double> as, bs;
  for (int i = 0; i < runs; ++i) {
    prepare();
    as.push_back(seconds_of(a));
    prepare();
    bs.push_back(seconds_of(b));
  }
  const auto median = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  return {median(as), median(bs)};
}

// A shell command a bench cannot go on without. The failure goes to standard
// output, as some benches silence standard error to keep progress lines out
// of their times.
inline void run_or_die(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) {
    std::printf("failed: %s\n", cmd.c_str());
    std::exit(1);
  }
}

// The baseline of the extraction benches: `cp -r from to`, where `to` is not there yet.
inline void copy_folder(const std::filesystem::path& from, const std::filesystem::path& to) {
  run_or_die("cp -r " + shell_quoted(from) + " " + shell_quoted(to));
}

// The best of `runs` of copy_folder, each into a `to` removed before it with
// no dirty pages of the last run waiting to be written back.
inline double cp_r_seconds(int runs, const std::filesystem::path& from, const std::filesystem::path& to) {
  return best_of(
      runs,
      [&] {
        std::filesystem::remove_all(to);
        ::sync();
      },
      [&] { copy_folder(from, to); });
}

}  // namespace test_support
