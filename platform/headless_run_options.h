// The options of a command run without a window, as both programs take them:
// --input PATH, --output DIR, --answer yes|no|ok|cancel (repeatable) and
// --always yes|no, each filling the queues of a headless ui.
#pragma once

#include "platform/headless_ui.h"

#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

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

// Ends a run: says on `err` which picks the command line did not give, which
// answer did not fit its box and which answers no box took. Returns 2 after an
// answer that did not fit, else `status`.
int finish_headless_run(const headless_ui& ui, int status, std::ostream& err, std::string_view program);

}  // namespace platform
