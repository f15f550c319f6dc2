/*
 * Assembles package, image, sound and bitmap files field by field, and reads a bitmap back for
 * comparison. The image writers share one 32-byte part header, whose kind and depth select the
 * form of the body after it; finished parts can be nested in a container, and any result can
 * become a package member. Most values are written exactly as passed, so a header can be made to
 * disagree with its data.
 */
#include "tests/support/converter/leaf_writers.h"

#include "converter/extractors/leaf_package_format.h"
#include "tests/support/shared/byte_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace test_support {

namespace {

std::uint32_t le32(const byte_vector& b, std::size_t at) {
  // The top byte is widened to unsigned before the shift, as 0x80 or more would otherwise reach
  // the sign bit of an int. The caller must ensure that four bytes exist at `at`.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

byte_vector leaf_package(const std::vector<archive_entry>& members, std::uint32_t data_base,
                         std::optional<std::uint16_t> count, std::uint16_t magic) {
  byte_writer w;
  // A given count changes only this field; the entries still follow `members`.
  w.le16(magic).le16(count.value_or(static_cast<std::uint16_t>(members.size())));
  const std::size_t index_end = qm::leaf_package_format::package_nominal_base(members.size());
  const std::size_t base = std::max<std::size_t>(data_base, index_end);
  std::size_t at = base;
  for (const auto& m : members) {
    w.fixed_name(m.name, qm::leaf_package_format::package_name_width);
    // Offsets count from data_base even when the index pushes the data further. If the index ends
    // at 68 and data_base is 40, the first member lies at 68 with offset 28; with data_base 100 it
    // lies at 100 with offset 0, after 32 filler bytes.
    w.le32(static_cast<std::uint32_t>(m.bytes.size())).le32(static_cast<std::uint32_t>(at - data_base));
    at += m.bytes.size();
  }
  w.fill(base - w.size());
  for (const auto& m : members) w.bytes(m.bytes);
  return w.take();
}

byte_vector leaf_part_header(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y, std::uint16_t kind,
                             std::uint16_t depth, const std::string& tag) {
  byte_writer b;
  b.le32(w).le32(h).le32(x).le32(y).le16(kind).le16(depth).fixed_name(tag, 12);
  return b.take();
}

byte_vector leaf_plain_image(std::uint32_t w, std::uint32_t h, const std::vector<std::uint32_t>& pixels) {
  byte_writer b;
  b.bytes(leaf_part_header(w, h, 0, 0, 1, 32));
  for (auto p : pixels) b.le32(p);
  return b.take();
}

byte_vector leaf_grey_image(std::uint32_t w, std::uint32_t h, const byte_vector& indices) {
  byte_writer b;
  b.bytes(leaf_part_header(w, h, 0, 0, 1, 8)).bytes(indices);
  return b.take();
}

byte_vector leaf_palette_image(std::uint32_t w, std::uint32_t h, const byte_vector& palette, const byte_vector& indices,
                               std::uint16_t kind) {
  byte_writer b;
  b.bytes(leaf_part_header(w, h, 0, 0, kind, 8)).bytes(palette).bytes(indices);
  return b.take();
}

byte_vector leaf_runs_part(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y,
                           const std::vector<leaf_run>& runs, bool end_mark) {
  byte_writer b;
  b.bytes(leaf_part_header(w, h, x, y, 4, 32));
  for (const auto& r : runs) {
    b.le32(r.advance).le32(static_cast<std::uint32_t>(r.pixels.size()));
    for (auto p : r.pixels) b.le32(p);
  }
  // The mark stands where the next run's advance word would be.
  if (end_mark) b.le32(0xFFFFFFFF);
  return b.take();
}

byte_vector leaf_runs_picture(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y,
                              const std::vector<std::uint32_t>& pixels) {
  std::vector<leaf_run> runs;
  // Row r takes pixels r * w up to (r + 1) * w, so `pixels` needs at least w * h cells. With w =
  // 4, row 2 takes cells 8 to 11.
  for (std::uint32_t r = 0; r < h; ++r)
    runs.push_back({0, std::vector<std::uint32_t>(pixels.begin() + r * w, pixels.begin() + (r + 1) * w)});
  return leaf_runs_part(w, h, x, y, runs);
}

std::uint32_t leaf_control(std::uint32_t rows, std::uint32_t columns, std::uint32_t count, bool toggle_packed,
                           bool bit8) {
  // Nothing is masked, so rows must stay below 256, count below 1024 and columns below 2048 to
  // keep out of neighbouring fields. Rows 1, columns 2 and count 3 give 0x400601.
  return rows | (bit8 ? 1u << 8 : 0) | count << 9 | (toggle_packed ? 1u << 19 : 0) | columns << 21;
}

byte_vector leaf_indexed_runs_part(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y,
                                   const byte_vector& data, bool end_mark) {
  byte_writer b;
  b.bytes(leaf_part_header(w, h, x, y, 4, 9)).bytes(data);
  if (end_mark) b.le32(0xFFFFFFFF);
  return b.take();
}

byte_vector leaf_palette_part(const std::vector<std::uint32_t>& palette) {
  byte_writer b;
  b.bytes(leaf_part_header(0, 0, 0, 0, 0, 32));
  // Fixes the body at 1024 bytes: a short palette is padded with zero entries and a longer one is
  // cut.
  for (std::size_t i = 0; i < 256; ++i) b.le32(i < palette.size() ? palette[i] : 0);
  return b.take();
}

byte_vector leaf_container(std::uint16_t kind, const std::vector<byte_vector>& parts) {
  byte_writer b;
  // The part count travels in the header's width field.
  b.bytes(leaf_part_header(static_cast<std::uint32_t>(parts.size()), 0, 0, 0, kind, 32));
  std::uint32_t offset = 0;
  for (const auto& p : parts) {
    // Offsets count from the end of this table, so parts of 100 and 50 bytes get 0 and 100.
    b.le32(offset);
    offset += static_cast<std::uint32_t>(p.size());
  }
  for (const auto& p : parts) b.bytes(p);
  return b.take();
}

byte_vector leaf_se_member(std::uint8_t channels, std::uint8_t block_align, std::uint16_t rate, std::uint8_t bits,
                           std::uint32_t byte_rate, std::uint32_t data_length, const byte_vector& pcm) {
  byte_writer b;
  // data_length is independent of pcm.size(), so the two may differ.
  b.u8(channels).u8(block_align).le16(rate).u8(bits).u8(0).le32(byte_rate).le32(data_length).le32(0).bytes(pcm);
  return b.take();
}

byte_vector bmp8(std::uint32_t w, std::uint32_t h, const byte_vector& palette, const byte_vector& rows) {
  byte_writer b;
  // 1078 is 14 + 40 + 1024, which holds only for a 1024-byte palette. The rows are copied as
  // given, so they must already be padded to 4 bytes and run bottom row first.
  b.text("BM").le32(static_cast<std::uint32_t>(1078 + rows.size())).le32(0).le32(1078);
  b.le32(40).le32(w).le32(h).le16(1).le16(8).le32(0).le32(static_cast<std::uint32_t>(rows.size()));
  b.le32(0).le32(0).le32(256).le32(0).bytes(palette).bytes(rows);
  return b.take();
}

void make_sparse_sys_a(const std::filesystem::path& path, std::uint64_t size, std::uint16_t magic, unsigned mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + path.string());
  const std::uint8_t head[2] = {static_cast<std::uint8_t>(magic), static_cast<std::uint8_t>(magic >> 8)};
  // ftruncate extends the file without writing data, and the added range reads as zeros. fchmod
  // sets the exact mode whatever the umask, and comes last so that the file is complete before its
  // permissions change. The descriptor is closed before a failure is thrown.
  const bool ok = ::write(fd, head, 2) == 2 && ::ftruncate(fd, static_cast<off_t>(size)) == 0 &&
                  ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path.string());
}

std::optional<bmp_picture> read_bmp(const byte_vector& b) {
  // The 54-byte minimum covers every fixed header read below.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
  bmp_picture p;
  p.file_size = le32(b, 2);
  p.offset = le32(b, 10);
  p.header_size = le32(b, 14);
  p.width = static_cast<std::int32_t>(le32(b, 18));
  p.height = static_cast<std::int32_t>(le32(b, 22));
  p.planes = static_cast<std::uint16_t>(b[26] | b[27] << 8);
  p.bits = static_cast<std::uint16_t>(b[28] | b[29] << 8);
  p.compression = le32(b, 30);
  p.image_size = le32(b, 34);
  p.ppm_x = le32(b, 38);
  p.ppm_y = le32(b, 42);
  p.colours_used = le32(b, 46);
  p.colours_important = le32(b, 50);
  if (p.bits != 8 && p.bits != 24) return std::nullopt;
  if (p.bits == 8) {
    if (b.size() < 54 + 1024) return std::nullopt;
    p.palette.assign(b.begin() + 54, b.begin() + 54 + 1024);
  }
  const std::size_t bpp = p.bits / 8;
  // Rows are padded to 4 bytes: width 5 at 24 bits gives 15, rounded to 16. A negative width makes
  // this value meaningless, but the sign test on the next line comes before its use.
  const std::size_t row = (p.width * bpp + 3) & ~std::size_t{3};
  if (p.width < 0 || p.height < 0 || p.offset + row * p.height > b.size()) return std::nullopt;
  p.cells.resize(static_cast<std::size_t>(p.width) * p.height);
  for (std::int32_t r = 0; r < p.height; ++r) {
    // The file stores the bottom row first, so with height 3 output row 0 comes from stored row 2.
    const std::size_t at = p.offset + row * (p.height - 1 - r);
    for (std::int32_t c = 0; c < p.width; ++c) {
      const std::size_t x = at + c * bpp;
      // Stored bytes 0x10, 0x20, 0x30 become the cell 0x302010.
      p.cells[r * p.width + c] = bpp == 1 ? b[x] : b[x] | b[x + 1] << 8 | b[x + 2] << 16;
    }
  }
  return p;
}

}  // namespace test_support
