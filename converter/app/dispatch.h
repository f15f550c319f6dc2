// Every user action of the converter is a command id run through here, in the
// window and under `quillmarch-tern run` alike.
#pragma once

#include "common/command_result.h"
#include "platform/ui.h"

namespace qm {

using common::command_result;

command_result run_command(int id, platform::ui& ui);

}  // namespace qm
