// The game state while the game runs: modes, skips, message frames, the
// selection, audio values, the call stack and the tick.
#include "runner/core/file_serializer.h"
#include "runner/core/log.h"
#include "runner/core/system.h"
#include "runner/core/value_texts.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace vespra {
namespace {

// Waits, budgets and counts are worked out in 64 bits and stored saturated.
std::int32_t saturate(std::int64_t n) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

constexpr std::int32_t prompt_blink_ms = 500;
constexpr std::int32_t effect_step_ms = 50;
constexpr std::int32_t selection_waiting = -9999;
constexpr std::int32_t click_selection_waiting = -1;

// The typing delay per character of a frame, scaled by the text speed;
// 0 or less shows the text at once.
std::int64_t typing_delay(std::int32_t message_speed, std::int32_t text_speed) {
  if (message_speed <= 0) return 0;
  const std::int64_t d = message_speed;
  switch (text_speed) {
    case 1:
      return d * 8;
    case 2:
      return d * 4;
    case 3:
      return d * 2;
    case 4:
      return d;
    case 5:
      return d / 2;
    case 6:
      return 0;
    default:
      return d * 2;
  }
}

// A frame's text as one back-log piece: escapes (a backslash up to the next
// ")") left out, line feeds as " / ", double-byte characters kept whole.
void append_backlog_text(std::string& line, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (is_lead_byte(c)) {
      line.append(text.substr(i, 2));
      i += 2;
    } else if (c == '\\') {
      const std::size_t close = text.find(')', i + 1);
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else if (c == '\n') {
      line += " / ";
      ++i;
    } else {
      line.push_back(static_cast<char>(c));
      ++i;
    }
  }
}

}  // namespace

bool system::players_held() const { return skipping() && global_integer(ids::skip_speed) == 3; }

// Modes and skips.

void system::set_mode(std::int32_t mode) {
  const std::int32_t old = this->mode();
  if (old == mode_selection || old == mode_click_selection) {
    if (!leave_selection()) return;
  }
  set_integer_value(ids::system_mode, mode);
  leave_mode(old);
  enter_mode(mode);
}

// The chosen entry of a waiting selection is taken before the new mode is
// stored; an entry that does not read keeps the selection waiting, since a
// jump to nowhere would end the level and stall the game.
bool system::leave_selection() {
  const std::int32_t chosen = local_integer(ids::sel_current);
  selection_info entry;
  if (!parse_selection_info(sel_info_text(chosen), entry)) {
    log_warning("warning : system::set mode - bad selection info(%d)\n", chosen);
    return false;
  }
  clear_selection();
  perform_goto(entry.file, -1, 1, 1, entry.label);
  return true;
}

void system::leave_mode(std::int32_t old) {
  switch (old) {
    case mode_effect:
      set_text_value(ids::image_info, image_info_text(1));
      screen_dirty = true;
      set_integer_value(ids::wait_time, 0);
      break;
    case mode_prompt:
      set_integer_value(ids::wait_time, 0);
      if (local_boolean(ids::prompt_visible)) {
        set_boolean_value(ids::prompt_visible, false);
        screen_dirty = true;
      }
      break;
    case mode_selection:
    case mode_click_selection:
      set_integer_value(ids::wait_time, 0);
      break;
    default:
      break;
  }
}

void system::enter_mode(std::int32_t mode) {
  switch (mode) {
    case mode_prompt:
      set_boolean_value(ids::prompt_visible, true);
      screen_dirty = true;
      text_dirty = true;
      break;
    case mode_typing:
      text_dirty = true;
      break;
    case mode_selection:
      set_integer_value(ids::sel_current, selection_waiting);
      break;
    case mode_click_selection:
      set_integer_value(ids::sel_current, click_selection_waiting);
      break;
    default:
      break;
  }
}

bool system::can_skip(std::int32_t skip) const {
  const std::int32_t m = mode();
  const bool selecting = m == mode_selection || m == mode_click_selection;
  switch (skip) {
    case skip_none:
      return true;
    case skip_typing:
      return m == mode_typing;
    case skip_read:
      return !selecting && is_current_message_read();
    case skip_all:
      return !selecting;
    default:
      return false;
  }
}

void system::set_skip_mode(std::int32_t skip) {
  const std::int32_t old = skip_mode;
  skip_mode = skip;  // stored even when refused
  if (skip == old || !can_skip(skip)) return;
  if (old != skip_none && global_integer(ids::skip_speed) == 3) {
    set_cd_audio_info(cd_audio_info_text());
    set_wave_audio_info(wave_audio_info_text());
  }
  if (skip == skip_none) {
    screen_dirty = true;
    text_dirty = true;
    return;
  }
  switch (mode()) {
    case mode_typing:
      if (shared_string rest = reserved_message_text(); !rest.empty()) {
        erase_value(ids::reserved_message_text);
        add_message_text(rest, false);
      }
      set_mode(mode_run);
      break;
    case mode_prompt:
    case mode_click_wait:
      set_mode(mode_run);
      break;
    case mode_wait:
    case mode_effect: {
      const std::int32_t speed = global_integer(ids::skip_speed);
      if (speed == 2 || speed == 3) set_mode(mode_run);
      break;
    }
    default:
      break;
  }
}

// Messages.

bool system::switch_message_file(const shared_string& file) {
  const shared_string key = normalize_pack_key(file);
  set_text_value(ids::cur_message_filename, key);
  if (key != message_texts.file_name()) {
    file_data data;
    if (!file_serializer::instance().load_file_data(data, key, area_game)) return false;
    if (!message_texts.parse(data)) return false;
    message_texts.set_file_name(key);
    current_flag_index = read_flags.index_for(key);
    read_flags.reserve(current_flag_index, message_texts.number_count());
  }
  return true;
}

void system::open_script_text(file_data& stream, const shared_string& file, std::int32_t message) {
  if (message < 0) {
    file_serializer::instance().load_file_data(stream, file, area_game);
    return;
  }
  if (switch_message_file(file)) stream.bytes.append(message_texts.text(message).view());
}

void system::next_message_frame() {
  const std::int32_t n = std::max(0, local_integer(ids::message_frame_count));
  set_integer_value(ids::message_frame_count, saturate(std::int64_t{n} + 1));
  if (local_boolean(ids::sel_preparation) && n < group_size) {
    shared_string text = message_text(n);
    if (!text.empty()) set_text_value(ids::message_text + n, text.append_char('\n'));
  }
}

void system::add_message_text(const shared_string& text, bool typed) {
  const std::int32_t count = local_integer(ids::message_frame_count);
  if (count <= 0) return;
  const std::int32_t f = count - 1;
  const shared_string old = message_text(f);
  shared_string shown = old.concat(text);
  if (local_boolean(ids::sel_preparation)) {
    // Only the frame of the entry being built takes its text.
    selection_info box;
    if (parse_selection_box(sel_info_text(local_integer(ids::sel_count)), box) && std::int64_t{box.frame} + 1 != count)
      shown = old;
  } else if (typed && !skipping() && f < group_size) {
    const std::int64_t delay = typing_delay(local_integer(ids::message_speed + f), global_integer(ids::text_speed));
    if (delay > 0) {
      set_mode(mode_typing);
      set_integer_value(ids::wait_time, saturate(delay));
      // One more character is shown; the rest waits.
      std::uint32_t pos = old.length();
      if (pos < shown.length()) pos += is_lead_byte(shown[pos]) ? 2 : 1;
      if (pos < shown.length()) {
        set_text_value(ids::reserved_message_text, shown.substring(pos));
        shown = shown.substring(0, pos);
      }
    }
  }
  if (f < group_size) set_text_value(ids::message_text + f, shown);
}

void system::clear_message() {
  const std::int32_t count = local_integer(ids::message_frame_count);
  if (local_boolean(ids::sel_preparation)) {
    set_integer_value(ids::sel_count, saturate(std::int64_t{local_integer(ids::sel_count)} + 1));
    if (count > local_integer(ids::sel_frame_count)) set_integer_value(ids::sel_frame_count, count);
  } else {
    if (!system_history.empty() && !system_history.front().contains(ids::next_message_text)) {
      log_warning("warning : system::clear message - not exist message wait\n");
      record_backlog_line();
    }
    const std::int32_t speed = global_integer(ids::skip_speed);
    if (!skipping() || (speed != 2 && speed != 3)) text_dirty = true;
    // Frames from 100 up hold nothing; past them lie other groups.
    for (std::int32_t i = 0; i < std::min(count, group_size); ++i) erase_value(ids::message_text + i);
  }
  erase_value(ids::message_frame_count);
  erase_value(ids::message_subcolor);
}

void system::wait_message() {
  if (local_boolean(ids::sel_preparation)) return;
  record_backlog_line();
  if (skip_mode == skip_typing) {
    skip_mode = skip_none;
  } else if (skip_mode == skip_read || skip_mode == skip_all) {
    if (global_integer(ids::skip_speed) != 3) text_dirty = true;
    return;
  }
  set_mode(mode_prompt);
  set_integer_value(ids::wait_time, prompt_blink_ms);
}

void system::record_backlog_line() {
  if (system_history.empty()) return;
  std::string line;
  const std::int32_t count = std::min(local_integer(ids::message_frame_count), group_size);
  for (std::int32_t i = 0; i < count; ++i) {
    if (!line.empty()) line += " : ";
    append_backlog_text(line, message_text(i));
  }
  system_history.front()[ids::next_message_text] = script_value::from_string(std::move(line));
}

void system::record_backlog_line_if_typing() {
  if (mode() == mode_typing) record_backlog_line();
}

std::int32_t system::flag_index_of(const shared_string& file) const {
  return file == message_texts.file_name() ? current_flag_index : read_flags.index_of(file);
}

bool system::is_current_message_read() const {
  if (interpreter_stack.empty()) return false;
  const script_level& top = *interpreter_stack.back();
  if (top.message() < 0) return false;
  return read_flags.test(flag_index_of(top.file()), top.message());
}

// Selection.

void system::begin_selection() {
  set_boolean_value(ids::sel_preparation, true);
  history_pending = true;
}

void system::end_selection() {
  set_boolean_value(ids::sel_preparation, false);
  screen_dirty = true;
  text_dirty = true;
  if (local_integer(ids::sel_count) <= 0) {
    clear_selection();
    return;
  }
  set_integer_value(ids::message_frame_count, local_integer(ids::sel_frame_count));
  erase_value(ids::sel_frame_count);
  record_backlog_line();
  set_skip_mode(skip_none);
  set_mode(mode_selection);
}

void system::clear_selection() {
  // Entries 0 to "sel_count", below 100: past them lie the image layers.
  const std::int32_t last = local_integer(ids::sel_count);
  for (std::int32_t i = 0; i <= last && i < group_size; ++i) erase_value(ids::sel_info + i);
  erase_value(ids::sel_preparation);
  erase_value(ids::sel_count);
  erase_value(ids::sel_current);
  erase_value(ids::sel_frame_count);
  clear_message();
  screen_dirty = true;
}

// Audio.

bool system::set_cd_audio_info(const shared_string& text) {
  cd_audio_info info;
  if (!parse_cd_audio_info(text, info)) info = {};
  // Only a looping track comes back with a later load.
  if (info.first > 0 && info.loop)
    set_text_value(ids::cd_audio_info, text);
  else
    erase_value(ids::cd_audio_info);
  if (players_held()) return true;
  if (!seams_.audio) return false;
  if (info.first <= 0) return seams_.audio->cd_stop();
  return seams_.audio->cd_play(info.first, info.last, info.loop);
}

bool system::set_wave_audio_info(const shared_string& text) {
  wave_audio_info info;
  if (!parse_wave_audio_info(text, info)) info = {};
  const bool has_file = !info.file.empty();
  if (has_file && info.loop)
    set_text_value(ids::wave_audio_info, text);
  else
    erase_value(ids::wave_audio_info);
  if (players_held()) return true;
  if (!seams_.audio) return false;
  if (!has_file) return seams_.audio->wave_stop();
  return seams_.audio->wave_play(info.file, info.loop);
}

// Call stack.

void system::request_jump(std::int32_t kind, const shared_string& file, std::int32_t message, std::int32_t line,
                          std::int32_t column, const shared_string& label) {
  jump = {kind, normalize_pack_key(file), message, line, column, to_lower(label)};
}

bool system::perform_goto(const shared_string& file, std::int32_t message, std::int32_t line, std::int32_t column,
                          const shared_string& label) {
  if (interpreter_stack.empty()) return perform_gosub(file, message, line, column, label);
  script_level& top = *interpreter_stack.back();
  top.open(file, message, line, column);
  if (!label.empty()) top.find_label(label);
  update_stack_info();
  return true;
}

bool system::perform_gosub(const shared_string& file, std::int32_t message, std::int32_t line, std::int32_t column,
                           const shared_string& label) {
  update_stack_info();  // the caller's position, before the new level exists
  if (interpreter_stack.size() >= call_stack_limit || !seams_.levels) return false;
  std::unique_ptr<script_level> level = seams_.levels(*this, file, message, line, column);
  if (!level) return false;
  interpreter_stack.push_back(std::move(level));
  if (!label.empty()) interpreter_stack.back()->find_label(label);
  update_stack_info();
  if (message >= 0) {
    if (local_integer(ids::message_clear) != 0) clear_message();
    next_message_frame();
    if (!local_boolean(ids::sel_preparation)) {
      // With a prompt position set, every message is a history point.
      prompt_info prompt;
      if (parse_prompt_info(prompt_info_text(), prompt) && prompt.flag) history_pending = true;
    }
    if (skip_mode == skip_read && !is_current_message_read()) set_skip_mode(skip_none);
  }
  return true;
}

bool system::perform_return() {
  if (interpreter_stack.empty()) return false;
  const shared_string file = interpreter_stack.back()->file();
  const std::int32_t message = interpreter_stack.back()->message();
  const std::size_t old_count = interpreter_stack.size();
  interpreter_stack.pop_back();
  set_integer_value(ids::stack_count, static_cast<std::int32_t>(interpreter_stack.size()));
  if (old_count <= call_stack_limit) erase_value(ids::stack_info + static_cast<value_id>(old_count) - 1);
  if (message >= 0) {
    if (local_integer(ids::message_clear) == 0) clear_message();
    const std::int32_t index = file == message_texts.file_name() ? current_flag_index : read_flags.index_for(file);
    if (!read_flags.set(index, message, true)) read_flags_dirty = true;
  }
  return true;
}

void system::update_stack_info() {
  const std::size_t count = interpreter_stack.size();
  set_integer_value(ids::stack_count, static_cast<std::int32_t>(count));
  if (count == 0 || count > call_stack_limit) return;
  const script_level& top = *interpreter_stack.back();
  set_text_value(ids::stack_info + static_cast<value_id>(count) - 1,
                 format_stack_info(top.file(), top.message(), top.line(), top.column()));
}

void system::restore_call_stack() {
  interpreter_stack.clear();
  if (!seams_.levels) return;
  // Entries from 1000 up hold nothing: a huge loaded count stops there.
  const std::int32_t count = local_integer(ids::stack_count);
  for (std::int32_t i = 0; i < count && i < static_cast<std::int32_t>(call_stack_limit); ++i) {
    stack_info entry;
    if (!parse_stack_info(stack_info_text(i), entry)) continue;
    if (auto level = seams_.levels(*this, entry.file, entry.message, entry.line, entry.column))
      interpreter_stack.push_back(std::move(level));
  }
}

// The tick.

bool system::tick(std::int64_t dt) {
  dt = std::clamp<std::int64_t>(dt, 0, INT32_MAX);
  const std::int64_t wait = std::max<std::int64_t>(0, std::int64_t{local_integer(ids::wait_time)} - dt);
  set_integer_value(ids::wait_time, saturate(wait));
  const bool waiting = wait > 0;
  switch (mode()) {
    case mode_run:
      return tick_script(dt);
    case mode_wait:
      if (!waiting) set_mode(mode_run);
      return false;
    case mode_typing:
      if (waiting) return false;
      if (shared_string rest = reserved_message_text(); !rest.empty()) {
        erase_value(ids::reserved_message_text);
        add_message_text(rest, true);
      } else {
        set_mode(mode_run);
      }
      return false;
    case mode_effect:
      return tick_effect(waiting);
    case mode_prompt:
      if (waiting) return false;
      set_integer_value(ids::wait_time, prompt_blink_ms);
      set_boolean_value(ids::prompt_visible, !local_boolean(ids::prompt_visible));
      screen_dirty = true;
      return false;
    case mode_click_wait:
    case mode_selection:
    case mode_click_selection:
      return false;
    default:
      set_mode(mode_run);
      return false;
  }
}

// At most ten steps per elapsed millisecond; a step that changes what is on
// the screen ends the stepping, so every visible change is drawn first.
bool system::tick_script(std::int64_t dt) {
  std::int64_t budget = std::min<std::int64_t>(dt * 10, INT32_MAX);
  bool did = false;
  while (budget > 0 && !interpreter_stack.empty()) {
    did = true;
    interpreter_stack.back()->interpret();
    if (jump.kind != jump_none) {
      const jump_request j = jump;
      switch (j.kind) {
        case jump_goto:
          perform_goto(j.file, j.message, j.line, j.column, j.label);
          break;
        case jump_gosub:
          perform_gosub(j.file, j.message, j.line, j.column, j.label);
          break;
        case jump_return:
          perform_return();
          break;
        default:
          break;
      }
      jump = {};
    }
    if (history_pending) {
      history_pending = false;
      push_history();
    }
    if (mode() != mode_run || screen_dirty || text_dirty) break;
    --budget;
  }
  return did;
}

bool system::tick_effect(bool waiting) {
  if (waiting) return true;
  const shared_string effect = image_info_text(0);
  const transition_functions& t = seams_.transitions;
  std::int32_t step = std::max(1, global_integer(ids::effect_step));
  // A shake shows every phase: one step per wait.
  if (!t.is_transition || !t.is_transition(effect)) step = 1;
  const shared_string next = t.advance ? t.advance(effect, step) : shared_string();
  if (next.empty()) {
    set_mode(mode_run);  // leaving puts the target into layer 0
    return true;
  }
  set_text_value(ids::image_info, next);
  const std::int64_t factor = t.step_factor ? t.step_factor(next) : 1;
  set_integer_value(ids::wait_time, saturate(std::int64_t{step} * factor * effect_step_ms));
  screen_dirty = true;
  return true;
}

}  // namespace vespra
