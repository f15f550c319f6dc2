/*
 * Writes an archive in one pass, which works because the index size follows from the member count
 * alone: the running offset starts just past the index and grows by each member's size as its
 * entry is written. The member bytes must then follow in the same order, or the stored offsets
 * would point at the wrong data. The PNG helpers swap a file's leading bytes for a fixed filler
 * and copy the rest unchanged.
 */
#include "tests/support/converter/filepack_archive_writers.h"

#include "tests/support/shared/byte_writer.h"

#include <stdexcept>

namespace test_support {

namespace {

// Throws rather than letting a size or offset wrap in its 32-bit field.
std::uint32_t u32(std::size_t v) {
  if (v > 0xFFFFFFFFu) throw std::length_error("fixture too large");
  return static_cast<std::uint32_t>(v);
}

// Bytes that are not those of any PNG head.
const std::vector<std::uint8_t> own_head = {0x50, 0x47, 0x41, 0x30, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};

}  // namespace

std::vector<std::uint8_t> filepack_pak(const std::vector<archive_entry>& members) {
  byte_writer w;
  w.text(qm::filepack_archives_format::filepack_magic).le32(u32(members.size()));
  std::size_t offset = qm::filepack_archives_format::filepack_entries_at +
                       qm::filepack_archives_format::filepack_entry_size * members.size();
  for (const auto& m : members) {
    const std::size_t at = w.size();
    w.fixed_name(m.name, qm::filepack_archives_format::filepack_name_width);
    // Runs before the size and offset are appended, so the inversion covers the padded name and
    // leaves those two fields plain.
    w.transform([](std::uint8_t b, std::size_t) { return static_cast<std::uint8_t>(~b); }, at, w.size());
    w.le32(u32(m.bytes.size())).le32(u32(offset));
    offset += m.bytes.size();
  }
  for (const auto& m : members) w.bytes(m.bytes);
  return w.take();
}

std::vector<std::uint8_t> lib_archive(const std::vector<archive_entry>& members,
                                      const qm::filepack_archives_format::lib_layout& layout) {
  byte_writer w;
  w.text(qm::filepack_archives_format::lib_magic).le32(0x00010000).le32(u32(members.size())).le32(0);
  std::size_t offset =
      qm::filepack_archives_format::lib_entries_at + qm::filepack_archives_format::lib_entry_size * members.size();
  for (const auto& m : members) {
    const std::size_t at = w.size();
    w.fixed_name(m.name, layout.name_width);
    // Pads from the end of the name to the size field, nothing when they touch; size_at must not
    // be below name_width, as the subtraction is unsigned.
    w.fill(at + layout.size_at - w.size());
    w.le32(u32(m.bytes.size())).le32(u32(offset));
    w.fill(at + qm::filepack_archives_format::lib_entry_size - w.size());
    offset += m.bytes.size();
  }
  for (const auto& m : members) w.bytes(m.bytes);
  return w.take();
}

std::vector<std::uint8_t> filepack_pga(const std::vector<std::uint8_t>& png) {
  byte_writer w;
  w.bytes(std::span(own_head).first(qm::filepack_archives_format::filepack_pga_own_head));
  // The PNG must be at least as long as the head being dropped. With 11 bytes replacing 16, a
  // 100-byte file becomes 95.
  w.bytes(std::span(png).subspan(qm::filepack_archives_format::png_head.size()));
  return w.take();
}

std::vector<std::uint8_t> replaced_signature_png(const std::vector<std::uint8_t>& png) {
  byte_writer w;
  w.bytes(std::span(own_head).first(qm::filepack_archives_format::replaced_signature_head));
  w.bytes(std::span(png).subspan(qm::filepack_archives_format::png_signature_size));
  return w.take();
}

}  // namespace test_support
