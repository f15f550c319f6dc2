// うたわれるもの's files built from their parts: ".a" packages, image members
// of every form and container, se.a sounds, 8-bit BMPs and a sparse sys.a;
// and a BMP reader that turns a written picture back into rows of cells.
#pragma once

#include "tests/support/converter/plain_archive_writers.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

using byte_vector = std::vector<std::uint8_t>;

// ".a": magic, count (the number of entries unless given), 32-byte entries, then the members
// from `data_base` (or right after the index when it reaches further), offsets from the base.
byte_vector leaf_package(const std::vector<archive_entry>& members, std::uint32_t data_base,
                         std::optional<std::uint16_t> count = std::nullopt, std::uint16_t magic = 0xAF1E);

// A 32-byte part header; `tag` goes into bytes 20-31.
byte_vector leaf_part_header(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y, std::uint16_t kind,
                             std::uint16_t depth, const std::string& tag = "");

// Top-level forms. Pixels are 32-bit cells (blue in the low byte), palettes 1024 bytes.
byte_vector leaf_plain_image(std::uint32_t w, std::uint32_t h, const std::vector<std::uint32_t>& pixels);
byte_vector leaf_grey_image(std::uint32_t w, std::uint32_t h, const byte_vector& indices);
byte_vector leaf_palette_image(std::uint32_t w, std::uint32_t h, const byte_vector& palette, const byte_vector& indices,
                               std::uint16_t kind = 7);

// One run of a run-coded part: the advance word (rows in bits 0-7, columns in 16-31) and the pixels.
struct leaf_run {
  std::uint32_t advance;
  std::vector<std::uint32_t> pixels;
};
inline std::uint32_t leaf_advance(std::uint32_t rows, std::uint32_t columns) { return rows | columns << 16; }
// Kind 4, depth 32: the runs, then -1 unless `end_mark` is false.
byte_vector leaf_runs_part(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y,
                           const std::vector<leaf_run>& runs, bool end_mark = true);
// A whole w x h picture as run-coded rows (one run a row, at most w pixels each).
byte_vector leaf_runs_picture(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y,
                              const std::vector<std::uint32_t>& pixels);

// A palette-run control word.
std::uint32_t leaf_control(std::uint32_t rows, std::uint32_t columns, std::uint32_t count, bool toggle_packed = false,
                           bool bit8 = false);
// Kind 4, depth 9: `data` is the control words and pixel bytes in order, then -1 unless `end_mark` is false.
byte_vector leaf_indexed_runs_part(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y,
                                   const byte_vector& data, bool end_mark = true);
// Kind 0, depth 32: 256 palette entries.
byte_vector leaf_palette_part(const std::vector<std::uint32_t>& palette);
// Layered (kind 0x40) or tiled (0x80) container: count, offsets, parts.
byte_vector leaf_container(std::uint16_t kind, const std::vector<byte_vector>& parts);

// se.a member: 18-byte header, then the PCM bytes.
byte_vector leaf_se_member(std::uint8_t channels, std::uint8_t block_align, std::uint16_t rate, std::uint8_t bits,
                           std::uint32_t byte_rate, std::uint32_t data_length, const byte_vector& pcm);

// An 8-bit BMP with a 40-byte header and its 1024-byte palette.
byte_vector bmp8(std::uint32_t w, std::uint32_t h, const byte_vector& palette, const byte_vector& rows);

// A sparse file of `size` bytes beginning with the magic, `mode` as given.
void make_sparse_sys_a(const std::filesystem::path& path, std::uint64_t size, std::uint16_t magic = 0xAF1E,
                       unsigned mode = 0640);

// A written BMP read back: header fields and, top row first, one cell per pixel (three
// bytes blue, green, red, or the index of an 8-bit file).
struct bmp_picture {
  std::uint32_t file_size = 0, offset = 0, header_size = 0, image_size = 0;
  std::int32_t width = 0, height = 0;
  std::uint16_t planes = 0, bits = 0;
  std::uint32_t compression = 0, ppm_x = 0, ppm_y = 0, colours_used = 0, colours_important = 0;
  byte_vector palette;
  std::vector<std::uint32_t> cells;
};
std::optional<bmp_picture> read_bmp(const byte_vector& bytes);

}  // namespace test_support
