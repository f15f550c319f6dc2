// The texts in which the game state keeps message layout, selection entries,
// audio and call-stack entries as values. Readers accept what a C sscanf of
// the same format accepts (blanks and a sign before a number, punctuation
// exact, trailing bytes ignored); numbers saturate at the 32-bit range.
#pragma once

#include "runner/core/script_value.h"
#include "runner/core/shared_string.h"

#include <cstdint>
#include <string_view>

namespace vespra {

// "message_info"n: where frame n's text stands, its line length in
// full-width characters and its default colour.
struct message_info {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t length = 0;
  packed_colour colour = packed_colour(255, 255, 255);
};

// "prompt_info": whether the click prompt has a position, and where.
struct prompt_info {
  bool flag = false;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// "sel_info"n: one selection entry.
struct selection_info {
  std::int32_t marker = 0;  // every writer writes 1
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  std::int32_t frame = 0;  // the message frame showing the entry's text
  std::int32_t param1 = 0;
  std::int32_t param2 = 0;
  packed_colour colour;
  shared_string file;   // pack key of the target script
  shared_string label;  // lower case
};

// "cd_audio_info": the looping track range that plays.
struct cd_audio_info {
  std::int32_t first = -1;
  std::int32_t last = -1;  // 0 or less: to the end of the disc
  bool loop = false;
};

// "wave_audio_info": the looping sound that plays.
struct wave_audio_info {
  std::int32_t number = 0;  // carried, never used
  bool loop = false;
  shared_string file;
};

// "stack_info"n: one call level.
struct stack_info {
  shared_string file;
  std::int32_t message = -1;  // below 0: a script file
  std::int32_t line = 1;
  std::int32_t column = 1;
};

shared_string format_message_info(std::int32_t x, std::int32_t y, std::int32_t length, packed_colour colour);
// Empty text: zeros, white and true. Otherwise six numbers, else zeros, white and false.
bool parse_message_info(std::string_view text, message_info& out);

shared_string format_prompt_info(bool flag, std::int32_t x, std::int32_t y);
// Empty text: no flag, zeros and true.
bool parse_prompt_info(std::string_view text, prompt_info& out);

shared_string format_selection_info(const selection_info& info);
bool parse_selection_info(std::string_view text, selection_info& out);
// Only the eight numbers and the colour.
bool parse_selection_box(std::string_view text, selection_info& out);

// The empty text when first is 0 or less. The loop number is kept as the
// script wrote it; any value but 0 loops.
shared_string format_cd_audio_info(std::int32_t first, std::int32_t last, std::int32_t loop);
// Empty text: -1, -1, no loop and true.
bool parse_cd_audio_info(std::string_view text, cd_audio_info& out);

shared_string format_wave_audio_info(std::int32_t number, std::int32_t loop, const shared_string& file);
// Empty text: 0, no loop, no file and true.
bool parse_wave_audio_info(std::string_view text, wave_audio_info& out);

shared_string format_stack_info(const shared_string& file, std::int32_t message, std::int32_t line,
                                std::int32_t column);
bool parse_stack_info(std::string_view text, stack_info& out);

}  // namespace vespra
