// The RepiPack reader: the word ciphers and byte transforms, the layout probe,
// the three kinds of entries, and the worker.
#include "converter/extractors/repipack_archive.h"

#include "common/byte_order.h"
#include "converter/extractors/repipack_archive_format.h"
#include "converter/toolkit/byte_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

namespace pf = repipack_archive_format;
using common::read_le32;
using common::store_le32;

namespace {

// Recognises three archive layouts, undoes their word ciphers or byte transforms, and turns table
// entries into members that can be written out. Opening runs the probe, which fills stream.layout;
// its first, step and cipher then steer entry reading and decoding, so no entry can be read before
// a probe has succeeded. read_repipack_member reads an entry and leaves behind a fill function,
// which later calls extract_pack_member to set the start key and the filter and copy or unpack the
// data. The running key lives in the stream and is passed through the filter from block to block.
std::uint32_t rotate_left_16(std::uint32_t w) { return w << 16 | w >> 16; }
std::uint8_t swap_nibbles(std::uint8_t b) { return static_cast<std::uint8_t>(b >> 4 | b << 4); }

// Whole little-endian words from `from` deciphered into `to` (which may be the same
// place); a tail of 1 to 3 bytes stays as stored.
template <int cipher>
std::uint32_t decipher_words(std::uint32_t key, const std::uint8_t* from, std::uint8_t* to, std::size_t n) {
  // The next key depends on the word just deciphered, so words must be taken in order from the
  // right start key. With cipher 2, key 5 and stored word 12 give 9, and the next key is 5 + 9
  // plus the constant. The stored word is read before the write, which makes deciphering in place
  // work. The returned key continues the chain, so a block that is not the last must be a multiple
  // of 4 bytes long.
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const std::uint32_t in = read_le32(from + i);
    store_le32(to + i, in ^ key);
    // The rotation spreads over the XOR, so the part that does not wait for the key is
    // ready early and the chain from key to key stays three steps long. The empty asm
    // keeps the compiler from folding the two rotations back into one after the XOR,
    // which puts a fourth step on the chain (a quarter slower).
    if constexpr (cipher == 1) {
      std::uint32_t early = rotate_left_16(in) ^ pf::cipher_1_add;
      asm("" : "+r"(early));
      key += early ^ rotate_left_16(key);
    } else
      key += (in ^ key) + pf::cipher_2_add;
  }
  if (from != to && i < n) std::memcpy(to + i, from + i, n - i);
  return key;
}

template <class F>
void transform_bytes(const std::uint8_t* from, std::uint8_t* to, std::size_t n, F f) {
  for (std::size_t i = 0; i < n; ++i) to[i] = f(from[i]);
}

// Rotates right by two bits, then XORs. The shifts are done in int, and the cast drops what spills
// past 8 bits: 0x05 becomes 0x141, then 0x41, before the XOR.
std::uint8_t rotate_xor(std::uint8_t b) { return static_cast<std::uint8_t>((b >> 2 | b << 6) ^ pf::rotate_xor_key); }
std::uint8_t xor_3d(std::uint8_t b) { return b ^ pf::xor_key; }

// The dot exact, the three letters in any case.
bool is_suffix(const std::uint8_t* p, const char* lower) {
  // Setting bit 0x20 turns an ASCII capital into its small letter, so `lower` must be given in
  // small letters. Four bytes must be readable at p.
  return p[0] == '.' && (p[1] | 0x20) == lower[0] && (p[2] | 0x20) == lower[1] && (p[3] | 0x20) == lower[2];
}

// The suffix's place depends on the length of the name before it, so a range of positions is
// tried. The head must reach four bytes past the last one; probe_pack_layout checks the length
// before calling.
bool has_pcm_suffix(std::span<const std::uint8_t> head) {
  for (std::size_t at = pf::plain_pcm_from; at <= pf::plain_pcm_to; ++at)
    if (is_suffix(head.data() + at, "pcm")) return true;
  return false;
}

// A multiple stays as it is: with `to` 16, 10 gives 16, 16 gives 16 and 0 gives 0. `to` must not
// be 0.
std::uint64_t round_up(std::uint64_t v, std::uint64_t to) { return (v + to - 1) / to * to; }

enum class index_layout { plain, swapped, repipack };

// The cipher number doubles as the layout's mark: 0 and 3 stand for the two layouts without a word
// cipher, and the rest share the RepiPack table.
index_layout layout_of(const pack_layout& l) {
  if (l.cipher == 0) return index_layout::plain;
  if (l.cipher == 3) return index_layout::swapped;
  return index_layout::repipack;
}

// Entry i of the table, for names and notes.
std::string entry_label(const pack_layout& l, std::uint64_t entry_position) {
  // A zero step or a position before the table falls back to index 0, which avoids a division by
  // zero and an unsigned wrap. The label counts from 1: first 100, step 20 and position 140 give
  // item 3.
  const std::uint64_t i = l.step && entry_position >= l.first ? (entry_position - l.first) / l.step : 0;
  return "（項目 " + std::to_string(i + 1) + "）";
}

}  // namespace

// ---- Ciphers and transforms ---------------------------------------------------------

std::uint32_t decipher_repipack_words_1(std::uint32_t key, std::span<std::uint8_t> block) {
  return decipher_words<1>(key, block.data(), block.data(), block.size());
}

std::uint32_t decipher_repipack_words_2(std::uint32_t key, std::span<std::uint8_t> block) {
  return decipher_words<2>(key, block.data(), block.data(), block.size());
}

std::uint32_t decipher_repipack_block(std::uint32_t cipher, std::span<std::uint8_t> block, std::uint32_t key) {
  if (cipher == 1) return decipher_repipack_words_1(key, block);
  if (cipher == 2) return decipher_repipack_words_2(key, block);
  // Other cipher numbers leave both block and key untouched.
  return key;
}

std::uint32_t repipack_start_key(std::uint32_t cipher) {
  if (cipher == 1) return pf::cipher_1_start;
  if (cipher == 2) return pf::cipher_2_start;
  return 0;
}

// The key starts afresh for an entry and the final key is dropped, so table entries can be read in
// any order.
void decipher_repipack_entry(std::uint32_t cipher, std::span<std::uint8_t> entry) {
  decipher_repipack_block(cipher, entry, repipack_start_key(cipher));
}

bool ends_with_dat(std::span<const std::uint8_t> four) { return four.size() >= 4 && is_suffix(four.data(), "dat"); }

// Deciphers the key block in place and accepts the cipher if the result ends in ".dat". The block
// is overwritten whether or not it matches, so callers pass a copy they can spare.
bool probe_repipack_cipher_1(std::span<std::uint8_t> copy) {
  decipher_repipack_words_1(pf::cipher_1_probe, copy);
  return copy.size() >= 4 && ends_with_dat(copy.last(4));
}

bool probe_repipack_cipher_2(std::span<std::uint8_t> copy) {
  decipher_repipack_words_2(pf::cipher_2_probe, copy);
  return copy.size() >= 4 && ends_with_dat(copy.last(4));
}

std::uint32_t detect_repipack_cipher(std::span<const std::uint8_t> key_block) {
  // 4 means that no cipher was found; probe_pack_layout accepts only 1 and 2.
  if (key_block.size() < pf::key_block_min || key_block.size() > pf::key_block_max) return 4;
  std::vector<std::uint8_t> copy(key_block.begin(), key_block.end());
  if (probe_repipack_cipher_1(copy)) return 1;
  // The failed first probe has overwritten the copy, so the second needs the stored bytes again.
  copy.assign(key_block.begin(), key_block.end());
  if (probe_repipack_cipher_2(copy)) return 2;
  return 4;
}

void unscramble_rotate_xor(std::span<std::uint8_t> block) {
  transform_bytes(block.data(), block.data(), block.size(), rotate_xor);
}

void unscramble_xor(std::span<std::uint8_t> block) {
  transform_bytes(block.data(), block.data(), block.size(), xor_3d);
}

void unscramble_swap_nibbles(std::span<std::uint8_t> block) {
  transform_bytes(block.data(), block.data(), block.size(), swap_nibbles);
}

// Passes the block as both source and target, so the bytes change in place. In byte mode no key is
// involved, and the one given comes back unchanged.
std::uint32_t unscramble_pack_block(std::uint32_t cipher, std::span<std::uint8_t> block, std::uint32_t key) {
  return filter_pack_bytes(pf::mode_bytes, cipher, block, block, key);
}

std::uint32_t filter_pack_bytes(std::uint32_t data_mode, std::uint32_t cipher, std::span<const std::uint8_t> from,
                                std::span<std::uint8_t> to, std::uint32_t key) {
  // The shorter span sets the length, so neither side is overrun.
  const std::size_t n = std::min(from.size(), to.size());
  // Only the word ciphers advance the key, and the caller must pass the returned value to the next
  // block. The byte transforms treat bytes alone, so their blocks may be cut anywhere. Pairs of
  // mode and cipher without a transform, such as word mode with cipher 0 or 3, are copied as
  // stored.
  if (data_mode == pf::mode_words && cipher == 1) return decipher_words<1>(key, from.data(), to.data(), n);
  if (data_mode == pf::mode_words && cipher == 2) return decipher_words<2>(key, from.data(), to.data(), n);
  if (data_mode != pf::mode_words && cipher == 1)
    transform_bytes(from.data(), to.data(), n, rotate_xor);
  else if (data_mode != pf::mode_words && cipher == 2)
    transform_bytes(from.data(), to.data(), n, xor_3d);
  else if (data_mode != pf::mode_words && cipher == 3)
    transform_bytes(from.data(), to.data(), n, swap_nibbles);
  else if (from.data() != to.data() && n != 0)
    std::memcpy(to.data(), from.data(), n);
  return key;
}

// Nibbles are swapped within each byte before the bytes are joined: 10 00 00 00 becomes 01 00 00
// 00 and reads as 1.
std::uint32_t read_nibble_swapped_le32(std::span<const std::uint8_t> four) {
  std::uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = swap_nibbles(four[i]);
  return read_le32(b);
}

// ---- Layouts and entries ------------------------------------------------------------

bool probe_pack_layout(std::span<const std::uint8_t> head, std::uint64_t archive_size, pack_layout* layout) {
  // The fixed offsets below are read without further checks, so the length is settled first.
  if (head.size() < pf::probe_bytes) return false;
  const std::uint8_t* h = head.data();
  const std::uint64_t count = read_le32(h);
  pack_layout found;
  // The plain layout is tried first and needs two signs at once: the word at 52 equals the table's
  // size rounded up to the data alignment, and a ".pcm" suffix stands in the expected range.
  if (read_le32(h + 52) == round_up(count * pf::plain_step, pf::plain_data_align) && has_pcm_suffix(head)) {
    found = {count, pf::plain_first, pf::plain_step, 2 * pf::plain_step, 0};
  } else if (read_le32(h + 4) == 12 && read_le32(h + 12) == 0 && read_le32(h + 8) != 0 &&
             read_nibble_swapped_le32(head.subspan(20, 4)) == read_le32(h + 8)) {
    found = {count, pf::swapped_first, pf::swapped_step, pf::swapped_step, 3};
  } else {
    // The last candidate starts with the magic, then has the version at 8, the key block's length
    // at 12 and the block itself at 16. The length is checked before it is used to cut the head.
    if (!std::equal(pf::repipack_magic.begin(), pf::repipack_magic.end(), h)) return false;
    const std::uint32_t length = read_le32(h + 12);
    if (read_le32(h + 8) > pf::repipack_max_version || length < pf::key_block_min || length > pf::key_block_max)
      return false;
    const std::uint32_t cipher = detect_repipack_cipher(head.subspan(16, length));
    if (cipher != 1 && cipher != 2) return false;
    // Count and table follow the key block, so their places depend on its length: 32 bytes would
    // put the count at 48 and the first entry at 52.
    const std::uint64_t n = read_le32(h + 16 + length);
    if (n == 0) return false;
    found = {n, 20u + length, pf::repipack_step, pf::repipack_step, cipher};
  }
  // The whole table must lie in the file; a layout-1 entry reads its successor's offset
  // only when there is one.
  if (found.first + found.count * found.step > archive_size) return false;
  // Written only on success, so a failed probe leaves the caller's layout alone. Null asks for the
  // answer only.
  if (layout) *layout = found;
  return true;
}

pack_status probe_repipack_archive(std::span<const std::uint8_t> bytes, pack_stream& stream) {
  // Too few bytes to probe counts as a read error, unlike a full head that matches no layout.
  if (bytes.size() < pf::probe_bytes) return pack_io_error;
  return probe_pack_layout(bytes.first(pf::probe_bytes), bytes.size(), &stream.layout) ? pack_ok : pack_unrecognised;
}

pack_status open_repipack_archive(const std::filesystem::path& archive, pack_stream& stream) {
  return open_pack_stream(archive, stream, probe_repipack_archive);
}

pack_status open_repipack_archive(std::span<const std::uint8_t> bytes, pack_stream& stream) {
  return open_pack_stream(bytes, stream, probe_repipack_archive);
}

pack_status read_pack_entry(pack_listing_record& record, pack_stream& stream, std::uint32_t* data_mode,
                            std::uint64_t* data_position, std::uint64_t entry_position) {
  record = {};
  record.entry_position = entry_position;
  record.method = "raw";
  const pack_layout& l = stream.layout;
  // The seek stands first, so the subtraction runs only for a position it has accepted. The second
  // test makes sure a whole entry can be read through `e`.
  if (!seek_pack_stream(stream, entry_position) || stream.size() - entry_position < l.step) return pack_io_error;
  const std::uint8_t* e = stream.data.data() + entry_position;
  std::uint32_t mode = 0;
  std::uint64_t position = 0;
  pack_status status = pack_ok;

  switch (layout_of(l)) {
    case index_layout::plain: {
      byte_reader r(stream.data);
      r.seek(entry_position);
      const std::string stored = r.fixed_name(pf::plain_name);
      position = r.le32();
      // A plain entry stores no size, so its end is the next entry's offset, or the archive's end
      // for the last entry. Offsets 2048 and 5000 give a size of 2952.
      const std::uint64_t next = entry_position + l.step;
      const std::uint64_t table_end = l.first + l.count * l.step;
      std::uint64_t end = stream.size();
      if (next < table_end && stream.size() - next >= l.step)
        end = read_le32(stream.data.data() + next + pf::plain_name);
      const std::size_t cut = find_name_start(stored);
      record.path = stored.substr(0, cut);
      record.name = stored.substr(cut);
      mode = pf::mode_words;
      // The status is only noted here; the function runs on, so the caller still gets the position
      // and can word its message by it.
      if (end < position) {
        status = pack_unrecognised;
      } else {
        record.stored_size = record.unpacked_size = end - position;
      }
      stream.position = entry_position + l.step;
      break;
    }
    case index_layout::swapped: {
      // Size and position are nibble-swapped like the data, with the size at 4 and the position at
      // 8 in the entry.
      record.stored_size = record.unpacked_size = read_nibble_swapped_le32({e + 4, 4});
      position = read_nibble_swapped_le32({e + 8, 4});
      mode = pf::mode_bytes;
      // The name comes from the member's first bytes, as many of the four as there are.
      std::uint8_t magic[4] = {};
      // A position outside the archive reads nothing, which leaves the name with ".bin" and no
      // error at this stage.
      const std::size_t have = position < stream.size() ? read_pack_bytes_at(stream, position, magic, 4) : 0;
      for (std::size_t i = 0; i < have; ++i) magic[i] = swap_nibbles(magic[i]);
      const char* ext = ".bin";
      if (have == 4 && std::equal(magic, magic + 4, "RIFF"))
        ext = ".wav";
      else if (have >= 2 && magic[0] == 'B' && magic[1] == 'M')
        ext = ".bmp";
      char name[32];
      // The layout has no names, so the entry's position over the step serves as a hexadecimal
      // number. The table's start is not taken off: position 40 with step 16 gives 00000002.
      std::snprintf(name, sizeof name, "%08llx%s", static_cast<unsigned long long>(entry_position / l.step), ext);
      record.name = name;
      // Here the stream is left behind the sampled bytes, not at the next entry, so callers work
      // out entry positions themselves, as list_pack_entries does.
      stream.position = std::min<std::uint64_t>(position + have, stream.size());
      break;
    }
    case index_layout::repipack: {
      std::uint8_t plain[pf::repipack_step];
      // The entry is deciphered in a local copy, so the archive's bytes stay as stored and the
      // entry can be read again.
      std::copy(e, e + pf::repipack_step, plain);
      decipher_repipack_entry(l.cipher, plain);
      byte_reader r(std::span<const std::uint8_t>(plain, sizeof plain));
      record.name = r.fixed_name(pf::repipack_name);
      position = r.le32();
      record.unpacked_size = r.le32();
      record.stored_size = r.le32();
      mode = r.le32();
      // No flag marks compression: differing sizes mean LZ77 and equal sizes mean stored, the same
      // test extract_pack_member uses.
      if (record.stored_size != record.unpacked_size) record.method = "lz77";
      stream.position = entry_position + l.step;
      break;
    }
  }
  if (data_mode) *data_mode = mode;
  if (data_position) *data_position = position;
  return status;
}

pack_status list_pack_entries(pack_stream& stream, std::vector<pack_listing_record>& records) {
  records.clear();
  // The first entry that fails ends the listing with its status; records read before it stay in
  // the list.
  for (std::uint64_t i = 0; i < stream.layout.count; ++i) {
    pack_listing_record r;
    if (const pack_status s =
            read_pack_entry(r, stream, nullptr, nullptr, stream.layout.first + i * stream.layout.step);
        s != pack_ok)
      return s;
    records.push_back(std::move(r));
  }
  return pack_ok;
}

pack_status extract_pack_member(pack_stream& stream, const pack_listing_record& record, std::uint32_t data_mode,
                                std::uint64_t data_position, pack_sink& sink) {
  // The mode is checked before the empty case, so an empty member with an unknown mode is still
  // refused.
  if (data_mode != pf::mode_words && data_mode != pf::mode_bytes) return pack_unrecognised;
  // An empty member is an empty file wherever it claims to be.
  if (record.stored_size == 0 && record.unpacked_size == 0) return pack_ok;
  if (!seek_pack_stream(stream, data_position)) return pack_io_error;
  // The stream's key still holds whatever the previous member left, and one wrong start key would
  // garble all the words that follow. Resetting it lets members be extracted in any order.
  stream.key = repipack_start_key(stream.layout.cipher);
  sink.data_mode = data_mode;
  sink.filter = filter_pack_bytes;
  if (record.stored_size == record.unpacked_size) return copy_stored_member(stream, sink, record.stored_size);
  return decode_lz77_member(stream, sink, record.stored_size, record.unpacked_size);
}

pack_status read_repipack_member(pack_stream& stream, std::uint64_t entry_position, pack_member& member,
                                 member_output* out) {
  pack_listing_record& record = member.record;
  std::uint32_t mode = 0;
  std::uint64_t& position = member.data_position;
  const pack_status s = read_pack_entry(record, stream, &mode, &position, entry_position);
  // Leaves a note only if an output was given, then passes the status through. An entry without a
  // name is shown by its number.
  const auto refused = [&](pack_status status, std::string_view why) {
    if (out)
      out->note(record.stored_name().empty() ? entry_label(stream.layout, entry_position)
                                             : shown_member_name(record.stored_name()),
                why);
    return status;
  };
  if (s == pack_io_error) return refused(s, "索引の項目を読めません");
  // Of the three layouts only the plain one gets here, when the end lies before the start: either
  // the position is beyond the archive or the next entry points further back.
  if (s != pack_ok)
    return refused(s, position >= stream.size() ? "アーカイブの外を指しています"
                                                : "次の項目の位置がこの項目の位置より前にあります");
  if (mode != pf::mode_words && mode != pf::mode_bytes)
    return refused(pack_unrecognised, "対応していないデータ形式です（" + std::to_string(mode) + "）");
  member.raw = record.stored_size == record.unpacked_size;
  // The function runs after this call has returned, so it captures copies of the record, mode and
  // position instead of references to them.
  member.fill = [record, mode, position](pack_stream& from, pack_sink& sink) {
    return extract_pack_member(from, record, mode, position, sink);
  };
  return pack_ok;
}

namespace {

// A head that names a layout whose table the file cannot hold.
bool names_repipack_table(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= pf::probe_bytes && probe_pack_layout(bytes.first(pf::probe_bytes), UINT64_MAX, nullptr);
}

// Gives the shared pack worker its format-specific parts: the full probe, the head-only probe, the
// member reader and the two messages, in the order pack_family expects.
constexpr pack_family repipack_family{probe_repipack_archive, names_repipack_table, read_repipack_member,
                                      "RepiPack の目次がファイルの外まで続いています",
                                      "RepiPack アーカイブではないか、目次がファイルに合いません"};

}  // namespace

int extract_repipack_archive(platform::ui& ui, const command_args& args) {
  return extract_pack_archive(ui, args.input, args.output, repipack_family);
}

}  // namespace qm
