// Message files, message frames and the two kinds of selection.
#include "runner/core/log.h"
#include "runner/core/system.h"
#include "runner/core/tumult_exception.h"
#include "runner/core/value_texts.h"
#include "runner/script/commands.h"
#include "runner/script/interpreter.h"

namespace vespra {

namespace {

// Ids of per-frame and per-entry values are made by adding an index to a base id, so this test
// must pass before any such sum is used to store.
bool in_group(std::int32_t n) { return n >= 0 && n < group_size; }

// First half of the read, change, store cycle the frame setters share. The frame number is passed
// on unchecked; store_frame_info does the range test.
message_info frame_info(const system& sys, std::int32_t frame) {
  message_info info;
  parse_message_info(sys.message_info_text(frame), info);
  return info;
}

// Rewrites all the frame's fields as one text. A frame outside the group is dropped silently, so
// its setters change nothing and raise no error.
void store_frame_info(system& sys, std::int32_t frame, const message_info& info) {
  if (in_group(frame))
    sys.set_text_value(ids::message_info + frame, format_message_info(info.x, info.y, info.length, info.colour));
}

// Logs the token as written and then throws, so callers can go on using their token after the
// check without an else branch.
[[noreturn]] void bad_token(const char* format, const token& t) {
  log_error(format, shared_string(t.text).data());
  throw tumult_exception(error_bad_format);
}

void expect_brace(interpreter& caller, const char* format) {
  const token next = caller.next_token();
  if (next.type != token_type::brace_open) bad_token(format, next);
}

}  // namespace

script_value execute_loadtextf(system& sys, interpreter&, const parameter_list& args) {
  sys.switch_message_file(args[0].to_string());
  return {};
}

// The argument count picks the form: one is a message number, two or three add a colour, four or
// more describe a selection item.
script_value execute_printtextf(system& sys, interpreter&, const parameter_list& args) {
  std::int32_t n = 0;
  if (args.size() == 1) {
    n = args[0].to_integer();
  } else if (args.size() <= 3) {
    // A second argument that is not a colour ends the call before anything is set, so no message
    // is started either.
    if (args[1].kind() != kind_colour) return {};
    n = args[0].to_integer();
    sys.set_message_subcolor(packed_colour::from_word(args[1].to_colour()));
  } else {
    // A text item of a selection: the k-th line of the frame, one font size high.
    const std::int32_t frame = args[0].to_integer();
    n = args[1].to_integer();
    const shared_string label = args[2].to_string();
    const shared_string file = args[3].to_string();
    const message_info info = frame_info(sys, frame);
    // Both factors are 64-bit so that the sums below cannot wrap before they are clamped to 32
    // bits.
    const std::int64_t m = sys.global_integer(ids::font_size);
    const std::int64_t k = sys.local_integer(ids::sel_count);
    selection_info entry;
    entry.marker = 1;
    // With x 100, y 50, length 10, font size 24 and k 2, the box is left 124, top 98, right 100 +
    // 24 + 240 + 12 = 376 and bottom 122.
    entry.left = clamp_to_int32(info.x + m);
    entry.top = clamp_to_int32(info.y + m * k);
    entry.right = clamp_to_int32(info.x + m + m * info.length + m / 2);
    entry.bottom = clamp_to_int32(info.y + m * k + m);
    entry.frame = frame;
    entry.colour = packed_colour::from_word(sys.sel_defcolor());
    entry.file = file;
    entry.label = label;
    // An item beyond the group gets no entry, but its text is still requested below. The count
    // itself is only read here, not advanced.
    if (in_group(static_cast<std::int32_t>(k))) sys.set_text_value(ids::sel_info + k, format_selection_info(entry));
  }
  // Starts the message at its first character; decode_message requests the matching jump_return at
  // the end of the text. A number of zero or less requests nothing.
  if (n > 0) sys.request_jump(jump_gosub, sys.cur_message_filename(), n, 1, 1, {});
  return {};
}

script_value execute_locatef(system& sys, interpreter&, const parameter_list& args) {
  const std::int32_t frame = args[0].to_integer();
  // The stored info is read first so that length and colour survive when only the position
  // changes.
  message_info info = frame_info(sys, frame);
  info.x = args[1].to_integer();
  info.y = args[2].to_integer();
  store_frame_info(sys, frame, info);
  return {};
}

script_value execute_setmessagelength(system& sys, interpreter&, const parameter_list& args) {
  const std::int32_t frame = args[0].to_integer();
  message_info info = frame_info(sys, frame);
  info.length = args[1].to_integer();
  store_frame_info(sys, frame, info);
  return {};
}

script_value execute_setdefaultcolor(system& sys, interpreter&, const parameter_list& args) {
  const std::int32_t frame = args[0].to_integer();
  message_info info = frame_info(sys, frame);
  info.colour = packed_colour::from_word(args[1].to_colour());
  store_frame_info(sys, frame, info);
  return {};
}

script_value execute_settextspeedf(system& sys, interpreter&, const parameter_list& args) {
  const std::int32_t frame = args[0].to_integer();
  if (in_group(frame)) sys.set_integer_value(ids::message_speed + frame, args[1].to_integer());
  return {};
}

script_value execute_settexttype(system& sys, interpreter&, const parameter_list& args) {
  sys.set_integer_value(ids::message_shape, args.empty() ? 0 : args[0].to_integer());
  return {};
}

// Fewer than three arguments remove the stored value altogether instead of writing a default one.
script_value execute_settextwaitpos(system& sys, interpreter&, const parameter_list& args) {
  if (args.size() >= 3)
    sys.set_text_value(ids::prompt_info,
                       format_prompt_info(args[0].to_boolean(), args[1].to_integer(), args[2].to_integer()));
  else
    sys.erase_value(ids::prompt_info);
  return {};
}

script_value execute_textbuffer(system& sys, interpreter&, const parameter_list& args) {
  sys.set_integer_value(ids::message_clear, args[0].to_integer());
  sys.clear_message();
  return {};
}

script_value execute_selectcolor(system& sys, interpreter&, const parameter_list& args) {
  sys.set_sel_defcolor(packed_colour::from_word(args[0].to_colour()));
  return {};
}

// Takes only the opening brace and leaves the block's contents in the text. The selection begins
// after the brace check, so a bad token starts none.
script_value execute_selectex(system& sys, interpreter& caller, const parameter_list&) {
  expect_brace(caller, "error : func selectex::execute - bad token(%s)\n");
  sys.begin_selection();
  return {};
}

// Reads its whole block in this one call: entries of ten comma-separated expressions, with no
// separator asked for between entries, up to the closing brace.
script_value execute_mouseclickeventex(system& sys, interpreter& caller, const parameter_list&) {
  static constexpr const char* bad = "error : func mouseclickeventex::execute - bad token(%s)\n";
  expect_brace(caller, bad);
  std::int32_t count = 0;
  try {
    for (;;) {
      const token first = caller.next_token();
      if (first.type == token_type::brace_close) break;
      // Tested after the closing brace, so a block of exactly group_size entries passes and only
      // one more is an error.
      if (count >= group_size) {
        log_error("error : func mouseclickeventex::execute - params overflow(%s)\n", shared_string(first.text).data());
        throw tumult_exception(error_bad_format);
      }
      // The token was read just to look for the closing brace; it is the start of the first
      // expression, so let_expression must see it again.
      caller.push_back_token(first);
      script_value element[10];
      for (int e = 0; e < 10; ++e) {
        element[e] = caller.let_expression().value;
        // Ten values have nine commas: leaving here keeps the next entry's first token, or the
        // closing brace, unread.
        if (e == 9) break;
        const token separator = caller.next_token();
        if (separator.type != token_type::comma) bad_token(bad, separator);
      }
      // Conversion starts only once all ten values are read, so an entry that breaks off halfway
      // stores nothing.
      selection_info entry;
      entry.marker = 1;
      entry.left = element[0].to_integer();
      entry.top = element[1].to_integer();
      entry.right = element[2].to_integer();
      entry.bottom = element[3].to_integer();
      entry.label = element[4].to_string();
      entry.file = element[5].to_string();
      entry.frame = element[6].to_integer();
      entry.param1 = element[7].to_integer();
      entry.param2 = element[8].to_integer();
      entry.colour = packed_colour::from_word(element[9].to_colour());
      sys.set_text_value(ids::sel_info + count, format_selection_info(entry));
      ++count;
    }
  } catch (...) {
    // The selection's own clearing stops at "sel_count", which these entries
    // have not reached yet.
    sys.clear_selection();
    // An error in the third entry comes here with count 2 and erases slots 0 and 1.
    for (std::int32_t i = 0; i < count; ++i) sys.erase_value(ids::sel_info + i);
    throw;
  }
  // The count and the mode are set only after the whole block has been read. An empty block leaves
  // both as they were.
  if (count > 0) {
    sys.set_integer_value(ids::sel_count, count);
    sys.set_skip_mode(skip_none);
    sys.set_mode(mode_click_selection);
  }
  return {};
}

}  // namespace vespra
