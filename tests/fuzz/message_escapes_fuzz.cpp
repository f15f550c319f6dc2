// Any bytes as a message text: the imager lays it out on a small canvas with
// and without anti-aliasing, whole and then typed out in two steps, and
// draws only inside the canvas and its drawn rectangle.
#include "runner/graphics/message_imager.h"
#include "tests/support/runner/fake_glyph_source.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void check(const vespra::message_imager& imager, const vespra::rect& dirty) {
  vespra::rect canvas = imager.canvas().bounds();
  vespra::rect drawn = imager.drawn_rect();
  if (!drawn.empty() && vespra::rect(drawn).intersect(canvas) != drawn) std::abort();
  if (!dirty.empty() && vespra::rect(dirty).intersect(canvas) != dirty) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool aa : {false, true}) {
    vespra::message_imager imager(std::make_unique<test_support::fake_glyph_source>());
    imager.set_anti_alias(aa);
    if (!imager.set_canvas_size(48, 32)) std::abort();
    vespra::rect dirty;
    imager.draw_message_text(text.substr(0, size / 2), &dirty);
    check(imager, dirty);
    imager.draw_message_text(text, &dirty);
    check(imager, dirty);
    imager.draw_message_text("x" + text, &dirty);
    check(imager, dirty);
  }
  return 0;
}
