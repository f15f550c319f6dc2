#include "converter/app/dispatch.h"

namespace qm {

// Placeholder until the command table lands: no id has a body yet.
command_result run_command(int, platform::ui&) { return command_result::not_found; }

}  // namespace qm
