// RepiPack (all three index layouts) and LostPassage archives built from a
// list of members, so that a test reads "these members in, these files out".
// Knobs reach the hostile variants: any count, key-block length or suffix, and
// a hook that edits each plain entry before it is enciphered or scrambled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace test_support {

struct pack_member {
  std::string name;  // CP932 bytes as the index stores them
  std::vector<std::uint8_t> bytes;
  bool lz = false;              // RepiPack layout 3: LZSS-coded (never as long as its bytes)
  std::uint32_t data_mode = 1;  // RepiPack layout 3: 1 word cipher, 2 byte transform, other as stored
};

// Each entry as it stands before it is enciphered (layout 3) or written (1, 2), and its
// index; the hook may change any byte.
using pack_entry_hook = std::function<void(std::vector<std::uint8_t>& entry, std::size_t index)>;

struct repipack_options {
  int layout = 3;             // 1 plain 52-byte entries, 2 nibble-swapped 12-byte entries, 3 "RepiPack"
  std::uint32_t cipher = 1;   // layout 3: 1 or 2
  std::uint32_t version = 1;  // layout 3
  std::uint32_t key_block_length = 16;
  std::string suffix = ".DAT";              // the key block's last four bytes once deciphered
  std::optional<std::uint32_t> count = {};  // the stored count, when not the members'
  bool pad_to_probe = true;                 // pad the file to the probe's 148 bytes
  pack_entry_hook edit_entry = {};
};

// Layout 1: data from count x 52 rounded up to 2048; the last member runs to the end.
// Layout 2: members nibble-swapped from the end of the table. Layout 3: entries and data
// enciphered as each member's data mode says; LZ members coded for the re-based window.
std::vector<std::uint8_t> repipack_archive(const std::vector<pack_member>& members,
                                           const repipack_options& options = {});

// Where layout 3's entries begin.
inline std::size_t repipack_entries_at(std::uint32_t key_block_length) { return 20 + key_block_length; }

// The inverses of the readers' transforms, for fixtures that build their own bytes.
std::uint32_t encipher_repipack_words(std::uint32_t cipher, std::uint32_t key, std::span<std::uint8_t> block);
void scramble_pack_bytes(std::uint32_t cipher, std::span<std::uint8_t> block);
// LZSS for the pack layer's decoder (window re-based to 0, 18 added to stored positions).
std::vector<std::uint8_t> pack_lz_encode(std::span<const std::uint8_t> data);

struct lostpassage_member {
  std::string name;  // path and name, CP932
  std::vector<std::uint8_t> bytes;
  std::uint32_t method = 0;  // 0 stored, 1 LZSS; others store the bytes as they are
  std::string date = "2004/05/06 07:08:09";
};

struct lostpassage_options {
  std::uint32_t base_before_data = 0;  // the data base lies this far before the first member
  std::optional<std::uint32_t> count = {};
  pack_entry_hook edit_entry = {};  // on the plain 100-byte entry
};

std::vector<std::uint8_t> lostpassage_archive(const std::vector<lostpassage_member>& members,
                                              const lostpassage_options& options = {});

}  // namespace test_support
