/*
 * Runs a descriptor through the parser chosen by its first letter and formats the parsed fields
 * back into text. The letter alone picks the pair of functions, and ok is set on each path. The
 * formatter runs even after a refused parse, so the returned text means something only when ok is
 * true.
 */
#include "tests/support/runner/descriptor_rewrite.h"

#include "runner/graphics/image_descriptor.h"

namespace test_support {

std::string rewrite_descriptor(std::string_view text, bool& ok) {
  using namespace vespra;
  // Empty text has no first letter, so it is mapped to NUL and ends in the default case.
  switch (text.empty() ? '\0' : text[0]) {
    case 'l': {
      shared_string name;
      ok = parse_load_descriptor(text, name);
      return format_load_descriptor(name).str();
    }
    case 'c': {
      packed_colour c;
      ok = parse_colour_descriptor(text, c);
      return format_colour_descriptor(c).str();
    }
    case 'i': {
      fill_descriptor d;
      ok = parse_fill_descriptor(text, d);
      return format_fill_descriptor(d.x, d.y, d.width, d.height, d.colour, d.inner).str();
    }
    case 'd': {
      blend_fill_descriptor d;
      ok = parse_blend_fill_descriptor(text, d);
      return format_blend_fill_descriptor(d.transparency, d.x, d.y, d.width, d.height, d.colour, d.inner).str();
    }
    case 'f': {
      offset_descriptor d;
      ok = parse_offset_descriptor(text, d);
      return format_offset_descriptor(d.x, d.y, d.width, d.height, d.offset, d.inner).str();
    }
    // The fields are those of 'f', but the reader and writer differ; mixing up the pairs would
    // still compile, since both use offset_descriptor.
    case 'm': {
      offset_descriptor d;
      ok = parse_grey_descriptor(text, d);
      return format_grey_descriptor(d.x, d.y, d.width, d.height, d.offset, d.inner).str();
    }
    case 'b': {
      blit_descriptor d;
      ok = parse_blit_descriptor(text, d);
      return format_blit_descriptor(d.x, d.y, d.base, d.source).str();
    }
    case 'r': {
      stretch_descriptor d;
      ok = parse_stretch_descriptor(text, d);
      return format_stretch_descriptor(d.x, d.y, d.width, d.height, d.base, d.source).str();
    }
    case 'a': {
      alpha_descriptor d;
      ok = parse_alpha_descriptor(text, d);
      return format_alpha_descriptor(d.x, d.y, d.base, d.source, d.mask).str();
    }
    case 't': {
      cross_fade_descriptor d;
      ok = parse_cross_fade_descriptor(text, d);
      return format_cross_fade_descriptor(d.step, d.p2, d.speed, d.p4, d.p5, d.x, d.y, d.width, d.height, d.from, d.to)
          .str();
    }
    case 'y': {
      slide_descriptor d;
      ok = parse_slide_descriptor(text, d);
      return format_slide_descriptor(d.step, d.speed, d.distance, d.from, d.to).str();
    }
    // Rows and columns share wipe_descriptor, so only the function names keep 'h' and 'v' apart.
    case 'h': {
      wipe_descriptor d;
      ok = parse_row_wipe_descriptor(text, d);
      return format_row_wipe_descriptor(d.step, d.period, d.p3, d.from, d.to).str();
    }
    case 'v': {
      wipe_descriptor d;
      ok = parse_column_wipe_descriptor(text, d);
      return format_column_wipe_descriptor(d.step, d.period, d.p3, d.from, d.to).str();
    }
    // Like the other cases with an inner or source descriptor, this one passes the nested text on
    // as parsed and does not rewrite it by a further call here.
    case 's': {
      shake_descriptor d;
      ok = parse_shake_descriptor(text, d);
      return format_shake_descriptor(d.step, d.amplitude, d.count, d.p4, d.inner).str();
    }
    case 'o': {
      shared_string inner;
      ok = parse_uncached_descriptor(text, inner);
      // An inner text of "l(x)" comes back as "o(l(x))".
      return "o(" + inner.str() + ")";
    }
    default:
      ok = false;
      return {};
  }
}

}  // namespace test_support
