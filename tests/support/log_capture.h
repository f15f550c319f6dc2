// Collects the runner's log lines for a test's lifetime (every level on),
// with the window's CR LF turned back into LF.
#pragma once

#include <string>
#include <string_view>

#include "runner/core/log.h"

namespace test_support {

class log_capture : public vespra::log_target {
 public:
  log_capture() {
    vespra::log::instance().level = 3;
    vespra::log::instance().set_window(this);
  }
  ~log_capture() override {
    vespra::log::instance().set_window(nullptr);
    vespra::log::instance().level = 0;
  }
  log_capture(const log_capture&) = delete;
  log_capture& operator=(const log_capture&) = delete;

  void append_log(std::string_view text) override {
    for (char c : text)
      if (c != '\r') lines_ += c;
  }
  const std::string& text() const { return lines_; }
  void clear() { lines_.clear(); }

 private:
  std::string lines_;
};

}  // namespace test_support
