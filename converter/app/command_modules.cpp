// Builds the standard table from the modules listed in command_modules.inc.
#include "converter/app/command_table.h"

namespace qm {

#define QM_COMMAND_MODULE(name) void register_##name##_commands(command_table& table);
#include "converter/app/command_modules.inc"
#undef QM_COMMAND_MODULE

const command_table& standard_command_table() {
  static const command_table table = [] {
    command_table t;
#define QM_COMMAND_MODULE(name) register_##name##_commands(t);
#include "converter/app/command_modules.inc"
#undef QM_COMMAND_MODULE
    return t;
  }();
  return table;
}

}  // namespace qm
