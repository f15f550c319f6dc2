// One level of the call stack: a script file run one statement per step, or
// one message of a message file decoded one character or escape per step.
// The text is loaded on the first read and replayed to the stored position,
// so that a level re-opened by a jump or restored from a save finds its place.
#pragma once

#include "runner/core/file_data.h"
#include "runner/core/shared_string.h"
#include "runner/core/system_seams.h"
#include "runner/script/token.h"

#include <cstdint>

namespace vespra {

class system;

// Grammar nesting: a warning from this depth on, the step ends at the limit.
inline constexpr std::int32_t nesting_warning_depth = 128;
inline constexpr std::int32_t nesting_limit = 256;

class interpreter : public script_level {
 public:
  interpreter(system& owner, const shared_string& script_name, std::int32_t message_index, std::int32_t line,
              std::int32_t column);

  system& owner() const { return *system_; }

  // --- scanner ---
  // Empty text, script mode, line 1, column 1, nothing pushed back, not loaded.
  void reset();
  void open(const shared_string& file, std::int32_t message, std::int32_t line, std::int32_t column) override;
  // 0..255, or -1 at the end; loads the text first.
  int get_char();
  void unget_char(int c);
  // Loads the text (once) and reads it again up to the stored position;
  // false when the text ends before it.
  bool load_text();
  void skip_line();
  void skip_block_comment();
  // After a "{": up to and including its "}".
  void skip_block();
  token next_token();
  void push_back_token(const token& t);

  // --- grammar ---
  void interpret() override;
  token statement();
  token let_expression();
  token or_expression();
  token and_expression();
  token equality_expression();
  token relational_expression();
  token additive_expression();
  token unary_expression();
  token primary_expression();
  token func_expression(const shared_string& name);
  token rgb_expression();
  token paren_expression();
  bool find_label(const shared_string& label) override;
  void enter_nesting();
  void leave_nesting() { --nesting_depth_; }

  // --- message mode ---
  void decode_message();

  // --- position ---
  shared_string file() const override { return script_name_; }
  std::int32_t message() const override { return message_index_; }
  std::int32_t line() const override { return line_; }
  std::int32_t column() const override { return column_; }
  const shared_string& script_name() const { return script_name_; }
  std::int32_t message_index() const { return message_index_; }
  bool in_quotes() const { return in_quotes_; }
  bool loaded() const { return loaded_; }
  std::int32_t nesting_depth() const { return nesting_depth_; }
  bool has_pushed_token() const { return pushed_token_.type != end_of_text; }

 private:
  system* system_;
  file_data stream_;
  shared_string script_name_;
  std::int32_t message_index_;
  std::int32_t line_;
  std::int32_t column_;
  std::int32_t nesting_depth_ = 0;
  int pushed_char_ = -1;
  token pushed_token_;
  bool in_quotes_ = false;
  // Set by the first load attempt: a text that cannot be read stays empty
  // instead of being asked for again on every character.
  bool loaded_ = false;

  token read_string(shared_string text);
  token read_number(int first);
  token read_word(int first);
  // Operands joined by the operator into one boolean, left to right.
  token logical_chain(token (interpreter::*operand)(), std::int32_t op);
};

// Every grammar routine holds one for its duration, also when it throws.
class nesting_guard {
 public:
  explicit nesting_guard(interpreter& i) : i_(i) { i_.enter_nesting(); }
  ~nesting_guard() { i_.leave_nesting(); }
  nesting_guard(const nesting_guard&) = delete;
  nesting_guard& operator=(const nesting_guard&) = delete;

 private:
  interpreter& i_;
};

bool is_hex_digit(int c);

// The system's factory of script levels: real interpreters.
script_level_factory interpreter_factory();

}  // namespace vespra
