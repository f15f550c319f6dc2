// The runner's log lines while a test runs: the log's window target is this
// recorder, at the level given, until it goes out of scope. `lines` keep the
// window's CR LF endings; `text()` is everything with CR LF turned back into LF.
#pragma once

#include "runner/core/log.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class log_capture : public vespra::log_target {
 public:
  explicit log_capture(std::int32_t level = 3) : saved_level_(vespra::log::instance().level) {
    vespra::log::instance().level = level;
    saved_window_ = vespra::log::instance().window();
    vespra::log::instance().set_window(this);
  }
  ~log_capture() override {
    vespra::log::instance().set_window(saved_window_);
    vespra::log::instance().level = saved_level_;
  }
  log_capture(const log_capture&) = delete;
  log_capture& operator=(const log_capture&) = delete;

  void append_log(std::string_view text) override {
    lines.emplace_back(text);
    for (char c : text)
      if (c != '\r') text_ += c;
  }
  const std::string& text() const { return text_; }
  void clear() {
    lines.clear();
    text_.clear();
  }

  std::vector<std::string> lines;

 private:
  std::int32_t saved_level_;
  vespra::log_target* saved_window_;
  std::string text_;
};

}  // namespace test_support
