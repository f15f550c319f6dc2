/*
 * Steps the system and keeps one record per tick; the run methods loop over tick(), and entered()
 * reads the modes back from the trace.
 */
#include "tests/support/runner/tick_driver.h"

namespace test_support {

bool tick_driver::tick() {
  tick_record r;
  r.did = system_.tick(step_);
  now_ += step_;
  r.time = now_;
  r.mode = system_.mode();
  r.skip = system_.skip_mode;
  r.wait = system_.local_integer(vespra::ids::wait_time);
  r.screen = system_.screen_dirty;
  r.text = system_.text_dirty;
  system_.screen_dirty = false;
  system_.text_dirty = false;
  trace_.push_back(r);
  return r.did;
}

void tick_driver::run_for(std::int64_t ms) {
  // Whole steps only: with a step of 16, run_for(20) ticks twice and ends 32 later.
  const std::int64_t end = now_ + ms;
  while (now_ < end) tick();
}

bool tick_driver::run_until(const std::function<bool()>& done, std::int64_t limit_ms) {
  const std::int64_t end = now_ + limit_ms;
  while (now_ < end) {
    tick();
    if (done()) return true;
  }
  return false;
}

std::vector<std::int64_t> tick_driver::entered(std::int32_t mode) const {
  std::vector<std::int64_t> times;
  // No mode is known before the first record, so a mode already held there counts as entered.
  std::int32_t before = -1;
  for (const tick_record& r : trace_) {
    if (r.mode == mode && before != mode) times.push_back(r.time);
    before = r.mode;
  }
  return times;
}

}  // namespace test_support
