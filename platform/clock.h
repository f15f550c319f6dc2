// Time as the system reads it, injectable so tests run on a simulated clock.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

class clock {
 public:
  virtual ~clock() = default;
  // Milliseconds from an arbitrary start, wrapping at 2^32 like the system's timer.
  virtual std::uint32_t now_ms() = 0;
  virtual void sleep_ms(std::uint32_t ms) = 0;
  virtual std::tm local_time() = 0;
};

// The real clock (steady_clock, localtime).
clock& system_clock();

// A clock that moves only when told to; sleep_ms advances it.
class simulated_clock : public clock {
 public:
  std::uint32_t now_ms() override { return now_; }
  void sleep_ms(std::uint32_t ms) override { now_ += ms; }
  std::tm local_time() override { return tm_; }
  void advance(std::uint32_t ms) { now_ += ms; }
  void set_local_time(const std::tm& t) { tm_ = t; }

 private:
  std::uint32_t now_ = 0;
  std::tm tm_{};
};

}  // namespace platform
