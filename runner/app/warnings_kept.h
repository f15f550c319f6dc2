// While it lives, warnings reach the log whatever its level: a file of the
// player's that is set aside or passed over is always worth a line.
#pragma once

#include "runner/core/log.h"

#include <cstdint>

namespace vespra {

class warnings_kept {
 public:
  warnings_kept() : old_(log::instance().level) {
    if (old_ < 2) log::instance().level = 2;
  }
  ~warnings_kept() { log::instance().level = old_; }
  warnings_kept(const warnings_kept&) = delete;
  warnings_kept& operator=(const warnings_kept&) = delete;

 private:
  std::int32_t old_;
};

}  // namespace vespra
