// Drawing and writing fresh compression certificates, for the generator
// command (216); the certificate's layout is shared with the compressor.
#pragma once

#include "common/compression_certificate.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace qm {

using common::compression_certificate;
using common::compression_certificate_size;

// Row i holds the 256 values that byte i of a certificate is drawn from; every
// row is a permutation of 0..255, so no row narrows the certificates drawn.
using certificate_source_row = std::array<std::uint8_t, 256>;
const std::array<certificate_source_row, compression_certificate_size>& certificate_source_table();

// Fills `bytes` from the system's secure random source; false when it fails.
bool secure_random_bytes(std::span<std::uint8_t> bytes);

// A fresh certificate drawn through the table with secure randomness.
bool draw_compression_certificate(compression_certificate& out);

// Writes a fresh certificate to `path` (beside it first, then renamed over it).
// False, leaving `path` as it was, when it could not be written whole (why in
// *error when that was the file system).
bool write_compression_certificate(const std::filesystem::path& path, int* error = nullptr);

}  // namespace qm
