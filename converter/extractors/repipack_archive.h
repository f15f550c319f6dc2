// The RepiPack archives: three index layouts (a plain table sized by the next
// entry's offset, a nibble-swapped one named from each member's first bytes,
// and the "RepiPack" table under a word cipher told by its key block), their
// word ciphers and byte transforms (the members' data filters), and the
// worker. Members go through the pack layer (pack_stream.h).
#pragma once

#include "converter/extractors/member_output.h"
#include "converter/extractors/pack_stream.h"
#include "converter/toolkit/command_args.h"
#include "platform/ui.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace qm {

// ---- RepiPack ciphers and transforms -------------------------------------------------

std::uint32_t decipher_repipack_words_1(std::uint32_t key, std::span<std::uint8_t> block);
std::uint32_t decipher_repipack_words_2(std::uint32_t key, std::span<std::uint8_t> block);
std::uint32_t decipher_repipack_block(std::uint32_t cipher, std::span<std::uint8_t> block, std::uint32_t key);
std::uint32_t repipack_start_key(std::uint32_t cipher);
void decipher_repipack_entry(std::uint32_t cipher, std::span<std::uint8_t> entry);
bool probe_repipack_cipher_1(std::span<std::uint8_t> key_block_copy);
bool probe_repipack_cipher_2(std::span<std::uint8_t> key_block_copy);
// 1 or 2, or 4 when neither cipher turns the block's end into ".DAT".
std::uint32_t detect_repipack_cipher(std::span<const std::uint8_t> key_block);
bool ends_with_dat(std::span<const std::uint8_t> four);
void unscramble_rotate_xor(std::span<std::uint8_t> block);
void unscramble_xor(std::span<std::uint8_t> block);
void unscramble_swap_nibbles(std::span<std::uint8_t> block);
std::uint32_t unscramble_pack_block(std::uint32_t cipher, std::span<std::uint8_t> block, std::uint32_t key);
std::uint32_t read_nibble_swapped_le32(std::span<const std::uint8_t> four);
// A member's data filter (pack_filter): the word cipher for data mode 1, the byte
// transform otherwise, from `from` into `to`, which may be the same place; returns the
// running key.
std::uint32_t filter_pack_bytes(std::uint32_t data_mode, std::uint32_t cipher, std::span<const std::uint8_t> from,
                                std::span<std::uint8_t> to, std::uint32_t key);

// ---- RepiPack reader ----------------------------------------------------------------

// Recognises a layout from the archive's first 148 bytes and its size (an index that does
// not fit the file is not recognised). Fills `layout` when given.
bool probe_pack_layout(std::span<const std::uint8_t> head, std::uint64_t archive_size, pack_layout* layout);
// The family's probe (pack_probe): 0, 2 when no layout fits, 6 for fewer than 148 bytes.
pack_status probe_repipack_archive(std::span<const std::uint8_t> bytes, pack_stream& stream);
// Opens an archive through the pack stream with that probe: 0, 2 when no layout fits, 6
// when the file does not open or holds fewer than 148 bytes.
pack_status open_repipack_archive(const std::filesystem::path& archive, pack_stream& stream);
// The same over bytes in memory (they must outlive the stream).
pack_status open_repipack_archive(std::span<const std::uint8_t> bytes, pack_stream& stream);

// Reads the entry at `entry_position`; reports the member's data mode and absolute data
// position. 6 when the entry does not lie in the archive; 2 (with the name filled) for a
// layout-1 entry whose next offset lies below its own.
pack_status read_pack_entry(pack_listing_record& record, pack_stream& stream, std::uint32_t* data_mode,
                            std::uint64_t* data_position, std::uint64_t entry_position);

// Every entry of an opened archive, in index order; stops at the first that fails.
pack_status list_pack_entries(pack_stream& stream, std::vector<pack_listing_record>& records);

// Writes one member of a listed entry into `sink` (through the member's filter, copied or
// LZ-decoded): 0, 2 for a data mode other than 1 and 2, 6 when its data end early.
pack_status extract_pack_member(pack_stream& stream, const pack_listing_record& record, std::uint32_t data_mode,
                                std::uint64_t data_position, pack_sink& sink);

// The member of the entry at `entry_position`, as the member writer takes it
// (pack_entry_reader): 0, or why it cannot be written, noted in `out` when given.
pack_status read_repipack_member(pack_stream& stream, std::uint64_t entry_position, pack_member& member,
                                 member_output* out);

// The worker of the RepiPack command: 1 when every member was written; 0 when the archive
// does not open, is not recognised, or some member was not written (listed in one box).
int extract_repipack_archive(platform::ui& ui, const command_args& args);

}  // namespace qm
