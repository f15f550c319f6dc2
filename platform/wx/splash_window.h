// The splash shown before the main window.
#pragma once

#include "platform/menu_window.h"

#include <wx/wx.h>

#include <functional>

namespace platform::wx {

// Shows the picture of `spec`, then its band frames over the top one after
// another, then holds; calls `on_done` and closes itself.
void show_splash(const window_spec& spec, std::function<void()> on_done);

}  // namespace platform::wx
