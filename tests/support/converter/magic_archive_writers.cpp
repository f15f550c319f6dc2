/*
 * Serialises member lists into several archive layouts, each function returning the finished
 * bytes. Where the index comes first, offsets are computed ahead of the data; where it comes last,
 * a zero placeholder in the header is patched once the index position is known. Index and data
 * loops walk the members in the same order, which keeps the stored offsets and sizes true.
 */
#include "tests/support/converter/magic_archive_writers.h"

#include "tests/support/converter/lzss_encoder.h"
#include "tests/support/shared/byte_writer.h"

#include <stdexcept>

namespace test_support {

namespace {

std::uint32_t u32(std::size_t v) {
  if (v > 0xFFFFFFFFu) throw std::length_error("fixture too large");
  return static_cast<std::uint32_t>(v);
}

}  // namespace

ppac_pair ppac_archive(const std::vector<archive_entry>& members, std::string_view hed_magic) {
  byte_writer hed, pac;
  hed.text(hed_magic).fill(8);
  pac.text(qm::magic_archives_format::ppac_pac_magic).fill(8);
  // Offsets count from the first member, not from the start of the ".pac": members of 5 and 7
  // bytes get 0 and 5.
  std::size_t offset = 0;
  for (const auto& m : members) {
    hed.fixed_name(m.name, qm::magic_archives_format::ppac_name_width)
        .fill(6)
        .le32(u32(offset))
        .le32(u32(m.bytes.size()))
        .fill(8);
    pac.bytes(m.bytes);
    offset += m.bytes.size();
  }
  return {hed.take(), pac.take()};
}

morapk_entry morapk_packed(std::string name, const std::vector<std::uint8_t>& data) {
  return {std::move(name), lzss_encode(data), u32(data.size())};
}

morapk_entry morapk_stored(std::string name, const std::vector<std::uint8_t>& data) {
  return {std::move(name), data, u32(data.size())};
}

std::vector<std::uint8_t> morapk_pack(const std::vector<morapk_entry>& members) {
  byte_writer w;
  w.text(qm::magic_archives_format::morapk_magic).le32(u32(members.size()));
  // These offsets are absolute, so the whole index is counted in before the first entry is
  // written.
  std::size_t offset =
      qm::magic_archives_format::morapk_entries_at + qm::magic_archives_format::morapk_entry_size * members.size();
  for (const auto& m : members) {
    w.fixed_name(m.name, qm::magic_archives_format::morapk_name_width)
        .le32(u32(offset))
        .le32(m.unpacked)
        .le32(u32(m.stored.size()));
    offset += m.stored.size();
  }
  for (const auto& m : members) w.bytes(m.stored);
  return w.take();
}

std::vector<std::uint8_t> cherrysoft_archive(std::string_view magic, const std::vector<archive_entry>& members) {
  byte_writer w;
  w.text(magic).fill(3).le16(static_cast<std::uint16_t>(members.size())).le32(0).fill(2);
  for (const auto& m : members) w.bytes(m.bytes);
  // The writer's size equals the index position only here, after the last member and before the
  // first entry.
  w.patch_le32(qm::magic_archives_format::cherrysoft_index_at, u32(w.size()));
  // Entries hold no offset, so a member is located by adding up the sizes before it.
  for (const auto& m : members)
    w.fixed_name(m.name, qm::magic_archives_format::cherrysoft_name_width).le32(u32(m.bytes.size()));
  return w.take();
}

std::vector<std::uint8_t> ykc_archive(const std::vector<archive_entry>& members) {
  byte_writer w;
  w.text(qm::magic_archives_format::ykc_magic).fill(1).fill(8).le32(0).le32(0);
  std::vector<std::size_t> data_at, name_at;
  for (const auto& m : members) {
    data_at.push_back(w.size());
    w.bytes(m.bytes);
  }
  for (const auto& m : members) {
    name_at.push_back(w.size());
    w.zname(m.name);
  }
  w.patch_le32(qm::magic_archives_format::ykc_index_at, u32(w.size()));
  // A name of 6 bytes is given as 7, because its closing NUL counts.
  for (std::size_t i = 0; i < members.size(); ++i)
    w.le32(u32(name_at[i]))
        .le32(u32(members[i].name.size() + 1))
        .le32(u32(data_at[i]))
        .le32(u32(members[i].bytes.size()))
        .le32(0);
  return w.take();
}

}  // namespace test_support
