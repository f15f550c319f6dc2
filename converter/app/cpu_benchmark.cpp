#include "converter/app/cpu_benchmark.h"

#include "converter/app/mersenne_twister.h"

#include <array>

namespace qm {

namespace {
constexpr std::uint32_t run_ms = 20000;
constexpr std::string_view bench_caption = "Quillmarch CPU Bench";
constexpr std::array<std::int32_t, 5> benchmark_key{1075, 657, 867, 1905, 2371};
}  // namespace

std::int32_t cpu_scores::integer_score() const {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(readings / 21845));
}

std::int32_t cpu_scores::float_score() const {
  const auto score = static_cast<std::uint64_t>(static_cast<double>(cycles) * 1.7);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(score));
}

cpu_scores measure_cpu_scores(platform::clock& clock) {
  cpu_scores s;

  // Integer run: nothing between two readings but the comparison.
  const std::uint32_t start = clock.now_ms();
  s.readings = 1;
  for (;;) {
    const std::uint32_t t = clock.now_ms();
    ++s.readings;
    if (static_cast<std::uint32_t>(t - start) >= run_ms) break;
  }

  // Floating-point run: the test looks at the reading taken after the
  // previous cycle, so one more cycle follows the one in which time ran out.
  mt_state mt;
  const std::span<const std::int32_t> key(benchmark_key);
  volatile double sink = 0;  // keeps the discarded draws from being optimised away
  const std::uint32_t float_start = clock.now_ms();
  std::uint32_t t = float_start;
  for (;;) {
    ++s.cycles;
    sink = genrand_real3(mt, key);
    sink = genrand_real2(mt, key);
    sink = genrand_real1(mt, key);
    sink = genrand_real3(mt, key);
    sink = genrand_real2(mt, key);
    sink = genrand_real1(mt, key);
    sink = genrand_res53(mt, key);
    if (static_cast<std::uint32_t>(t - float_start) >= run_ms) break;
    t = clock.now_ms();
  }
  (void)sink;
  return s;
}

std::string format_cpu_scores(const cpu_scores& scores) {
  return "--- BenchScore ---\nInteger:" + std::to_string(scores.integer_score()) +
         "\nFloat   :" + std::to_string(scores.float_score()) + "\n";
}

bool run_cpu_benchmark(platform::ui& ui, platform::clock& clock) {
  if (ui.message_box("CPUベンチマークを実行します。", bench_caption, platform::mb_yesno) != platform::id_yes)
    return false;
  cpu_scores scores;
  ui.run_busy(bench_caption, [&] { scores = measure_cpu_scores(clock); });
  ui.message_box(format_cpu_scores(scores), bench_caption, platform::mb_iconinformation);
  return true;
}

command_row cpu_benchmark_row(platform::clock& clock) {
  command_row row;
  row.id = 209;
  // The benchmark asks first and then puts up its own busy dialog.
  row.busy = false;
  row.worker = [&clock](platform::ui& ui, const command_args&) { return run_cpu_benchmark(ui, clock) ? 1 : 0; };
  row.report = report_shown();
  return row;
}

}  // namespace qm
