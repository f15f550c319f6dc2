#include "runner/script/func.h"

namespace vespra {

void add_all_commands(command_registry&) {}

}  // namespace vespra
