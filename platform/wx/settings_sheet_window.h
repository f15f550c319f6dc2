// The real settings sheet: a modal property sheet of the window system over
// the pages of platform/settings_sheet.h. Callers need no toolkit header.
#pragma once

#include "platform/settings_sheet.h"

#include <functional>
#include <string>
#include <vector>

namespace platform::wx {

class settings_sheet_window final : public sheet_window {
 public:
  // Told, after each paint, where the preview panel is on the screen (pixels).
  std::function<void(int x, int y, int width, int height)> preview_painted;

  // Centred over the program's top window; on the GUI thread.
  bool show(const std::string& caption, std::vector<sheet_page>& pages, sheet_events& events) override;
};

}  // namespace platform::wx
