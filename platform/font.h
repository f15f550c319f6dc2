// Glyphs for the runner's message text: one character of a CP932 code inked
// into a square cell, from a face chosen by name, cell side and weight.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Why a face could not be made ready; the caller names the step in its log.
enum class font_status {
  ok,
  no_context,  // the font machinery itself did not start
  no_face,     // no face for the name, or it would not open at that size
  no_cell,     // the cell could not be made
};

class glyph_source {
 public:
  virtual ~glyph_source() = default;

  // Makes the face named `cp932_face` (a name the system does not know falls
  // back to the best Japanese match) current at a cell of h × h pixels, the
  // em being h; bold is synthesised where the face has none.
  virtual font_status open(std::string_view cp932_face, std::int32_t h, bool bold) = 0;

  // The ink of one CP932 code (a byte, or lead × 256 + trail) in the current
  // face: h × h bytes, row by row, 1 where the character is inked. Codes below
  // 0x20 and codes with no character in the face have no ink. Valid until the
  // next call. Only after a successful open.
  virtual const std::uint8_t* ink(std::int32_t code) = 0;

  // Forgets the current face.
  virtual void close() = 0;
};

// A face name as the system's 32-byte face field holds it: at most 31 bytes,
// cut before a CP932 character that would not fit whole.
std::string cut_face_name(std::string_view cp932_face);

}  // namespace platform
