/*
 * Builds the archives from member lists by first adding up the exact length of the index, then
 * writing head, entries, names and member bytes in that order. Offsets count from the start of the
 * file, so the computed length must match what is written, byte for byte. The two "PAK0" forms
 * share one entry writer, which takes the members as pointers into the caller's lists.
 */
#include "tests/support/converter/studio_ego_writers.h"

#include "tests/support/shared/byte_writer.h"

#include <stdexcept>

namespace test_support {

namespace fmt = qm::studio_ego_format;

namespace {

std::uint32_t u32(std::size_t v) {
  if (v > 0xFFFFFFFFu) throw std::length_error("fixture too large");
  return static_cast<std::uint32_t>(v);
}

// `data_at` is a copy that moves on with each member: from 100, sizes 3 and 5 are stored at 100
// and 103. Each entry is 16 bytes.
void file_entries(byte_writer& w, const std::vector<const ego_member*>& members, std::size_t data_at) {
  for (const ego_member* m : members) {
    w.le32(u32(data_at)).le32(u32(m->bytes.size())).fill(8);
    data_at += m->bytes.size();
  }
}

// The length sits in one byte, hence the limit of 255, and no NUL follows the name.
void length_name(byte_writer& w, const std::string& name) {
  if (name.size() > 255) throw std::length_error("name too long");
  w.u8(static_cast<std::uint8_t>(name.size())).text(name);
}

}  // namespace

std::vector<std::uint8_t> ego_name_list(fmt::name_list_variant variant, const std::vector<ego_member>& members,
                                        std::optional<std::uint32_t> first_offset) {
  // The first entry may have a different skip from the later ones. Beyond the skip, an entry takes
  // 8 bytes for offset and size, the name and its NUL: 14 for a 5-letter name.
  std::size_t index = variant.head;
  for (std::size_t i = 0; i < members.size(); ++i)
    index += (i == 0 ? variant.first_skip : variant.later_skip) + 8 + members[i].name.size() + 1;
  byte_writer w;
  w.fill(variant.head);
  std::size_t offset = index;
  for (std::size_t i = 0; i < members.size(); ++i) {
    w.fill(i == 0 ? variant.first_skip : variant.later_skip);
    // A given `first_offset` changes just this stored number; the running offset and the later
    // entries stay as they were.
    w.le32(i == 0 && first_offset ? *first_offset : u32(offset)).le32(u32(members[i].bytes.size()));
    w.text(members[i].name).u8(0);
    offset += members[i].bytes.size();
  }
  for (const auto& m : members) w.bytes(m.bytes);
  return w.take();
}

std::vector<std::uint8_t> ego_pak0_type5(const std::vector<ego_member>& members, std::uint8_t marker,
                                         std::uint8_t separator) {
  // A marker other than these two gets no extra bytes.
  std::size_t extra = marker == fmt::type5_marker_b   ? fmt::type5_extra_b
                      : marker == fmt::type5_marker_v ? fmt::type5_extra_v
                                                      : 0;
  // The 2 stands for the zero byte and the marker; the loop adds one separator per name.
  std::size_t index = fmt::type5_entries_at + fmt::file_entry * members.size() + 2 + extra;
  for (const auto& m : members) index += m.name.size() + 1;
  byte_writer w;
  // 4 + 8 + 4 + 32 bytes bring the writer to 48, where the entries start.
  w.text(fmt::pak0_magic).fill(8).le32(u32(members.size())).fill(32);
  std::vector<const ego_member*> all;
  for (const auto& m : members) all.push_back(&m);
  file_entries(w, all, index);
  w.u8(0).u8(marker).fill(extra);
  for (const auto& m : members) w.text(m.name).u8(separator);
  for (const auto& m : members) w.bytes(m.bytes);
  return w.take();
}

std::vector<std::uint8_t> ego_pak0_type6(const std::vector<ego_folder>& folders, const std::vector<ego_member>& loose,
                                         std::optional<std::vector<std::uint32_t>> firsts) {
  std::vector<const ego_member*> files;
  std::vector<std::uint32_t> first;
  for (const auto& f : folders) {
    // A folder's first index is the number of files before it. Folders of 2 and 3 files give 0 and
    // 2, and the closing entry below adds 5, where the loose files begin. An empty folder repeats
    // the index of the next one.
    first.push_back(u32(files.size()));
    for (const auto& m : f.files) files.push_back(&m);
  }
  first.push_back(u32(files.size()));
  for (const auto& m : loose) files.push_back(&m);
  // Replaces the whole table before the index is measured, so a list of another length still
  // leaves the file offsets right.
  if (firsts) first = *firsts;

  std::size_t index = fmt::type6_table_at + fmt::type6_folder_entry * first.size() + fmt::file_entry * files.size();
  for (const auto& f : folders) index += 1 + f.name.size();
  for (const ego_member* m : files) index += 1 + m->name.size();
  byte_writer w;
  w.text(fmt::pak0_magic).fill(4).le32(u32(first.size())).le32(u32(files.size()));
  for (std::uint32_t f : first) w.fill(4).le32(f);
  file_entries(w, files, index);
  // Folder names come before file names, and the table's closing entry has none.
  for (const auto& f : folders) length_name(w, f.name);
  for (const ego_member* m : files) length_name(w, m->name);
  for (const ego_member* m : files) w.bytes(m->bytes);
  return w.take();
}

}  // namespace test_support
