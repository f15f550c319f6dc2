/*
 * Puts the compress header in front of a body, either given by the caller or made by the LZSS
 * encoder.
 */
#include "tests/support/converter/szdd_writer.h"

#include "converter/toolkit/lz_expand.h"
#include "tests/support/converter/lzss_encoder.h"
#include "tests/support/shared/byte_writer.h"

namespace test_support {

// The stated size is written as given, even where it disagrees with the body.
std::vector<std::uint8_t> szdd_file(std::uint32_t stated_size, std::span<const std::uint8_t> body,
                                    std::uint8_t name_char) {
  byte_writer w;
  w.bytes(qm::szdd_magic).u8(qm::szdd_method).u8(name_char).le32(stated_size).bytes(body);
  return w.take();
}

std::vector<std::uint8_t> szdd_compress(std::span<const std::uint8_t> data, std::uint8_t name_char) {
  lzss_encode_options o;
  // Window fill and start come from the expander's own settings, since references into the window
  // depend on both.
  o.fill = qm::szdd_lzss.fill;
  o.start = qm::szdd_lzss.start;
  const auto body = lzss_encode(data, o);
  return szdd_file(static_cast<std::uint32_t>(data.size()), body, name_char);
}

}  // namespace test_support
