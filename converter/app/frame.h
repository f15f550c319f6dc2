// The converter's frame commands: About box, the plain dialog, quit.
#pragma once

#include "platform/ui.h"

namespace qm {

bool about_command(platform::ui& ui);         // 40002; false when the box could not be shown
void plain_dialog_command(platform::ui& ui);  // 40130
void quit_command(platform::ui& ui);          // 40003

// The main window: caption, place, the menu "QM_MENU", the splash and icon.
platform::window_spec main_window_spec();

}  // namespace qm
