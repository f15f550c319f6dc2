// One step of a message: one character, one variable's text or one escape.
#include "runner/core/log.h"
#include "runner/core/system.h"
#include "runner/core/tumult_exception.h"
#include "runner/graphics/message_imager.h"
#include "runner/script/interpreter.h"

namespace vespra {

namespace {

[[noreturn]] void bad_token(const token& t) {
  log_error("error : interpreter::decode message - bad token(%s)\n", t.text.c_str());
  throw tumult_exception(error_bad_format);
}

}  // namespace

// Text gathers in pending and is handed over once at the end; steps that only change state return
// early. in_quotes_ carries over between steps, and typed marks text from characters or variables
// as opposed to escapes.
void interpreter::decode_message() {
  shared_string pending;
  bool typed = false;
  auto finish = [this] { system_->request_jump(jump_return, {}, -1, 1, 1, {}); };
  auto variable_text = [&] {
    const token t = next_token();
    if (t.type != variable) bad_token(t);
    pending = t.value.to_string();
    typed = true;
  };
  // Outside quotes only a quote, a comma, a variable or the end matters; any other character is
  // consumed without effect.
  if (!in_quotes_) {
    int c = get_char();
    while (c >= 1 && c <= 32) c = get_char();
    switch (c) {
      case -1:
        finish();
        return;
      case '"':
        in_quotes_ = true;
        return;
      case ',':
        system_->next_message_frame();
        return;
      case '@':
        // The scanner needs the "@" to recognise the variable, so it goes back first.
        unget_char(c);
        variable_text();
        break;
      default:
        return;
    }
  } else {
    const int c = get_char();
    switch (c) {
      case -1:
        finish();
        return;
      case '"':
        in_quotes_ = false;
        return;
      case '\\': {
        const int e = get_char();
        switch (e) {
          case '#': {
            // Put back so that next_token reads the command with its "#"; the call then runs
            // inside this step.
            unget_char(e);
            const token t = next_token();
            if (t.type != command) bad_token(t);
            func_expression(t.text);
            break;
          }
          case 'C':
          case 'c': {
            const token colour = rgb_expression();
            // A result of any other kind than a colour selects the reset escape.
            pending = colour.value.kind() == kind_colour
                          ? format_colour_escape(packed_colour::from_word(colour.value.number()))
                          : format_colour_reset_escape();
            break;
          }
          case 'M':
          case 'm':
            system_->wait_message();
            break;
          case 'N':
          case 'n':
            pending = "\n";
            break;
          case '\\':
            // Both backslashes are already consumed here, so the variable must follow directly.
            variable_text();
            break;
          default:
            break;
        }
        break;
      }
      default:
        pending.append_char(static_cast<char>(c));
        typed = true;
        // Both bytes go out in one step: in encodings such as Shift-JIS a trail byte can equal a
        // backslash and would be read as an escape next time. A lead byte at the end of the text
        // is added alone.
        if (is_lead_byte(static_cast<unsigned char>(c))) {
          const int trail = get_char();
          if (trail != -1) pending.append_char(static_cast<char>(trail));
        }
        break;
    }
  }
  if (!pending.empty()) system_->add_message_text(pending, typed);
  // A call without parentheses or a colour ending at ';' left a token: drop it.
  if (has_pushed_token()) next_token();
}

}  // namespace vespra
