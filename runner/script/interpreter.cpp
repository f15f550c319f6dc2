/*
 * Runs a script text one step at a time: interpret executes a single statement, or turns to
 * decode_message when a message index is set, and logs exceptions instead of passing them on.
 * Bytes go from stream_ through get_char into next_token, and the expression methods call each
 * other from the loosest binding to the tightest, evaluating as they parse. Each pushes back the
 * token it cannot use. There is one slot for a character and one for a token, so a second push
 * before a take loses the first. Commands run in mid-parse and may read on in the same stream.
 */
#include "runner/script/interpreter.h"

#include "runner/core/log.h"
#include "runner/core/number_scan.h"
#include "runner/core/system.h"
#include "runner/core/tumult_exception.h"
#include "runner/script/func.h"

#include <exception>

namespace vespra {

namespace {

bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
// Control characters count as blanks too, but 0 and the end mark -1 do not.
bool is_blank(int c) { return c >= 1 && c <= 32; }
// The sign is tested first because the cast would turn the end mark -1 into byte 255.
bool is_lead(int c) { return c >= 0 && is_lead_byte(static_cast<unsigned char>(c)); }

[[noreturn]] void fail(std::int32_t code) { throw tumult_exception(code); }

// A computed value has no source text and is no longer a variable, so it cannot stand left of an
// assignment or take ++ and --.
token literal_of(script_value value) { return {literal, {}, std::move(value)}; }

}  // namespace

const char* token_type_name(std::int32_t type) {
  // Indexed by the type's value, so the order must follow the enumeration and the bound below must
  // equal the number of names.
  static const char* const names[] = {
      "end_of_text", "unmatched",    "literal",       "variable",   "constant",    "rgb",     "command",
      "label",       "equal",        "not_equal",     "less",       "less_equal",  "greater", "greater_equal",
      "logical_and", "logical_or",   "logical_not",   "plus",       "minus",       "assign",  "increment",
      "decrement",   "paren_open",   "paren_close",   "brace_open", "brace_close", "comma",   "period",
      "semicolon",   "line_comment", "block_comment", "comment_end"};
  return type >= 0 && type < 32 ? names[type] : "?";
}

bool is_hex_digit(int c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Only notes the file and the wanted position; the text is opened at the first read, and load_text
// then walks to line and column.
interpreter::interpreter(system& owner, const shared_string& script_name, std::int32_t message_index, std::int32_t line,
                         std::int32_t column)
    : system_(&owner), script_name_(script_name), message_index_(message_index), line_(line), column_(column) {}

void interpreter::reset() {
  stream_.bytes.release();
  stream_.name = {};
  // The empty slots are marked by -1 for the character and by an end_of_text token for the token.
  stream_.seek(0, 0);
  loaded_ = false;
  message_index_ = -1;
  line_ = 1;
  column_ = 1;
  nesting_depth_ = 0;
  pushed_char_ = -1;
  pushed_token_ = {};
  in_quotes_ = false;
}

void interpreter::open(const shared_string& file, std::int32_t message, std::int32_t line, std::int32_t column) {
  // Has to come first, since reset overwrites the message index, line and column set below.
  reset();
  script_name_ = file;
  message_index_ = message;
  line_ = line;
  column_ = column;
}

int interpreter::get_char() {
  // Makes loading lazy: whoever reads first opens the text.
  if (!loaded_) load_text();
  int c;
  if (pushed_char_ != -1) {
    c = pushed_char_;
    pushed_char_ = -1;
  } else {
    c = stream_.get_byte();
  }
  // The end leaves the position alone, so reading at the end again and again does not move the
  // column.
  if (c == -1) return -1;
  ++column_;
  if (c == '\n') {
    column_ = 1;
    ++line_;
  }
  return c;
}

// Holds one character. Giving back -1 leaves the slot empty, and the end is then met again in the
// stream.
void interpreter::unget_char(int c) {
  pushed_char_ = c;
  if (c == -1) return;
  // Column 1 means a line feed is being returned. The length of its line is not kept, so the
  // column becomes 1; reading the line feed again sets line and column right.
  if (column_ <= 1) {
    --line_;
    column_ = 1;
  } else {
    --column_;
  }
}

bool interpreter::load_text() {
  if (loaded_) return true;
  // Set before the opening, so a text that fails to open or is too short is not tried again by the
  // next get_char.
  loaded_ = true;
  system_->open_script_text(stream_, script_name_, message_index_);
  stream_.name = script_name_;
  stream_.seek(0, 0);
  // line_ and column_ hold the wanted start until here; they are saved and then counted up from 1,
  // 1 as the bytes go by.
  const std::int32_t want_line = line_;
  const std::int32_t want_column = column_;
  line_ = 1;
  column_ = 1;
  in_quotes_ = false;
  int state = 0;
  bool after_lead = false;
  while (line_ < want_line || column_ < want_column) {
    const int c = stream_.get_byte();
    if (c == -1) return false;
    ++column_;
    if (c == '\n') {
      column_ = 1;
      ++line_;
    }
    // The quote state matters for message text alone; a script only needs the position.
    if (message_index_ < 0) continue;
    // The second byte of a two-byte character is passed over, so its value cannot be taken for a
    // quote or a backslash.
    if (after_lead) {
      after_lead = false;
      continue;
    }
    if (is_lead(c)) {
      after_lead = true;
      continue;
    }
    // State 0 is outside quotes, 1 inside, 3 after a backslash, 4 waits for the bracket of \# or
    // \c, 5 is inside that bracket and 2 in a string within it. For "a\c("x")b" the states run 1,
    // 3, 4, 5, 2, 5, 1, 0; the inner quotes therefore do not end the message, and in_quotes_ stays
    // true until the last one.
    switch (state) {
      case 0:
        if (c == '"') in_quotes_ = true, state = 1;
        break;
      case 1:
        if (c == '"')
          in_quotes_ = false, state = 0;
        else if (c == '\\')
          state = 3;
        break;
      case 3:
        state = (c == '#' || c == 'C' || c == 'c') ? 4 : 1;
        break;
      case 4:
        if (c == '(') state = 5;
        break;
      case 5:
        if (c == '"')
          state = 2;
        else if (c == ')')
          state = 1;
        break;
      case 2:
        if (c == '"') state = 5;
        break;
    }
  }
  return true;
}

// Reads characters, not tokens, so the comment's content is never tokenized. The stream already
// stands behind the two slashes, even when their token was pushed back and taken again.
void interpreter::skip_line() {
  for (;;) {
    const int c = get_char();
    if (c == -1 || c == '\n') return;
    // A lead byte takes the next byte with it, and that one is not tested for a line feed.
    if (is_lead(c) && get_char() == -1) return;
  }
}

// Comments do not nest: the first closing pair ends the skip, and so does the end of the text,
// without an error.
void interpreter::skip_block_comment() {
  for (;;) {
    int c = get_char();
    if (c == -1) return;
    if (is_lead(c)) {
      if (get_char() == -1) return;
      continue;
    }
    if (c == '*') {
      // The character after a star is never the start of a closing pair.
      c = get_char();
      if (c == -1 || c == '/') return;
    }
  }
}

void interpreter::skip_block() {
  // Starts at 1 because the caller has already taken the opening brace. Nested blocks raise the
  // count, and the brace that brings it to 0 is consumed.
  int depth = 1;
  while (depth > 0) {
    // Strings arrive as one literal token, so braces inside them do not count. Comments are
    // skipped by hand for the same reason.
    const token t = next_token();
    switch (t.type) {
      case end_of_text:
        return;
      case brace_open:
        ++depth;
        break;
      case brace_close:
        --depth;
        break;
      case line_comment:
        skip_line();
        break;
      case block_comment:
        skip_block_comment();
        break;
      default:
        break;
    }
  }
}

void interpreter::push_back_token(const token& t) {
  pushed_token_ = t;
  // Puts the reported column back at the token's start; next_token adds the same length when the
  // token is taken again. The stream itself does not move.
  column_ -= static_cast<std::int32_t>(t.text.length());
}

token interpreter::next_token() {
  if (pushed_token_.type != end_of_text) {
    token t = std::move(pushed_token_);
    pushed_token_ = {};
    column_ += static_cast<std::int32_t>(t.text.length());
    // A variable taken again reads its value now: a statement between may have changed it.
    if (t.type == variable) t.value = system_->get_variable(system_->name_to_id(t.text));
    return t;
  }
  int c = get_char();
  while (is_blank(c)) c = get_char();
  // A default token has the type end_of_text.
  if (c == -1) return {};
  shared_string text;
  text.append_char(static_cast<char>(c));
  // Takes the next character into the token when it is one of the given.
  auto next_is = [&](char want) {
    // A character that does not fit goes back, so several next_is calls in a row can test the same
    // one.
    const int n = get_char();
    if (n == want) {
      text.append_char(want);
      return true;
    }
    unget_char(n);
    return false;
  };
  // The letters and digits of a command or variable name.
  auto take_word = [&] {
    for (int n = get_char();; n = get_char()) {
      // Underscores end these names, unlike the bare words of read_word: "@a_b" gives the variable
      // "@a".
      if (!is_letter(n) && !is_digit(n)) {
        unget_char(n);
        return;
      }
      text.append_char(static_cast<char>(n));
    }
  };
  switch (c) {
    case '!':
      return {next_is('=') ? not_equal : logical_not, text};
    case '"':
      return read_string(std::move(text));
    case '#':
      take_word();
      return {command, text};
    case '&':
      // The result is ignored on purpose of the syntax: one or two ampersands mean the same, while
      // a single bar is no operator.
      next_is('&');
      return {logical_and, text};
    case '(':
      return {paren_open, text};
    case ')':
      return {paren_close, text};
    case '*':
      return {next_is('/') ? comment_end : unmatched, text};
    case '+':
      return {next_is('+') ? increment : plus, text};
    case ',':
      return {comma, text};
    case '-':
      return {next_is('-') ? decrement : minus, text};
    case '.':
      return {period, text};
    case '/':
      if (next_is('*')) return {block_comment, text};
      if (next_is('/')) return {line_comment, text};
      return {unmatched, text};
    case ';':
      return {semicolon, text};
    case '<':
      if (next_is('>')) return {not_equal, text};
      if (next_is('=')) return {less_equal, text};
      return {less, text};
    case '=':
      // The two signs may come in either order: "=>" reads as ">=" and "=<" as "<=".
      if (next_is('>')) return {greater_equal, text};
      if (next_is('<')) return {less_equal, text};
      if (next_is('=')) return {equal, text};
      return {assign, text};
    case '>':
      return {next_is('=') ? greater_equal : greater, text};
    case '@':
      take_word();
      // The token carries the value at the time of reading, while its text keeps the name for a
      // later assignment.
      return {variable, text, system_->get_variable(system_->name_to_id(text))};
    case '{':
      return {brace_open, text};
    case '}':
      return {brace_close, text};
    case '|': {
      if (next_is('|')) return {logical_or, text};
      if (next_is('_')) {
        // A label runs to the colon whatever lies between, blanks and line feeds included. The end
        // of the text closes it without a colon.
        for (int n = get_char(); n != -1; n = get_char()) {
          text.append_char(static_cast<char>(n));
          if (n == ':') break;
        }
        return {label, text};
      }
      return {unmatched, text};
    }
    default:
      break;
  }
  if (is_digit(c)) return read_number(c);
  if (is_letter(c)) return read_word(c);
  // Both bytes go into one unmatched token, so the second is not read as a token of its own.
  if (is_lead(c)) {
    const int n = get_char();
    if (n > 0)
      text.append_char(static_cast<char>(n));
    else
      unget_char(n);
  }
  return {unmatched, text};
}

// Builds two strings: text keeps the source as written, with which the column is counted, and
// value holds the decoded content. Written as "a\nb"L, text has 7 characters and value 3. A string
// without a closing quote ends with the text and keeps what was read.
token interpreter::read_string(shared_string text) {
  shared_string value;
  for (;;) {
    int c = get_char();
    if (c == -1) break;
    text.append_char(static_cast<char>(c));
    // Copied as a pair before the tests below, so a second byte equal to a backslash does not
    // start an escape.
    if (is_lead(c)) {
      value.append_char(static_cast<char>(c));
      c = get_char();
      if (c == -1) break;
      text.append_char(static_cast<char>(c));
      value.append_char(static_cast<char>(c));
      continue;
    }
    if (c == '"') break;
    if (c == '\\') {
      c = get_char();
      if (c == -1) break;
      text.append_char(static_cast<char>(c));
      // Other escaped characters stand for themselves, which is how a quote or a backslash gets
      // into a value.
      value.append_char(c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : static_cast<char>(c));
      continue;
    }
    value.append_char(static_cast<char>(c));
  }
  // A trailing l or L belongs to the literal and is dropped from the value; left in the stream it
  // would be read as a word.
  const int suffix = get_char();
  if (suffix == 'l' || suffix == 'L')
    text.append_char(static_cast<char>(suffix));
  else
    unget_char(suffix);
  return {literal, text, script_value::from_string(value)};
}

token interpreter::read_number(int first) {
  shared_string text;
  text.append_char(static_cast<char>(first));
  bool hex = false;
  // Only 0x changes the base: "012" is decimal 12. The sign is not part of a number but a prefix
  // for unary_expression.
  if (first == '0') {
    const int n = get_char();
    if (n == 'x' || n == 'X') {
      text.append_char(static_cast<char>(n));
      hex = true;
    } else {
      unget_char(n);
    }
  }
  for (int n = get_char();; n = get_char()) {
    if (!(hex ? is_hex_digit(n) : is_digit(n))) {
      unget_char(n);
      break;
    }
    text.append_char(static_cast<char>(n));
  }
  // The scan starts behind "0x". Digits it cannot convert give 0, not an error.
  const std::uint32_t skip = hex ? 2 : 0;
  const scanned_number n = scan_digits(text.data() + skip, text.data() + text.length(), hex ? 16 : 10);
  return {literal, text, script_value::from_integer(n.ok ? n.value : 0)};
}

token interpreter::read_word(int first) {
  shared_string text;
  text.append_char(static_cast<char>(first));
  for (int n = get_char();; n = get_char()) {
    if (!is_letter(n) && !is_digit(n) && n != '_') {
      unget_char(n);
      break;
    }
    text.append_char(static_cast<char>(n));
  }
  // The order decides when names clash: RGB comes before the constants and those before the
  // commands. All three ignore case.
  if (compare_nocase(text, "RGB") == 0) return {rgb, text};
  auto constant_it = system_->constants.find(to_upper(text));
  if (constant_it != system_->constants.end()) return {constant, text, constant_it->second};
  if (command_registry::instance().find(text)) return {command, text};
  return {unmatched, text};
}

// --- grammar ---

void interpreter::enter_nesting() {
  ++nesting_depth_;
  // The count is raised before the test, so reaching nesting_limit already throws. One pair of
  // brackets passes nine guarded methods, from let_expression down to paren_expression, so
  // brackets use up the depth quickly.
  if (nesting_depth_ >= nesting_limit) fail(error_stack_overflow);
  if (nesting_depth_ >= nesting_warning_depth)
    log_warning("warning : interpreter::expression - too deep nest(%d).\n", nesting_depth_);
}

void interpreter::interpret() {
  // Each step begins at zero, whatever a step broken off by an exception left behind.
  nesting_depth_ = 0;
  try {
    if (!loaded_) load_text();
    if (message_index_ < 0)
      statement();
    else
      decode_message();
  } catch (const std::exception& e) {
    // The error ends this step only. The read position stays where the failure happened, and a
    // further call goes on from there.
    log_error("exception : interpreter::interpret - %s\n", exception_text(e));
  }
}

token interpreter::statement() {
  nesting_guard guard(*this);
  token t = next_token();
  switch (t.type) {
    case end_of_text:
      // Running off the end acts like the return command: the request has the same arguments.
      system_->request_jump(jump_return, {}, -1, 1, 1, {});
      return t;
    case label:
    case semicolon:
      return t;
    case brace_close:
      // The closing brace of a block that was run arrives here as a statement of its own. It does
      // nothing unless a selection is being prepared, which it ends.
      if (system_->local_boolean(ids::sel_preparation)) system_->end_selection();
      return t;
    case line_comment:
      skip_line();
      return t;
    case block_comment:
      skip_block_comment();
      return t;
    default:
      // The expression methods read their first token themselves, so it has to go back.
      push_back_token(t);
      return let_expression();
  }
}

// Assignment groups from the right: in "@a = @b = 3" the inner call stores 3 in @b and returns it,
// then @a gets 3. Without an equals sign this is a plain expression.
token interpreter::let_expression() {
  nesting_guard guard(*this);
  token left = or_expression();
  token t = next_token();
  if (t.type != assign) {
    push_back_token(t);
    return left;
  }
  // The name is needed for the store, so a computed left side such as "@a + 1" throws before the
  // right side is read.
  if (left.type != variable) {
    log_error("error : interpreter::let expression - not variable(%s)\n", t.text.c_str());
    fail(error_bad_format);
  }
  token right = let_expression();
  system_->set_variable(system_->name_to_id(left.text), right.value);
  left.value = right.value;
  return left;
}

token interpreter::or_expression() {
  nesting_guard guard(*this);
  // The or level takes and chains as its operands, so "1 || 0 && 0" first makes 0 of the right
  // part and yields true.
  return logical_chain(&interpreter::and_expression, logical_or);
}

token interpreter::and_expression() {
  nesting_guard guard(*this);
  return logical_chain(&interpreter::equality_expression, logical_and);
}

// Both operands are always evaluated: there is no short-circuit.
token interpreter::logical_chain(token (interpreter::*operand)(), std::int32_t op) {
  // A lone operand is returned untouched, still a variable if it was one, which lets
  // let_expression assign to it.
  token left = (this->*operand)();
  for (;;) {
    token t = next_token();
    if (t.type != op) {
      push_back_token(t);
      return left;
    }
    // Evaluated before the left value is looked at, so commands and ++ in the right operand take
    // effect even when the left decides the result.
    const bool right = (this->*operand)().value.to_boolean();
    const bool l = left.value.to_boolean();
    left = literal_of(script_value::from_boolean(op == logical_or ? (l || right) : (l && right)));
  }
}

token interpreter::equality_expression() {
  nesting_guard guard(*this);
  token left = relational_expression();
  token t = next_token();
  // One comparison per call, with no loop: a second == is pushed back and not compared with the
  // result.
  if (t.type != equal && t.type != not_equal) {
    push_back_token(t);
    return left;
  }
  const token right = relational_expression();
  // compare yields an order, and 0 stands for equal values.
  const int order = left.value.compare(right.value);
  return literal_of(script_value::from_boolean(t.type == equal ? order == 0 : order != 0));
}

token interpreter::relational_expression() {
  nesting_guard guard(*this);
  token left = additive_expression();
  token t = next_token();
  // Binds tighter than == and looser than + and -: "1 + 2 < 4" compares 3 with 4. Here too a
  // single comparison is taken.
  if (t.type != less && t.type != less_equal && t.type != greater && t.type != greater_equal) {
    push_back_token(t);
    return left;
  }
  const token right = additive_expression();
  const int order = left.value.compare(right.value);
  bool result = false;
  switch (t.type) {
    case less:
      result = order < 0;
      break;
    case less_equal:
      result = order <= 0;
      break;
    case greater:
      result = order > 0;
      break;
    // Only greater_equal is left, since the test above let through just four types.
    default:
      result = order >= 0;
      break;
  }
  return literal_of(script_value::from_boolean(result));
}

token interpreter::additive_expression() {
  nesting_guard guard(*this);
  token left = unary_expression();
  // The loop groups from the left: 10 - 3 - 2 gives 7, then 5.
  for (;;) {
    token t = next_token();
    if (t.type != plus && t.type != minus) {
      push_back_token(t);
      return left;
    }
    const token right = unary_expression();
    // Worked on as a copy, because add_values and subtract_values change the object they are
    // called on.
    script_value sum = left.value;
    if (t.type == plus)
      sum.add_values(right.value);
    else
      sum.subtract_values(right.value);
    left = literal_of(std::move(sum));
  }
}

token interpreter::unary_expression() {
  nesting_guard guard(*this);
  // ++ and -- store into the variable the operand names.
  auto step_variable = [this](const token& operand, const token& op) {
    // Checked before anything is stored, so "5++" throws and changes nothing.
    if (operand.type != variable) {
      log_error("error : interpreter::unary expression - not variable(%s)\n", op.text.c_str());
      fail(error_bad_format);
    }
    script_value next = operand.value;
    if (op.type == increment)
      next.add_values(script_value::from_integer(1));
    else
      next.subtract_values(script_value::from_integer(1));
    system_->set_variable(system_->name_to_id(operand.text), next);
    return next;
  };
  token prefix = next_token();
  const bool has_prefix = prefix.type == logical_not || prefix.type == plus || prefix.type == minus ||
                          prefix.type == increment || prefix.type == decrement;
  // At most one prefix is taken; a second one reaches primary_expression and throws as a bad
  // token.
  if (!has_prefix) push_back_token(prefix);
  token result = primary_expression();
  if (has_prefix) {
    switch (prefix.type) {
      case logical_not:
        result = literal_of(script_value::from_boolean(!result.value.to_boolean()));
        break;
      case plus: {
        // The sign is applied as 0 + value or 0 - value, so the result follows the same rules as a
        // written sum.
        script_value v = script_value::from_integer(0);
        v.add_values(result.value);
        result = literal_of(std::move(v));
        break;
      }
      case minus: {
        script_value v = script_value::from_integer(0);
        v.subtract_values(result.value);
        result = literal_of(std::move(v));
        break;
      }
      default:
        // A prefix step yields the new value: with @a at 5, "++@a" stores 6 and yields 6.
        result = literal_of(step_variable(result, prefix));
        break;
    }
  }
  // The prefix has been applied by now and its result is a literal, so "-@a++" throws for want of
  // a variable.
  token postfix = next_token();
  if (postfix.type != increment && postfix.type != decrement) {
    push_back_token(postfix);
    return result;
  }
  step_variable(result, postfix);
  // A postfix step yields the value from before: with @a at 5, "@a++" stores 6 and yields 5.
  return literal_of(result.value);
}

token interpreter::primary_expression() {
  nesting_guard guard(*this);
  token t = next_token();
  switch (t.type) {
    case literal:
    case variable:
    case constant:
      // Returned as read, so a variable keeps its type and name for an assignment or a step.
      return t;
    case rgb:
      return rgb_expression();
    case command:
      // The command runs right here, before the rest of the expression has been read.
      return func_expression(t.text);
    case paren_open:
      // paren_expression expects to take the bracket itself.
      push_back_token(t);
      return paren_expression();
    default:
      log_error("error : interpreter::primary expression - bad token(%s)\n", t.text.c_str());
      fail(error_bad_format);
  }
}

token interpreter::paren_expression() {
  nesting_guard guard(*this);
  token t = next_token();
  if (t.type != paren_open) {
    log_error("error : interpreter::paren expression - bad token(%s)\n", t.text.c_str());
    fail(error_bad_format);
  }
  // The full expression is allowed in brackets, assignments included, and the inner token comes
  // back unchanged.
  token inner = let_expression();
  t = next_token();
  if (t.type == paren_close) return inner;
  if (t.type == semicolon) {
    // A missing closing bracket is forgiven before a semicolon. The semicolon goes back so that
    // the next statement finds it.
    push_back_token(t);
    log_report("report : interpreter::paren expression - no paren right\n");
    return inner;
  }
  log_error("error : interpreter::paren expression - bad token(%s)\n", t.text.c_str());
  fail(error_bad_format);
}

token interpreter::rgb_expression() {
  nesting_guard guard(*this);
  auto bad = [](const token& t) {
    log_error("error : interpreter::rgb expression - bad token(%s)\n", t.text.c_str());
    fail(error_bad_format);
  };
  token t = next_token();
  if (t.type != paren_open) bad(t);
  t = next_token();
  // RGB() without channels yields an empty value, not a colour.
  if (t.type == paren_close) return {};
  push_back_token(t);
  std::int32_t channels[3] = {};
  for (int i = 0; i < 3; ++i) {
    // Read at the or level, so an assignment inside a channel is a bad token.
    channels[i] = or_expression().value.to_integer();
    t = next_token();
    if (i < 2) {
      // Numbers have no decimal point here, so "RGB(255.0.0)" arrives as three numbers with
      // periods between them and is accepted.
      if (t.type == period)
        log_report("report : interpreter::rgb expression - period substitute comma\n");
      else if (t.type != comma)
        bad(t);
    } else if (t.type == semicolon) {
      push_back_token(t);
      log_report("report : interpreter::rgb expression - no paren right\n");
    } else if (t.type != paren_close) {
      bad(t);
    }
  }
  return literal_of(script_value::from_colour(packed_colour(channels[0], channels[1], channels[2])));
}

token interpreter::func_expression(const shared_string& name) {
  nesting_guard guard(*this);
  token t = next_token();
  // An equals sign between name and arguments is skipped, so "#name = (1)" calls the same as
  // "#name(1)".
  if (t.type == assign) t = next_token();
  parameter_list params;
  if (t.type == paren_open) {
    t = next_token();
    if (t.type != paren_close) {
      push_back_token(t);
      for (;;) {
        // Arguments are evaluated from left to right before the command is looked up. An empty
        // place, as after a last comma, throws in primary_expression.
        params.push_back(or_expression().value);
        t = next_token();
        if (t.type == paren_close) break;
        if (t.type == comma) continue;
        if (t.type == semicolon) {
          push_back_token(t);
          log_report("report : interpreter::func expression - no paren right\n");
          break;
        }
        log_error("error : interpreter::func expression - bad token(%s)\n", t.text.c_str());
        fail(error_bad_format);
      }
    }
  } else {
    // Without brackets the call has no arguments, and the token belongs to whatever follows.
    push_back_token(t);
  }
  // The trace text is built at this level only. Boolean arguments add nothing to it.
  if (log::instance().level == 3) {
    shared_string trace = name;
    if (!params.empty()) {
      trace.append(" : ");
      for (const script_value& v : params) {
        switch (v.kind()) {
          case kind_empty:
            trace.append("nul ");
            break;
          case kind_integer:
            trace.append(format_string("%d ", v.number()).view());
            break;
          case kind_boolean:
            break;
          case kind_colour:
            trace.append(v.to_string().view()).append(" ");
            break;
          case kind_string:
            trace.append("\"").append(v.text().view()).append("\" ");
            break;
        }
      }
    }
    trace.append("\n");
    // Passed through "%s" so that a percent sign in a script string is not taken as a format.
    log_report("%s", trace.c_str());
  }
  func* command_object = command_registry::instance().find(name);
  if (!command_object) {
    // An unknown name is no error: its arguments have been consumed, the call yields an empty
    // value and the step goes on.
    log_warning("warning : interpreter::func expression - unknown function(%s)\n", name.c_str());
    return {};
  }
  // The interpreter hands itself over so that a command can read on behind its arguments, as the
  // conditional block does. The result becomes a literal and cannot be assigned to.
  return literal_of(command_object->execute(*system_, *this, params));
}

// Searches from the current position forward, not from the start, and runs nothing on the way. On
// success the stream stands right behind the label; otherwise the text is used up.
bool interpreter::find_label(const shared_string& label_name) {
  // Scripts also name a label as it stands in the text, bar and colon
  // included; wrapped again it could never match.
  const std::string_view name = label_name.view();
  const bool written_whole = name.size() >= 3 && name.starts_with("|_") && name.ends_with(':');
  // "_top" becomes "|_top:", while "|_top:" is taken as it is. The underscore has to be part of
  // the name, because label tokens begin with "|_".
  const shared_string target = written_whole ? label_name : shared_string("|").concat(label_name).concat(":");
  for (;;) {
    const token t = next_token();
    switch (t.type) {
      case end_of_text:
        return false;
      case line_comment:
        skip_line();
        break;
      case block_comment:
        skip_block_comment();
        break;
      case label:
        // Case is ignored, and of several equal labels the first one ahead wins.
        if (compare_nocase(t.text, target) == 0) return true;
        break;
      default:
        break;
    }
  }
}

script_level_factory interpreter_factory() {
  // Creating a level does not open its text, so a missing script shows only at the first read.
  return [](system& owner, const shared_string& file, std::int32_t message, std::int32_t line, std::int32_t column) {
    return std::make_unique<interpreter>(owner, file, message, line, column);
  };
}

}  // namespace vespra
