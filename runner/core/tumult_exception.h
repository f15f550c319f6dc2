// The runner's one exception type.
#pragma once

#include <cstdint>
#include <exception>

namespace vespra {

enum error_code : std::int32_t {
  error_generic = 1,
  error_bad_format = 2,
  error_few_memory = 3,
  error_divided_by_zero = 4,
  error_stack_overflow = 5,
  error_io = 6,
  error_gui = 7,
};

class tumult_exception : public std::exception {
 public:
  explicit tumult_exception(std::int32_t code) : code_(code) {}
  std::int32_t code() const { return code_; }
  // The text of the code, whatever else the base may hold.
  const char* what() const noexcept override;

 private:
  std::int32_t code_;
};

// The text a handler logs for a caught exception: the runner's code texts,
// and "bad allocation" for a failed allocation.
const char* exception_text(const std::exception& e);

// The text of an error code ("unknown error" for codes outside 1..7).
const char* error_text(std::int32_t code);

}  // namespace vespra
