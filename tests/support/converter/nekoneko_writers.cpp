/*
 * Writes a ".sar" archive with its index in front, and puts a 4-byte head before bzip2 data for
 * ".nbz".
 */
#include "tests/support/converter/nekoneko_writers.h"

#include "tests/support/shared/byte_writer.h"

#include <bzlib.h>

#include <stdexcept>

namespace test_support {

std::vector<std::uint8_t> sar_archive(const std::vector<sar_entry>& members) {
  // Count and base take 6 bytes, each entry its path, a NUL and two 32-bit numbers: paths of 5 and
  // 7 bytes give 6 + 14 + 16 = 36.
  std::size_t index = 6;
  for (const auto& m : members) index += m.path.size() + 1 + 8;
  byte_writer w;
  w.be16(static_cast<std::uint16_t>(members.size())).be32(static_cast<std::uint32_t>(index));
  std::uint32_t offset = 0;
  for (const auto& m : members) {
    w.text(m.path).u8(0).be32(offset).be32(static_cast<std::uint32_t>(m.bytes.size()));
    offset += static_cast<std::uint32_t>(m.bytes.size());
  }
  for (const auto& m : members) w.bytes(m.bytes);
  return w.take();
}

std::vector<std::uint8_t> nbz_file(const std::vector<std::uint8_t>& content, int block_size, std::string_view head) {
  if (head.size() != 4) throw std::invalid_argument("an .nbz head has 4 bytes");
  // Incompressible input grows under bzip2, so the buffer has 1% and 1024 bytes to spare.
  std::vector<char> packed(content.size() + content.size() / 100 + 1024);
  // Goes in as the buffer's capacity and comes back as the compressed length, which bounds the
  // copy below.
  auto n = static_cast<unsigned>(packed.size());
  std::vector<char> in(content.begin(), content.end());
  if (BZ2_bzBuffToBuffCompress(packed.data(), &n, in.data(), static_cast<unsigned>(in.size()), block_size, 0, 0) !=
      BZ_OK)
    throw std::runtime_error("bzip2 compression failed");
  byte_writer w;
  w.text(head);
  w.bytes(std::span(reinterpret_cast<const std::uint8_t*>(packed.data()), n));
  return w.take();
}

}  // namespace test_support
