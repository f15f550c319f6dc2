/*
 * Keeps the script commands in one process-wide table, filled on first use and searched by name.
 */
#include "runner/core/shared_string.h"
#include "runner/script/func.h"

namespace vespra {

script_value func::execute_nothing(system&, interpreter&, const parameter_list&) { return {}; }

command_registry& command_registry::instance() {
  static command_registry* registry = [] {
    // Never destroyed: commands may be looked up from other static destructors.
    auto* r = new command_registry;
    add_all_commands(*r);
    return r;
  }();
  return *registry;
}

void command_registry::add(std::unique_ptr<func> command) {
  shared_string key = command->name();
  // The first command under a name stays; a later duplicate is dropped.
  commands_.try_emplace(std::move(key), std::move(command));
}

func* command_registry::find(std::string_view name) const {
  if (!name.empty() && name.front() == '#') name.remove_prefix(1);
  if (name.empty()) return nullptr;
  // Only the searched name is lowered here, so commands must register lower-case names to be
  // found.
  auto it = commands_.find(to_lower(name));
  return it == commands_.end() ? nullptr : it->second.get();
}

}  // namespace vespra
