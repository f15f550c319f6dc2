// "FilePack" and "LIB" archives built from a list of members, the index first
// and the members' bytes after it in the given order, and the PNG members
// these archives store with their heads replaced.
#pragma once

#include "converter/extractors/filepack_archives_format.h"
#include "tests/support/converter/plain_archive_writers.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace test_support {

// "FilePack": names NUL-padded to 32 bytes, then every bit inverted (the
// padding becomes 0xFF); entry i at 12 + 40 i (name, size, offset).
std::vector<std::uint8_t> filepack_pak(const std::vector<archive_entry>& members);

// "LIB\0": entry i at 16 + 48 i; LibPack (name 32, 4 bytes, size, offset) or
// light (name 36, size, offset).
std::vector<std::uint8_t> lib_archive(const std::vector<archive_entry>& members,
                                      const qm::filepack_archives_format::lib_layout& layout);

// A PNG file as a FilePack "pga" member stores it: 11 bytes of its own in place
// of the first 16.
std::vector<std::uint8_t> filepack_pga(const std::vector<std::uint8_t>& png);
// A PNG file with its 8-byte signature replaced ("chr" members, LibPack "pga").
std::vector<std::uint8_t> replaced_signature_png(const std::vector<std::uint8_t>& png);

}  // namespace test_support
