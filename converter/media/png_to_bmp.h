// PNG to uncompressed bottom-up BMP: RGB and RGBA become 24-bit, grey and
// palette images keep their depth (2-bit widened to 4, 16-bit reduced to 8)
// with a colour table.
#pragma once

#include "converter/toolkit/staged_output.h"

#include <filesystem>

namespace qm {

// 1 when the BMP file was written, else 0 (no box; nothing written on failure).
// `input` is opened as named: a file the user picked.
int convert_png_to_bmp(const std::filesystem::path& input, const std::filesystem::path& output);
// The same for an input already open (written_input: a file the run wrote).
int convert_png_to_bmp(conversion_input input, const std::filesystem::path& output);

}  // namespace qm
