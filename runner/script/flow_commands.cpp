// Jumps, the conditional block, waits, the end of the program, the load and
// save switches, audio and messagebox.
#include "runner/core/file_serializer.h"
#include "runner/core/log.h"
#include "runner/core/system.h"
#include "runner/core/tumult_exception.h"
#include "runner/core/value_texts.h"
#include "runner/script/commands.h"
#include "runner/script/interpreter.h"

namespace vespra {

namespace {

// Shared by goto and gosub, which differ in the kind they pass. It only files a request with the
// system; the caller's own position is not touched here.
void request_call(system& sys, interpreter& caller, const parameter_list& args, std::int32_t kind) {
  const shared_string label = args[0].to_string();
  shared_string file;
  // Stays -1 when a file is named, so such a jump goes to the script and not to a message inside
  // it.
  std::int32_t message = -1;
  if (args.size() >= 2) {
    file = args[1].to_string();
  } else {
    // A label alone is looked for in the text now running, so both the script name and the message
    // index have to come from the caller.
    file = caller.script_name();
    message = caller.message_index();
  }
  sys.request_jump(kind, file, message, 1, 1, label);
  // Only a goto can reach the history test; a gosub to the same start label keeps the history.
  // File and label must both match, with case ignored.
  if (kind != jump_goto) return;
  // A jump back to the game's start point forgets the history.
  if (compare_nocase(normalize_pack_key(file), normalize_pack_key(sys.start_script())) == 0 &&
      compare_nocase(label, sys.start_label()) == 0)
    sys.drop_history();
}

}  // namespace

script_value execute_goto(system& sys, interpreter& caller, const parameter_list& args) {
  request_call(sys, caller, args, jump_goto);
  return {};
}

script_value execute_gosub(system& sys, interpreter& caller, const parameter_list& args) {
  request_call(sys, caller, args, jump_gosub);
  return {};
}

script_value execute_return(system& sys, interpreter&, const parameter_list&) {
  sys.request_jump(jump_return, {}, -1, 1, 1, {});
  return {};
}

script_value execute_if(system&, interpreter& caller, const parameter_list& args) {
  const bool condition = args[0].to_boolean();
  // The brace is not part of the argument list, so it is taken here from the same stream the
  // expression was read from. Anything else in its place, a semicolon included, throws.
  const token next = caller.next_token();
  if (next.type != token_type::brace_open) {
    log_error("error : func if::execute - bad token(%s)\n", shared_string(next.text).data());
    throw tumult_exception(error_bad_format);
  }
  // A true condition runs the block as the following steps.
  if (!condition) caller.skip_block();
  return {};
}

script_value execute_wait(system& sys, interpreter&, const parameter_list& args) {
  const std::int32_t milliseconds = args[0].to_integer();
  // While skipping is on, speeds 2 and 3 drop the wait altogether; at other speeds the wait still
  // takes place.
  const std::int32_t speed = sys.global_integer(ids::skip_speed);
  if (sys.skip_mode != skip_none && (speed == 2 || speed == 3)) return {};
  if (milliseconds <= 0) return {};
  sys.set_mode(mode_wait);
  sys.set_integer_value(ids::wait_time, milliseconds);
  return {};
}

script_value execute_mouseclickwait(system& sys, interpreter&, const parameter_list&) {
  // Skipping ends first, so the click wait begins with skip_mode reset.
  sys.set_skip_mode(skip_none);
  sys.set_mode(mode_click_wait);
  return {};
}

script_value execute_breakapp(system& sys, interpreter&, const parameter_list&) {
  sys.set_mode(mode_quit);
  return {};
}

script_value execute_startload(system& sys, interpreter&, const parameter_list&) {
  sys.set_mode(mode_load_screen);
  return {};
}

script_value execute_resumeload(system& sys, interpreter&, const parameter_list&) {
  // A switch only: resumeload and stopload set the same flag to opposite values, so repeating
  // either changes nothing and calls do not nest.
  sys.set_boolean_value(ids::enable_load, true);
  return {};
}

script_value execute_stopload(system& sys, interpreter&, const parameter_list&) {
  sys.set_boolean_value(ids::enable_load, false);
  return {};
}

script_value execute_resumesave(system& sys, interpreter&, const parameter_list&) {
  // Separate from the load flag; allowing saves does not allow loads.
  sys.set_boolean_value(ids::enable_save, true);
  return {};
}

script_value execute_stopsave(system& sys, interpreter&, const parameter_list&) {
  sys.set_boolean_value(ids::enable_save, false);
  return {};
}

// The answer "yes", whatever was asked.
script_value execute_messagebox(system&, interpreter&, const parameter_list&) { return script_value::from_integer(6); }

script_value execute_openplaymcicdda(system& sys, interpreter&, const parameter_list& args) {
  // Playback is described by a text stored in the system. Stopping stores an empty text in the
  // same place.
  sys.set_cd_audio_info(format_cd_audio_info(args[0].to_integer(), args[1].to_integer(), args[2].to_integer()));
  return {};
}

script_value execute_stopmcicdda(system& sys, interpreter&, const parameter_list&) {
  sys.set_cd_audio_info({});
  return {};
}

script_value execute_playwave(system& sys, interpreter&, const parameter_list& args) {
  const shared_string file = args[0].to_string();
  // Missing arguments fall back to 0 by position, so a loop value can be given only together with
  // a number.
  const std::int32_t number = args.size() >= 2 ? args[1].to_integer() : 0;
  const std::int32_t loop = args.size() >= 3 ? args[2].to_integer() : 0;
  sys.set_wave_audio_info(format_wave_audio_info(number, loop, file));
  return {};
}

script_value execute_stopmciwave(system& sys, interpreter&, const parameter_list&) {
  // Clears the wave text alone; the CD audio text is kept apart and stays as it is.
  sys.set_wave_audio_info({});
  return {};
}

}  // namespace vespra
