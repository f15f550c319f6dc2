// Image descriptors: texts that say how to build an image. A descriptor is
// empty or one term, a letter and its arguments in parentheses; image
// arguments are descriptors written in place. The realizer caches images by
// their text, so the same image must always be written as the same text: the
// writers here are the only way the runner makes them.
//
//   l("name")                             image file          c(RGB(r,g,b))       colour
//   i(x,y,w,h,RGB,inner)                  fill                d(t,x,y,w,h,RGB,inner) blend fill
//   f(x,y,w,h,RGB,inner)                  colour offset       m(x,y,w,h,RGB,inner) grey and offset
//   b(x,y,base,source)                    copy                r(x,y,w,h,base,source) stretch
//   a(x,y,base,source[,mask])             through a mask      o(inner)            uncached
//   t(step,p2,speed,p4,p5,x,y,w,h,from,to) cross-fade         y(step,speed,distance,from,to) slide
//   h(step,period,p3,from,to) row wipe    v(...) column wipe  s(step,amplitude,count,p4,inner) shake
//
// Readers return false for text that does not read; they fill their output as
// far as they got. Numbers saturate at the 32-bit range; colour channels are
// clamped to -512..511.
#pragma once

#include "runner/core/script_value.h"
#include "runner/core/shared_string.h"
#include "runner/core/system_seams.h"

#include <cstdint>
#include <string_view>

namespace vespra {

// Terms nested deeper than this are not walked (drawing fails; stripping
// keeps the term as it is).
inline constexpr int max_descriptor_nesting = 1000;

struct fill_descriptor {  // i
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  packed_colour colour;
  shared_string inner;
};

struct blend_fill_descriptor {  // d
  std::int32_t transparency = 0, x = 0, y = 0, width = 0, height = 0;
  packed_colour colour;
  shared_string inner;
};

struct offset_descriptor {  // f, and m (grey first)
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  packed_colour offset;
  shared_string inner;
};

struct blit_descriptor {  // b
  std::int32_t x = 0, y = 0;
  shared_string base, source;
};

struct stretch_descriptor {  // r
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  shared_string base, source;
};

struct alpha_descriptor {  // a; the mask is the source unless written
  std::int32_t x = 0, y = 0;
  shared_string base, source, mask;
};

struct cross_fade_descriptor {  // t
  std::int32_t step = 0, p2 = 0, speed = 0, p4 = 0, p5 = 0, x = 0, y = 0, width = 0, height = 0;
  shared_string from, to;
};

struct slide_descriptor {  // y
  std::int32_t step = 0, speed = 0, distance = 0;
  shared_string from, to;
};

struct wipe_descriptor {  // h and v
  std::int32_t step = 0, period = 0, p3 = 0;
  shared_string from, to;
};

struct shake_descriptor {  // s
  std::int32_t step = 0, amplitude = 0, count = 0, p4 = 0;
  shared_string inner;
};

shared_string format_empty_descriptor();
// The name is written as its pack key, quoted.
shared_string format_load_descriptor(std::string_view file_name);
shared_string format_colour_descriptor(packed_colour colour);
shared_string format_fill_descriptor(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                     packed_colour colour, std::string_view inner);
shared_string format_blend_fill_descriptor(std::int32_t transparency, std::int32_t x, std::int32_t y,
                                           std::int32_t width, std::int32_t height, packed_colour colour,
                                           std::string_view inner);
shared_string format_offset_descriptor(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                       packed_colour offset, std::string_view inner);
shared_string format_grey_descriptor(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                     packed_colour offset, std::string_view inner);
shared_string format_blit_descriptor(std::int32_t x, std::int32_t y, std::string_view base, std::string_view source);
shared_string format_stretch_descriptor(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                        std::string_view base, std::string_view source);
// The mask is written only when it differs from the source.
shared_string format_alpha_descriptor(std::int32_t x, std::int32_t y, std::string_view base, std::string_view source,
                                      std::string_view mask);
shared_string format_cross_fade_descriptor(std::int32_t step, std::int32_t p2, std::int32_t speed, std::int32_t p4,
                                           std::int32_t p5, std::int32_t x, std::int32_t y, std::int32_t width,
                                           std::int32_t height, std::string_view from, std::string_view to);
shared_string format_slide_descriptor(std::int32_t step, std::int32_t speed, std::int32_t distance,
                                      std::string_view from, std::string_view to);
shared_string format_row_wipe_descriptor(std::int32_t step, std::int32_t period, std::int32_t p3, std::string_view from,
                                         std::string_view to);
shared_string format_column_wipe_descriptor(std::int32_t step, std::int32_t period, std::int32_t p3,
                                            std::string_view from, std::string_view to);
shared_string format_shake_descriptor(std::int32_t step, std::int32_t amplitude, std::int32_t count, std::int32_t p4,
                                      std::string_view inner);

bool parse_load_descriptor(std::string_view text, shared_string& file_name);
bool parse_colour_descriptor(std::string_view text, packed_colour& colour);
bool parse_fill_descriptor(std::string_view text, fill_descriptor& out);
bool parse_blend_fill_descriptor(std::string_view text, blend_fill_descriptor& out);
bool parse_offset_descriptor(std::string_view text, offset_descriptor& out);
bool parse_grey_descriptor(std::string_view text, offset_descriptor& out);
bool parse_blit_descriptor(std::string_view text, blit_descriptor& out);
bool parse_stretch_descriptor(std::string_view text, stretch_descriptor& out);
bool parse_alpha_descriptor(std::string_view text, alpha_descriptor& out);
bool parse_cross_fade_descriptor(std::string_view text, cross_fade_descriptor& out);
bool parse_slide_descriptor(std::string_view text, slide_descriptor& out);
bool parse_row_wipe_descriptor(std::string_view text, wipe_descriptor& out);
bool parse_column_wipe_descriptor(std::string_view text, wipe_descriptor& out);
bool parse_shake_descriptor(std::string_view text, shake_descriptor& out);
bool parse_uncached_descriptor(std::string_view text, shared_string& inner);

// The term that starts at *cursor (a letter and "("), up to its matching ")"
// or the end of the text (end, or a NUL when end is null); the cursor moves
// past it. Anything else gives the empty text and leaves the cursor.
shared_string scan_descriptor_term(const char** cursor, const char* end = nullptr);

// Drawn afresh every time: empty, c, h, s, t, v, y.
bool is_never_cached_descriptor(std::string_view text);
bool is_load_descriptor(std::string_view text);
// h, t, v and y (not s).
bool is_transition_descriptor(std::string_view text);
// The transition's effect step lasts step x this x 50 milliseconds.
int transition_step_factor(std::string_view text);
// The transition (or shake) n steps further on; empty when it has ended or
// does not read.
shared_string advance_transition(std::string_view text, std::int32_t n);
// The three above as the game state's effect arithmetic.
transition_functions descriptor_transitions();

point shake_offset(std::int32_t step, std::int32_t amplitude);
// shake_offset of an "s" descriptor; (0, 0) for anything else.
point descriptor_shake_offset(std::string_view text);

// The base with every wrapper matching the pattern taken out. In the
// pattern, "*" stands for the wrapped term; a pattern without "*" cuts the
// base at its first occurrence.
shared_string strip_descriptor_pattern(std::string_view base, std::string_view pattern);

}  // namespace vespra
