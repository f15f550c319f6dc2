// What the scanner returns and what every grammar routine returns as its
// result: the kind of the token, its characters as written and its value.
#pragma once

#include "runner/core/script_value.h"
#include "runner/core/shared_string.h"

#include <cstdint>

namespace vespra {

enum token_type : std::int32_t {
  end_of_text = 0,
  unmatched = 1,
  literal = 2,
  variable = 3,
  constant = 4,
  rgb = 5,
  command = 6,
  label = 7,
  equal = 8,
  not_equal = 9,
  less = 10,
  less_equal = 11,
  greater = 12,
  greater_equal = 13,
  logical_and = 14,
  logical_or = 15,
  logical_not = 16,
  plus = 17,
  minus = 18,
  assign = 19,
  increment = 20,
  decrement = 21,
  paren_open = 22,
  paren_close = 23,
  brace_open = 24,
  brace_close = 25,
  comma = 26,
  period = 27,
  semicolon = 28,
  line_comment = 29,
  block_comment = 30,
  comment_end = 31,
};

// The name of a type ("variable", "paren_open"...), for dumps and test output.
const char* token_type_name(std::int32_t type);

struct token {
  std::int32_t type = end_of_text;
  shared_string text;  // as written: a string literal keeps its quotes and escapes
  script_value value;  // literals, variables and constants; empty otherwise

  token() = default;
  token(std::int32_t t, shared_string s, script_value v = {}) : type(t), text(std::move(s)), value(std::move(v)) {}
};

}  // namespace vespra
