// The real window system: start it, hand the real ui to the program, shut it
// down. The only door to the toolkit; callers never include its headers.
#pragma once

#include "platform/ui.h"

#include <functional>

namespace platform {

// Runs `body` with the real ui and returns its result; returns 1 (with a line
// on stderr) when the window system cannot start, e.g. without a display.
int run_with_window_system(int argc, char** argv, const std::function<int(ui&)>& body);

// The window system alone, for a program that drives its own windows: false
// (with a line on stderr) when it cannot start. Stop only after a true start.
bool start_window_system(int argc, char** argv);
void stop_window_system();

// wx command ids of the menu stay below this (wx keeps ids under 0x7FFF); the
// system's ids, up to 40253, are mapped onto ours and back.
inline constexpr int first_menu_id = 0x1000;

}  // namespace platform
