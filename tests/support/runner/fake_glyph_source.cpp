/*
 * Answers font requests with computed ink and records what was asked, so a test can check both the
 * drawing and the calls. A later open replaces the recorded face, size and weight, while opens and
 * codes keep growing.
 */
#include "tests/support/runner/fake_glyph_source.h"

namespace test_support {

bool fake_glyph_source::inked(std::int32_t code, std::int32_t h, std::int32_t x, std::int32_t y) {
  const std::int32_t margin = h / 8;
  if (code < 0x20 || x < margin || y < margin || x >= h - margin || y >= h - margin) return false;
  // For h = 16, code 65 at (2, 2) gives 71 % 5 = 1, which is inked.
  return (x * y + x + code) % 5 < 2;
}

platform::font_status fake_glyph_source::open(std::string_view cp932_face, std::int32_t size, bool is_bold) {
  ++opens;
  face = std::string(cp932_face);
  h = size;
  bold = is_bold;
  open_ = answer == platform::font_status::ok;
  return answer;
}

const std::uint8_t* fake_glyph_source::ink(std::int32_t code) {
  codes.push_back(code);
  cell_.assign(static_cast<std::size_t>(h) * h, 0);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < h; ++x) cell_[y * h + x] = inked(code, h, x, y) ? 1 : 0;
  // The pointer is into cell_, so the next call overwrites or frees what it shows.
  return cell_.data();
}

}  // namespace test_support
