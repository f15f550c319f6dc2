/*
 * Keeps the process-wide table of script commands and answers lookups by name. The rows of
 * commands.inc are expanded twice, first into one class per keyword, then into the calls that file
 * an object of each, so the classes have to come before the constructor. A lookup returns a
 * pointer that the registry goes on owning; execute on it checks the argument count and then
 * forwards to the function named in the row.
 */
#include "runner/script/func.h"

#include "runner/core/log.h"
#include "runner/core/tumult_exception.h"
#include "runner/script/commands.h"

namespace vespra {

namespace {

#define VESPRA_COMMAND(keyword, minimum, spelling, execute_function)                                  \
  class func_##keyword final : public func {                                                        \
   public:                                                                                          \
    shared_string name() const override { return #keyword; }                                        \
    script_value execute(system& sys, interpreter* caller, const parameter_list& args) override {   \
      require_arguments(args, minimum, spelling);                                                   \
      return execute_function(sys, caller, args);                                                   \
    }                                                                                               \
  };
#include "runner/script/commands.inc"
#undef VESPRA_COMMAND

}  // namespace

void require_arguments(const parameter_list& args, std::size_t minimum, const char* name) {
  if (args.size() < minimum) {
    log_error("error : %s::execute - too few params\n", name);
    throw tumult_exception(error_bad_format);
  }
}

script_value execute_nothing(system&, interpreter*, const parameter_list&) { return {}; }

script_value func::execute_nothing(system& sys, interpreter* caller, const parameter_list& args) {
  return vespra::execute_nothing(sys, caller, args);
}

command_registry::command_registry() {
#define VESPRA_COMMAND(keyword, minimum, spelling, execute_function) add(std::make_unique<func_##keyword>());
#include "runner/script/commands.inc"
#undef VESPRA_COMMAND
}

command_registry& command_registry::instance() {
  static command_registry registry;
  return registry;
}

void command_registry::add(std::unique_ptr<func> command) {
  // The key is taken before the command is moved away. For a keyword already filed, try_emplace
  // leaves the new object in the parameter, which destroys it on return.
  shared_string key = command->name();
  commands_.try_emplace(std::move(key), std::move(command));
}

func* command_registry::find(std::string_view name) const {
  if (!name.empty() && name.front() == '#') name.remove_prefix(1);
  if (name.empty()) return nullptr;
  // Keys are stored as name() gives them, so only lower-case names can be found: "#Wait" is looked
  // up as "wait".
  auto it = commands_.find(to_lower(name));
  return it == commands_.end() ? nullptr : it->second.get();
}

}  // namespace vespra
