/*
 * Layers each frame from back to front into one buffer: the realized screen image, the highlight,
 * the message text, then the prompt icon. compose only reads the imager's canvas, drawn rectangle
 * and pen, so a text has to be drawn before the frame that shows it. init comes before compose,
 * since it makes the back buffer, the canvas and the icon.
 */
#include "runner/graphics/screen_compositor.h"

#include "runner/graphics/image_descriptor.h"

#include <exception>

namespace vespra {
namespace {

constexpr std::int32_t icon_side = 32;
// In the system glyph image, the icon's colour starts at this column and its
// transparency (as grey) 32 columns further on.
constexpr std::int32_t icon_column = 64;

// Only the far edges are tested, so x and y must not be negative.
std::uint32_t pixel_or_zero(const image_buffer& image, std::int32_t x, std::int32_t y) {
  if (!image.has_pixels() || x >= image.width() || y >= image.height()) return 0;
  return *image.pixel_at(x, y);
}

}  // namespace

screen_compositor::screen_compositor(std::unique_ptr<platform::glyph_source> glyphs)
    : back_(std::make_unique<image_buffer>()),
      icon_(std::make_unique<image_buffer>()),
      realizer_(std::make_unique<image_realizer>()),
      imager_(std::make_unique<message_imager>(std::move(glyphs))) {}

void screen_compositor::destroy() {
  // Lets the destructor run after an explicit destroy; the other methods use these pointers
  // unchecked and must not be called afterwards.
  if (!back_) return;
  release();
  back_.reset();
  icon_.reset();
  realizer_.reset();
  imager_.reset();
}

void screen_compositor::release() {
  realizer_->release_all();
  imager_->release_gdi();
}

bool screen_compositor::init(point size, const shared_string& font_face, std::int32_t font_size, bool bold,
                             bool anti_alias, std::int32_t image_count) {
  try {
    if (!back_->has_pixels()) back_->create(size.x, size.y, true, 0);
    if (!icon_->has_pixels()) icon_->create(icon_side, icon_side, true, 0);
  } catch (const std::exception&) {
    return false;
  }
  if (!imager_->set_canvas_size(size.x, size.y)) return false;
  imager_->set_font_face(font_face);
  // set_canvas_size has already cleared with the old default; the new size comes in with the clear
  // that starts the first text.
  imager_->set_default_size(font_size);
  imager_->set_bold(bold);
  imager_->set_anti_alias(anti_alias);
  imager_->mark_font_stale();
  if (!realizer_->set_count_and_size(image_count, size.x, size.y)) return false;

  image_buffer glyphs;
  // A glyph image that cannot be realized does not fail the start-up; the icon just keeps its
  // present pixels.
  if (!realizer_->realize_image(glyphs, format_load_descriptor("./sysetc.bmp"))) return true;
  for (std::int32_t i = 0; i < icon_side; ++i)
    for (std::int32_t j = 0; j < icon_side; ++j) {
      const std::uint32_t c = pixel_or_zero(glyphs, icon_column + j, i);
      const std::uint32_t m = pixel_or_zero(glyphs, icon_column + icon_side + j, i);
      // The mean of the three channels becomes the transparency: white (255) hides the pixel,
      // black (0) shows it fully.
      const std::uint32_t grey = ((m >> 16 & 0xFF) + (m >> 8 & 0xFF) + (m & 0xFF)) / 3;
      *icon_->pixel_at(j, i) = grey << 24 | (c & 0xFFFFFF);
    }
  return true;
}

bool screen_compositor::set_image_count(std::int32_t count) {
  if (count == realizer_->image_count()) return true;
  return realizer_->set_count_and_size(count, realizer_->slot_width(), realizer_->slot_height());
}

bool screen_compositor::set_font(const shared_string& face, std::int32_t size, bool bold, bool anti_alias) {
  if (face != imager_->font_face() || bold != imager_->bold() || anti_alias != imager_->anti_alias()) {
    imager_->set_font_face(face);
    imager_->set_bold(bold);
    imager_->set_anti_alias(anti_alias);
    imager_->mark_font_stale();
  }
  // Needs no stale mark, because draw_glyph itself compares the size with the one last made.
  imager_->set_default_size(size);
  return true;
}

void screen_compositor::compose(const shared_string& screen_descriptor, rect highlight, packed_colour highlight_colour,
                                bool prompt_visible, bool prompt_fixed, point prompt_position, rect* dirty,
                                const rect* update) {
  const rect screen = back_->bounds();
  const point shake = descriptor_shake_offset(screen_descriptor);
  rect u;
  // The update rectangle is given in unshaken coordinates, so it moves with the picture before
  // being cut to the screen.
  if (update) u = update->offset(shake.x, shake.y).intersect(screen);
  const rect* clip = update ? &u : nullptr;
  auto cut = [&](rect r) { return update ? r.intersect(u) : r; };

  // The result is not tested: after a failure the other layers are still drawn over what the back
  // buffer holds.
  realizer_->realize_image(*back_, screen_descriptor, clip);
  if (dirty) {
    const rect redrawn = cut(screen);
    if (!redrawn.empty()) dirty->unite(redrawn);
  }

  const rect h = cut(highlight.offset(shake.x, shake.y));
  if (!h.empty()) {
    back_->add_offset(highlight_colour.red(), highlight_colour.green(), highlight_colour.blue(), &h);
    if (dirty) dirty->unite(h);
  }

  const rect t = cut(imager_->drawn_rect().offset(shake.x, shake.y));
  if (!t.empty()) {
    // Text drawn without smoothing holds only transparency 0 or 255, so it needs no mixing.
    if (imager_->anti_alias())
      back_->alpha_blit(imager_->canvas(), shake, &t);
    else
      back_->select_blit(imager_->canvas(), shake, &t);
    if (dirty) dirty->unite(t);
  }

  if (prompt_visible) {
    // With a shake of (4,0) and the pen at (100,200), the icon lands at (104,200).
    point p = shake;
    const point place = prompt_fixed ? prompt_position : imager_->pen();
    p.offset(place.x, place.y);
    const rect i = cut({p.x, p.y, icon_->width(), icon_->height()});
    back_->alpha_blit(*icon_, p, &i);
    if (dirty) dirty->unite(i);
  }
  // Without an update rectangle cut trims nothing, so a layer near the edge may have reached past
  // the screen.
  if (dirty) dirty->intersect(screen);
}

}  // namespace vespra
