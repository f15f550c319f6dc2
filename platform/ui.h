// The user interface as the programs ask for it, one concern a file: boxes and
// picks, the busy indicator, the main window. Two implementations: the real
// one (platform/wx) and the headless one (headless_ui.h).
#pragma once

#include "platform/boxes.h"
#include "platform/busy.h"
#include "platform/menu_window.h"

namespace platform {

class ui : public box_ui, public busy_ui, public menu_window_ui {};

// The ui the program runs with. Set once by main; tests set a headless one.
ui& current_ui();
// The ui set, or null.
ui* current_ui_if_set();
void set_current_ui(ui* u);

}  // namespace platform
