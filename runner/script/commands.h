// The executes of the commands, one free function each, filed into the
// registry by the rows of commands.inc.
#pragma once

#include "runner/script/func.h"

namespace vespra {

// Too few arguments: the too-few line with the command's name, then code 2.
void require_arguments(const parameter_list& args, std::size_t minimum, const char* name);

// Jumps, waits, audio and the system.
script_value execute_goto(system& sys, interpreter& caller, const parameter_list& args);
// Same arguments as goto: a label, then optionally a file. With the label alone the jump stays in
// the caller's own script and message.
script_value execute_gosub(system& sys, interpreter& caller, const parameter_list& args);
// Ignores its arguments; the request names neither file nor label, so the system decides where the
// run goes on.
script_value execute_return(system& sys, interpreter& caller, const parameter_list& args);
// Call it only while the caller stands right before the opening brace: it reads that token, and on
// a false condition the whole block, from the caller's stream.
script_value execute_if(system& sys, interpreter& caller, const parameter_list& args);
// Only asks for the wait: mode and wait_time are set and the call returns at once. A time of 0 or
// less sets neither.
script_value execute_wait(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_mouseclickwait(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_breakapp(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_startload(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_resumeload(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_stopload(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_resumesave(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_stopsave(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_messagebox(system& sys, interpreter& caller, const parameter_list& args);
// Needs three arguments, read as integers without a size check.
script_value execute_openplaymcicdda(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_stopmcicdda(system& sys, interpreter& caller, const parameter_list& args);
// Needs the file; the number and loop that may follow default to 0.
script_value execute_playwave(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_stopmciwave(system& sys, interpreter& caller, const parameter_list& args);

// Messages and selections.
script_value execute_loadtextf(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_printtextf(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_locatef(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_setmessagelength(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_setdefaultcolor(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_settextspeedf(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_settexttype(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_settextwaitpos(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_textbuffer(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_selectcolor(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_selectex(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_mouseclickeventex(system& sys, interpreter& caller, const parameter_list& args);

// Images and effects.
script_value execute_loadimage(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_clr(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_fillclr(system& sys, interpreter& caller, const parameter_list& args);
// Takes the destination layer, x, y and the source layer, in that order.
script_value execute_blt(system& sys, interpreter& caller, const parameter_list& args);
// Needs five arguments; the last two are layer numbers whose texts go into the descriptor, not the
// numbers themselves.
script_value execute_alphablt(system& sys, interpreter& caller, const parameter_list& args);
// Needs six arguments: the layer, four integers and a colour.
script_value execute_monofill(system& sys, interpreter& caller, const parameter_list& args);
// Reads the same six arguments as monofill, but a call with eight or more changes nothing.
script_value execute_transfill(system& sys, interpreter& caller, const parameter_list& args);
script_value execute_paint(system& sys, interpreter& caller, const parameter_list& args);
// Needs nine integers; the ninth is the layer to fade to, the first eight go into the descriptor
// in their order.
script_value execute_transfade(system& sys, interpreter& caller, const parameter_list& args);
// Needs four integers; the fourth selects the effect, and with it whether the first is a layer
// number (2, 5, 6) or a value of the effect itself (7).
script_value execute_wipe(system& sys, interpreter& caller, const parameter_list& args);

}  // namespace vespra
