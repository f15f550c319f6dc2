// The message text of the game, laid out in a fixed-pitch grid and drawn into
// a transparent canvas the size of the screen. A text that extends the last
// one (a message being typed out) draws only its new characters.
//
// Message escapes: \p(x,y) pen and line start, \l(n) line length in
// full-width characters, \c(r,g,b) / \c() colour, \d(r,g,b) default colour,
// \s(r,g,b) colour subtracted from the default, \h(n) glyph mode (3: black
// shadow), \f(n) font size.
#pragma once

#include "platform/font.h"
#include "runner/core/script_value.h"
#include "runner/core/shared_string.h"
#include "runner/graphics/image_buffer.h"

#include <cstdint>
#include <memory>
#include <set>

namespace vespra {

// Sizes above this make no font ("cannot create bitmap").
inline constexpr std::int32_t max_font_size = 512;
// The glyph mode that draws a black shadow under each character.
inline constexpr std::int32_t glyph_mode_shadow = 3;

class message_imager {
 public:
  // The glyphs come from `glyphs`; without one no font can be made.
  explicit message_imager(std::unique_ptr<platform::glyph_source> glyphs = nullptr);
  ~message_imager() { destroy(); }
  message_imager(const message_imager&) = delete;
  message_imager& operator=(const message_imager&) = delete;

  void destroy();
  // Creates the canvas (not filled), then clears it whole.
  bool set_canvas_size(std::int32_t width, std::int32_t height);
  // Back to an empty text: pen, colours, size and mode as new; only the drawn
  // rectangle of the canvas is cleared.
  void clear();
  // Draws the text; *dirty (when given) receives what changed. False when a
  // font could not be made; what was drawn before that stays.
  bool draw_message_text(const shared_string& text, rect* dirty = nullptr);
  bool create_font(std::int32_t size);
  void release_gdi();
  // One character; false when it draws nothing (a space, or off the canvas).
  // Throws tumult_exception error_gui when no font can be made.
  bool draw_glyph(std::int32_t code, point at, std::int32_t size, std::int32_t mode, std::uint32_t colour, rect& out);

  image_buffer& canvas() { return *canvas_; }
  const image_buffer& canvas() const { return *canvas_; }
  const rect& drawn_rect() const { return drawn_; }
  point pen() const { return pen_; }

  // The font settings, applied at the next glyph once the font is marked stale.
  const shared_string& font_face() const { return font_face_; }
  void set_font_face(const shared_string& face) { font_face_ = face; }
  bool bold() const { return bold_; }
  void set_bold(bool on) { bold_ = on; }
  bool anti_alias() const { return anti_alias_; }
  void set_anti_alias(bool on) { anti_alias_ = on; }
  std::int32_t default_size() const { return default_size_; }
  void set_default_size(std::int32_t size) { default_size_ = size; }
  std::int32_t current_size() const { return current_size_; }
  std::int32_t created_size() const { return created_size_; }
  void mark_font_stale() { created_size_ = 0; }

 private:
  void new_line();
  void draw_text_from(const char* p, rect* dirty);
  const char* read_colour_escape(char letter, const char* p);

  std::unique_ptr<platform::glyph_source> glyphs_;
  shared_string last_text_;
  point pen_;
  point line_start_;
  std::int32_t line_length_ = 0;
  std::int32_t line_count_ = 0;
  packed_colour current_colour_;
  packed_colour default_colour_;
  packed_colour sub_colour_;
  std::int32_t glyph_mode_ = glyph_mode_shadow;
  std::int32_t default_size_ = 28;
  std::int32_t current_size_ = 28;
  std::int32_t created_size_ = 0;
  shared_string font_face_;
  bool bold_ = true;
  bool anti_alias_ = true;
  std::unique_ptr<image_buffer> canvas_;
  rect drawn_;
  std::int32_t cell_ = 0;
};

// Double-byte codes (lead × 256 + trail) that may not start a line.
bool is_line_start_prohibited(std::int32_t code);

shared_string format_position_escape(std::int32_t x, std::int32_t y);
shared_string format_line_length_escape(std::int32_t length);
shared_string format_colour_escape(packed_colour colour);
shared_string format_colour_reset_escape();
shared_string format_default_colour_escape(packed_colour colour);
shared_string format_sub_colour_escape(packed_colour colour);
shared_string format_glyph_mode_escape(std::int32_t mode);
shared_string format_font_size_escape(std::int32_t size);

}  // namespace vespra
