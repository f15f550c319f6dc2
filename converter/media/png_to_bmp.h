// PNG to uncompressed bottom-up BMP: RGB and RGBA become 24-bit, grey and
// palette images keep their depth (2-bit widened to 4, 16-bit reduced to 8)
// with a colour table.
#pragma once

#include "converter/toolkit/staged_output.h"

#include <filesystem>
#include <string_view>

namespace qm {

// Why convert_png_to_bmp wrote no BMP.
enum class png_to_bmp_failure {
  none,
  not_read,           // the PNG did not open, or libpng did not read it (damaged, cut, foreign)
  not_written,        // the BMP's write failed: the run has recorded that with its reason
  too_large_for_bmp,  // its BMP would pass the 4 GB that a BMP's sizes hold
  too_large,          // larger than a picture this converter takes
  no_memory,          // the memory for its pixels could not be had
};

// The reason in words for a failure that no one has told yet (a picture too large,
// memory); empty for the others.
std::string_view png_to_bmp_failure_text(png_to_bmp_failure failure);

// 1 when the BMP file was written, else 0 (no box; nothing written on failure),
// with `why` (when given) saying what kept it. `input` is opened as named: a
// file the user picked.
int convert_png_to_bmp(const std::filesystem::path& input, const std::filesystem::path& output,
                       png_to_bmp_failure* why = nullptr);
// The same for an input already open (written_input: a file the run wrote).
int convert_png_to_bmp(conversion_input input, const std::filesystem::path& output, png_to_bmp_failure* why = nullptr);

}  // namespace qm
