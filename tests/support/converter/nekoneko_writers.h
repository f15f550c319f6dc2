// 猫猫ソフト's ".sar" archives and ".nbz" voices for the tests. Field offsets
// for hostile patches are in converter/extractors/nekoneko_archive_format.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct sar_entry {
  std::string path;  // the raw path bytes as stored, NULs and all; the writer adds the closing NUL
  std::vector<std::uint8_t> bytes;
};

// Count (16-bit), data base (the end of the index), entries (path, NUL, offset
// from the base, size; all big-endian), then the members in order.
std::vector<std::uint8_t> sar_archive(const std::vector<sar_entry>& members);

// `head` (4 bytes) followed by `content` compressed by libbz2 at `block_size` (1 to 9).
std::vector<std::uint8_t> nbz_file(const std::vector<std::uint8_t>& content, int block_size = 9,
                                   std::string_view head = std::string_view("NBZ\0", 4));

}  // namespace test_support
