// The func_<keyword> classes, generated from the rows of commands.inc.
#include "runner/script/commands.h"

#include "runner/core/log.h"
#include "runner/core/tumult_exception.h"

namespace vespra {

namespace {

// Each row becomes a class whose execute checks the argument count before it forwards, so an
// execute function may index args up to its row's minimum without a test of its own. The macro is
// undefined after the include because the same rows are expanded again below with another meaning.
#define VESPRA_COMMAND(keyword, minimum, spelling, execute_function)                                  \
  class func_##keyword final : public func {                                                          \
   public:                                                                                            \
    shared_string name() const override { return #keyword; }                                          \
    script_value execute(system& owner, interpreter& caller, const parameter_list& params) override { \
      require_arguments(params, minimum, spelling);                                                   \
      return execute_function(owner, caller, params);                                                 \
    }                                                                                                 \
  };
#include "runner/script/commands.inc"
#undef VESPRA_COMMAND

}  // namespace

// Only the lower bound is enforced: with a minimum of 2, one argument throws, while two or five
// pass.
void require_arguments(const parameter_list& params, std::size_t minimum, const char* name) {
  if (params.size() < minimum) {
    log_error("error : %s::execute - too few params\n", name);
    throw tumult_exception(error_bad_format);
  }
}

void add_all_commands(command_registry& registry) {
// Relies on the class each row produced above, so a new row brings its class and its registration
// together.
#define VESPRA_COMMAND(keyword, minimum, spelling, execute_function) registry.add(std::make_unique<func_##keyword>());
#include "runner/script/commands.inc"
#undef VESPRA_COMMAND
}

}  // namespace vespra
