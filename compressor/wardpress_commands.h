// Wardpress's two commands, compress (40001) and expand (40002), as the window
// and `wardpress run` both run them through the ui.
#pragma once

#include "common/command_result.h"
#include "platform/ui.h"

namespace wardpress {

inline constexpr int compress_command_id = 40001;
inline constexpr int expand_command_id = 40002;

using common::command_result;

command_result compress_command(platform::ui& ui);
command_result expand_command(platform::ui& ui);
command_result run_wardpress_command(int id, platform::ui& ui);

// The window: "MENU", 180 wide at the top right, the two commands on the menu bar.
platform::window_spec wardpress_window_spec();

}  // namespace wardpress
