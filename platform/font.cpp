/*
 * Steps through a CP932 name by one or two bytes, so a two-byte character starting at offset 30 is
 * dropped whole, leaving 30 bytes.
 */
#include "platform/font.h"

#include "platform/text.h"

namespace platform {

std::string cut_face_name(std::string_view cp932_face) {
  constexpr std::size_t field_bytes = 31;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < cp932_face.size();) {
    std::size_t n = is_cp932_lead_byte(static_cast<unsigned char>(cp932_face[i])) && i + 1 < cp932_face.size() ? 2 : 1;
    if (i + n > field_bytes) break;
    i += n;
    kept = i;
  }
  return std::string(cp932_face.substr(0, kept));
}

}  // namespace platform
