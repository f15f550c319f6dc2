// Archives with magic signatures built from a list of members: Cafe
// LittleWish's ".hed"/".pac" pair, morapkDx, CherrySoft's MYK00/CHE00 and
// YKC001. Hostile variants are made by patching the result at the offsets
// the layouts in converter/extractors/magic_archives_format.h give.
#pragma once

#include "converter/extractors/magic_archives_format.h"
#include "tests/support/converter/plain_archive_writers.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct ppac_pair {
  std::vector<std::uint8_t> hed;
  std::vector<std::uint8_t> pac;
};
// Entries in order, members laid out one after another from 16 of the ".pac".
// `hed_magic` lets a test write the magic in other letters.
ppac_pair ppac_archive(const std::vector<archive_entry>& members,
                       std::string_view hed_magic = qm::magic_archives_format::ppac_hed_magic);

// One morapkDx member: its name, the bytes stored and the unpacked size the
// index gives (the stored size: kept as is).
struct morapk_entry {
  std::string name;
  std::vector<std::uint8_t> stored;
  std::uint32_t unpacked = 0;
};
// `data` packed with the tests' LZSS encoder, unpacking to data.size().
morapk_entry morapk_packed(std::string name, const std::vector<std::uint8_t>& data);
morapk_entry morapk_stored(std::string name, const std::vector<std::uint8_t>& data);
std::vector<std::uint8_t> morapk_pack(const std::vector<morapk_entry>& members);

// "MYK00"/"CHE00" (or any 5-byte magic): members from 16, the index after them.
std::vector<std::uint8_t> cherrysoft_archive(std::string_view magic, const std::vector<archive_entry>& members);

// "YKC001": members from 24, then the names (each with a NUL, counted in its
// length), then the index to the end of the file.
std::vector<std::uint8_t> ykc_archive(const std::vector<archive_entry>& members);

}  // namespace test_support
