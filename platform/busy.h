// The busy indicator: a command's long work runs while the user sees it.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

class busy_ui {
 public:
  virtual ~busy_ui() = default;

  // Runs `work` to its end while the user sees a busy indicator with `text`;
  // the window stays responsive. Headless: runs it directly.
  virtual void run_busy(std::string_view text, const std::function<void()>& work) { work(); }
};

}  // namespace platform
