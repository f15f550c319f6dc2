/*
 * Maps the runner's error codes to fixed texts and gives a handler one string to log for whichever
 * standard exception it caught.
 */
#include "runner/core/tumult_exception.h"

#include <new>

namespace vespra {

const char* error_text(std::int32_t code) {
  switch (code) {
    case error_generic:
      return "generic error";
    case error_bad_format:
      return "bad format";
    case error_few_memory:
      return "few memory";
    case error_divided_by_zero:
      return "divided by zero";
    case error_stack_overflow:
      return "stack overflow";
    case error_io:
      return "i/o error";
    case error_gui:
      return "gui error";
    default:
      return "unknown error";
  }
}

const char* exception_text(const std::exception& e) {
  // Standard libraries word what() differently for a failed allocation, so the type is tested
  // first.
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "bad allocation";
  return e.what();
}

const char* tumult_exception::what() const noexcept { return error_text(code_); }

}  // namespace vespra
