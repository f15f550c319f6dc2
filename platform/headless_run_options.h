// The options of a command run without a window, as both programs take them:
// --input PATH, --output DIR, --answer yes|no|ok|cancel (repeatable) and
// --always yes|no, each filling the queues of a headless ui.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/headless_ui.h"

namespace platform {

// Takes an option of the program's own before the shared ones; true when it
// was one (and has been taken).
using own_run_option = std::function<bool(std::string_view option, std::string_view value)>;

// Reads option/value pairs into `ui`. Returns why the command line is wrong,
// or an empty text when it is right.
std::string parse_headless_run_options(std::span<const std::string_view> args, headless_ui& ui,
                                       const own_run_option& own = {});

// "yes", "no", "ok", "cancel" as id_yes, id_no, id_ok, id_cancel; 0 for anything else.
int parse_answer(std::string_view s);

}  // namespace platform
