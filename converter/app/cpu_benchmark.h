// The CPU benchmark: two 20-second runs, one counting clock readings, one
// counting cycles of keyed MT19937 draws, shown as two scores.
#pragma once

#include "converter/app/command_table.h"
#include "platform/clock.h"
#include "platform/ui.h"

#include <cstdint>
#include <string>

namespace qm {

struct cpu_scores {
  std::uint64_t readings = 0;  // clock readings of the integer run, the start included
  std::uint64_t cycles = 0;    // draw cycles of the floating-point run
  std::int32_t integer_score() const;
  std::int32_t float_score() const;
};

// Both runs on the calling thread, timed by `clock`.
cpu_scores measure_cpu_scores(platform::clock& clock);

// "--- BenchScore ---\nInteger:%d\nFloat   :%d\n"
std::string format_cpu_scores(const cpu_scores& scores);

// Command 209: asks first, runs the measurement behind the ui's busy dialog
// (off the window thread, so the window stays alive), then shows the scores.
// False when the question was not answered yes.
bool run_cpu_benchmark(platform::ui& ui, platform::clock& clock);

// The row of command 209, timed by `clock`: the scores are its whole work, so
// showing them is its success.
command_row cpu_benchmark_row(platform::clock& clock);

}  // namespace qm
