// The real glyph source: FreeType glyphs of a face that fontconfig picks.
#pragma once

#include "platform/font.h"

#include <memory>

namespace platform {

// Faces are asked for with lang=ja; the first match that has 亜 is taken.
// Glyphs are rendered 1-bit with the baseline at the face's scaled ascender.
std::unique_ptr<glyph_source> make_freetype_glyph_source();

}  // namespace platform
