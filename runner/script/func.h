// Script commands: one object per keyword, found by name in one registry.
// A command reads its arguments by position, changes the game only through
// the system object, and ends the step with a tumult_exception on bad input.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "runner/core/script_value.h"
#include "runner/core/shared_string.h"

namespace vespra {

class system;
class interpreter;

// The evaluated arguments, in call order.
using parameter_list = std::vector<script_value>;

class func {
 public:
  func() = default;
  virtual ~func() = default;
  func(const func&) = delete;
  func& operator=(const func&) = delete;

  // The keyword in lower case.
  virtual shared_string name() const = 0;
  // The caller is the interpreter running the call; commands with a block
  // read their further tokens from it. Only messagebox returns a value.
  virtual script_value execute(system& sys, interpreter* caller, const parameter_list& args) = 0;

  // The shared execute of the keywords that are valid and do nothing.
  static script_value execute_nothing(system& sys, interpreter* caller, const parameter_list& args);
};

class command_registry {
 public:
  // Built on the first lookup with every command; lives until exit.
  static command_registry& instance();

  // A keyword filed already keeps its first object.
  void add(std::unique_ptr<func> command);
  // One leading "#" is dropped and the rest looked up in lower case; null
  // when no command bears the name.
  func* find(std::string_view name) const;

  std::size_t size() const { return commands_.size(); }

 private:
  command_registry();

  std::map<shared_string, std::unique_ptr<func>> commands_;
};

}  // namespace vespra
