// The executes of the commands, one free function each, filed into the
// registry by the rows of commands.inc.
#pragma once

#include "runner/script/func.h"

namespace vespra {

using command_execute = script_value (*)(system& sys, interpreter* caller, const parameter_list& args);

// Too few arguments: the too-few line with the command's name, then code 2.
void require_arguments(const parameter_list& args, std::size_t minimum, const char* name);

#define VESPRA_COMMAND(keyword, minimum, name, execute) \
  script_value execute(system& sys, interpreter* caller, const parameter_list& args);
#include "runner/script/commands.inc"
#undef VESPRA_COMMAND

}  // namespace vespra
