// A glyph source with a fixed, code-dependent ink pattern, for drawing tests
// that must not depend on an installed font.
#pragma once

#include "platform/font.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

class fake_glyph_source : public platform::glyph_source {
 public:
  // Whether the cell pixel (x, y) of `code` is inked in an h × h cell: a
  // striped square inside a margin of h / 8, so 2 × 2 blocks hold 0 to 4 ink
  // pixels. Codes below 0x20 have no ink.
  static bool inked(std::int32_t code, std::int32_t h, std::int32_t x, std::int32_t y);

  platform::font_status open(std::string_view cp932_face, std::int32_t h, bool bold) override;
  const std::uint8_t* ink(std::int32_t code) override;
  void close() override { open_ = false; }

  // What open answers from now on.
  platform::font_status answer = platform::font_status::ok;
  // What was asked.
  int opens = 0;
  std::string face;
  std::int32_t h = 0;
  bool bold = false;
  std::vector<std::int32_t> codes;

 private:
  bool open_ = false;
  std::vector<std::uint8_t> cell_;
};

}  // namespace test_support
