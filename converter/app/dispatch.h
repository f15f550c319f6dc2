// Every user action of the converter is a command id run through here, in the
// window and under `quillmarch-tern run` alike.
#pragma once

#include "platform/ui.h"

namespace qm {

enum class command_result {
  not_found,  // the id has no body: nothing was shown or picked
  success,    // the command reported success (its completion box)
  ended,      // the command ran and ended otherwise (cancel, failure, quiet end)
};

command_result run_command(int id, platform::ui& ui);

}  // namespace qm
