// Builds each frame of the runner's screen in a back buffer: the screen
// descriptor realized, the highlight of the current item, the message text
// canvas and the click prompt, all shifted together by a shake.
#pragma once

#include "platform/font.h"
#include "runner/core/script_value.h"
#include "runner/core/shared_string.h"
#include "runner/graphics/image_buffer.h"
#include "runner/graphics/image_realizer.h"
#include "runner/graphics/message_imager.h"

#include <cstdint>
#include <memory>

namespace vespra {

class screen_compositor {
 public:
  // The glyph source goes to the message imager.
  explicit screen_compositor(std::unique_ptr<platform::glyph_source> glyphs = nullptr);
  ~screen_compositor() { destroy(); }
  screen_compositor(const screen_compositor&) = delete;
  screen_compositor& operator=(const screen_compositor&) = delete;

  void destroy();
  // Start-up: back buffer, canvas, font settings, slots, and the wait icon
  // from "./sysetc.bmp". False only when an image cannot be made.
  bool init(point size, const shared_string& font_face, std::int32_t font_size, bool bold, bool anti_alias,
            std::int32_t image_count);
  void release();
  bool set_image_count(std::int32_t count);
  // A new face, weight or smoothing remakes the font at the next glyph; a
  // new size takes effect at the next clear.
  bool set_font(const shared_string& face, std::int32_t size, bool bold, bool anti_alias);
  // *dirty (in and out) grows by what this frame touched; with an update
  // rectangle only that part (shifted by a shake) is redrawn.
  void compose(const shared_string& screen_descriptor, rect highlight, packed_colour highlight_colour,
               bool prompt_visible, bool prompt_fixed, point prompt_position, rect* dirty, const rect* update);
  bool draw_message_text(const shared_string& text, rect* dirty) { return imager_->draw_message_text(text, dirty); }
  void clear_message() { imager_->clear(); }

  const image_buffer& back_buffer() const { return *back_; }
  const image_buffer& wait_icon() const { return *icon_; }
  image_realizer& realizer() { return *realizer_; }
  message_imager& imager() { return *imager_; }

 private:
  std::unique_ptr<image_buffer> back_;
  std::unique_ptr<image_buffer> icon_;
  std::unique_ptr<image_realizer> realizer_;
  std::unique_ptr<message_imager> imager_;
};

}  // namespace vespra
