// PDT10 images (the Key/VisualArt's engine and several other titles) into
// 24-bit BMP files: every "*.pdt" of a folder becomes "<base>.bmp".
#pragma once

#include "converter/toolkit/byte_reader.h"
#include "converter/toolkit/command_args.h"
#include "platform/ui.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct pdt10_header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// 0, -1 the file does not open, -2 not a PDT10 file (shorter than its header,
// or its 8-byte magic is wrong).
int read_pdt10_header(pdt10_header& out, std::span<const std::uint8_t> file);
int read_pdt10_header(pdt10_header& out, const std::filesystem::path& path);
// 0 when the file holds a whole header with the full magic, else -2.
int check_pdt10_file(std::span<const std::uint8_t> file);

// An image for a 24-bit BMP. The record owns its pixel block: the rows from
// the top, 3 x width bytes each with nothing between them, as the decoder
// makes them; the BMP file gets them last row first, each padded to 4 bytes.
struct bmp_image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bits_per_pixel = 0;
  std::unique_ptr<std::uint8_t[]> pixels;

  std::size_t pixel_row_bytes() const { return std::size_t{bits_per_pixel} / 8 * width; }
  std::size_t block_bytes() const { return pixel_row_bytes() * height; }
  // A row in the file: ((24 x width + 31) / 32) x 4 bytes.
  std::size_t file_row_bytes() const { return (std::size_t{bits_per_pixel} * width + 31) / 32 * 4; }
  std::uint8_t* row(std::uint32_t y) const { return pixels.get() + pixel_row_bytes() * y; }
};

// Allocates the record's block (the decoder writes every byte of it); false
// when it cannot be had.
bool alloc_bmp_pixels(bmp_image& image);
void free_bmp_pixels(bmp_image& image);

// Results of decode_pdt10_image.
enum pdt10_status : int {
  pdt10_ok = 0,
  pdt10_size_mismatch = -1,  // the record asks for another size or depth than the file's
  pdt10_bad_header = -2,     // not a PDT10 file, a side of 0, or more pixels than the data can make
  pdt10_no_memory = -3,
  pdt10_data_cut = -4,  // the colour data ends before the last pixel
};

// The decoder between rows: the position in the colour data, the flags, and
// the image's pixel array, which back-references read (none before the first
// pixel is black).
struct pdt10_row_state {
  byte_reader data;
  std::uint8_t flags = 0;
  std::uint8_t mask = 0;
  std::uint32_t width = 0;
  std::uint8_t* pixels = nullptr;  // 3 bytes a pixel, rows from the top
  std::size_t capacity = 0;        // pixels the array holds
  std::size_t produced = 0;        // pixels decoded (a reference may run past the array)
  std::size_t output = 0;          // pixels already handed out as rows
};

// Decodes as far as the next row of `width` pixels needs and returns that row
// (3 x width bytes of the array). Throws format_error when the data ends first.
std::span<const std::uint8_t> decode_pdt10_row(pdt10_row_state& state);

// Decodes a whole file into the record. A record without a size takes the
// file's (24 bits per pixel); one with a size must match it.
int decode_pdt10_image(std::span<const std::uint8_t> file, bmp_image& image);

// 1 when the file was read and decoded, else 0; `status` gets the decoder's result
// (or -2 when the file does not open or does not start "PDT10").
int load_pdt10_image(bmp_image& image, const std::filesystem::path& path, int* status = nullptr);

// The 54-byte BMP file and information headers; `pixel_bytes` gets the block's size.
std::array<std::uint8_t, 54> build_bmp_header(const bmp_image& image, std::uint32_t& pixel_bytes);
// 0 written, -1 cannot create, -2 a write failed. Written under a temporary
// name, it replaces an existing file only when complete.
int write_bmp_file(const bmp_image& image, const std::filesystem::path& path);

// 0 written, -1 failed (no BMP written); `why` gets the reason in words.
int convert_pdt10_to_bmp(const std::filesystem::path& pdt, const std::filesystem::path& bmp,
                         std::string* why = nullptr);

// Every "*.pdt" of the input folder into the output folder. 1 when every file
// found became a BMP; 0 when none was found (quietly, the reason on standard
// error) or after a box listing the files that did not. The mode is not looked at.
int convert_pdt10_folder(platform::ui& ui, const command_args& args, std::string_view mode);

}  // namespace qm
