// Runs the game state's tick on a simulated clock as the application's loop
// does: every tick step (1 ms by default) one system tick, after which the
// redraw flags are taken and cleared. Each tick leaves a trace record.
#pragma once

#include "runner/core/system.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace test_support {

struct tick_record {
  std::int64_t time = 0;  // after the tick
  std::int32_t mode = 0;
  std::int32_t skip = 0;
  std::int32_t wait = 0;
  bool did = false;  // the tick reported work
  bool screen = false;
  bool text = false;
};

class tick_driver {
 public:
  explicit tick_driver(vespra::system& s, std::int64_t step_ms = 1) : system_(s), step_(step_ms) {}

  // One tick of one step.
  bool tick();
  // Ticks while less than ms of simulated time has passed since the call.
  void run_for(std::int64_t ms);
  // Ticks until done() holds after a tick, at most limit_ms; whether it held.
  bool run_until(const std::function<bool()>& done, std::int64_t limit_ms);

  std::int64_t now() const { return now_; }
  const std::vector<tick_record>& trace() const { return trace_; }
  // The times of the ticks after which the mode had become m.
  std::vector<std::int64_t> entered(std::int32_t mode) const;

 private:
  vespra::system& system_;
  std::int64_t step_;
  std::int64_t now_ = 0;
  std::vector<tick_record> trace_;
};

}  // namespace test_support
