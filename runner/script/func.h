// Script commands: one object per keyword behind the abstract func, filed in
// one process-wide registry that the scanner and the call expression ask.
#pragma once

#include "runner/core/script_value.h"
#include "runner/core/shared_string.h"

#include <map>
#include <memory>
#include <vector>

namespace vespra {

class system;
class interpreter;

// The evaluated arguments of one call, in call order.
using parameter_list = std::vector<script_value>;

class func {
 public:
  virtual ~func() = default;
  // The keyword in lower case, the key the registry files it under.
  virtual shared_string name() const = 0;
  // Runs the command; result is what the call expression yields (empty for
  // every command but messagebox). Too few arguments: an "error : " line and
  // tumult_exception error_bad_format.
  virtual script_value execute(system& owner, interpreter& caller, const parameter_list& params) = 0;

  // The shared execute of the keywords that do nothing.
  static script_value execute_nothing(system& owner, interpreter& caller, const parameter_list& params);
};

class command_registry {
 public:
  // Built with every command on first use.
  static command_registry& instance();

  // A keyword filed already keeps its first object.
  void add(std::unique_ptr<func> command);
  // One leading '#' dropped, ASCII case ignored; null when no command bears it.
  func* find(std::string_view name) const;

 private:
  command_registry() = default;
  std::map<shared_string, std::unique_ptr<func>> commands_;
};

// Files every script command; the registry calls it once when it is built.
void add_all_commands(command_registry& registry);

}  // namespace vespra
