/*
 * Implements the clock on the monotonic steady clock for milliseconds and the C library for local
 * calendar time.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace platform {
namespace {

class real_clock final : public clock {
 public:
  std::uint32_t now_ms() override {
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    // Keeps the low 32 bits; unsigned subtraction still measures across the wrap: 5 - 4294967290
    // gives 11.
    return static_cast<std::uint32_t>(ms.count());
  }
  void sleep_ms(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  std::tm local_time() override {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    return t;
  }
};

}  // namespace

clock& system_clock() {
  static real_clock c;
  return c;
}

}  // namespace platform
