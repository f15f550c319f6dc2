/*
 * Builds archives whose index and data may pass through reversible byte transforms. Each archive
 * function works out where the data begins, forms an entry in plain bytes, lets the edit hook
 * change it, then transforms it where the layout asks and appends it, while a running offset
 * advances by the stored size. Members that may be compressed are coded before the index, since
 * entries give their stored sizes. A hook must keep the entry's length, because data offsets are
 * computed from fixed entry steps.
 */
#include "tests/support/converter/pack_archive_writers.h"

#include "converter/extractors/lost_passage_archive_format.h"
#include "converter/extractors/repipack_archive_format.h"
#include "tests/support/converter/lzss_encoder.h"
#include "tests/support/shared/byte_writer.h"

#include <algorithm>
#include <stdexcept>

namespace test_support {

namespace pf = qm::repipack_archive_format;
namespace lf = qm::lost_passage_archive_format;

namespace {

std::uint32_t load_le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void store_le32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint8_t swap_nibbles(std::uint8_t b) { return static_cast<std::uint8_t>(b >> 4 | b << 4); }
// Swaps the nibbles within each byte but keeps the byte order: 0x12345678 becomes 0x21436587.
std::uint32_t swapped_le32(std::uint32_t v) {
  std::uint8_t b[4];
  store_le32(b, v);
  for (auto& x : b) x = swap_nibbles(x);
  return load_le32(b);
}

std::uint32_t start_key(std::uint32_t cipher) {
  return cipher == 1 ? pf::cipher_1_start : cipher == 2 ? pf::cipher_2_start : 0;
}

void apply(const pack_entry_hook& hook, std::vector<std::uint8_t>& entry, std::size_t i) {
  if (hook) hook(entry, i);
}

}  // namespace

// The next key is derived from the plain word, read before it is overwritten, so a decoder that
// has just recovered that word can follow the same keys. One to three bytes left at the end stay
// plain. The returned key is the one the next word would use.
std::uint32_t encipher_repipack_words(std::uint32_t cipher, std::uint32_t key, std::span<std::uint8_t> block) {
  for (std::size_t i = 0; i + 4 <= block.size(); i += 4) {
    const std::uint32_t w = load_le32(&block[i]);
    store_le32(&block[i], w ^ key);
    if (cipher == 1)
      key += (w << 16 | w >> 16) ^ pf::cipher_1_add;
    else
      key += w + pf::cipher_2_add;
  }
  return key;
}

// Value 3 is the nibble swap layout 2 uses; a value outside 1 to 3 leaves the block as it was.
void scramble_pack_bytes(std::uint32_t cipher, std::span<std::uint8_t> block) {
  for (auto& b : block) {
    if (cipher == 1) {
      const std::uint8_t x = b ^ pf::rotate_xor_key;
      // Rotates left by 2: an x of 0xC1 becomes 0x07.
      b = static_cast<std::uint8_t>(x << 2 | x >> 6);
    } else if (cipher == 2) {
      b ^= pf::xor_key;
    } else if (cipher == 3) {
      b = swap_nibbles(b);
    }
  }
}

std::vector<std::uint8_t> pack_lz_encode(std::span<const std::uint8_t> data) {
  // A match at window position 0 is stored as 4078; adding 18 gives 4096, which is 0 again in the
  // window.
  return lzss_encode(data, {.fill = 0, .start = 0, .position_bias = 18});
}

std::vector<std::uint8_t> repipack_archive(const std::vector<pack_member>& members, const repipack_options& o) {
  const std::uint32_t count = o.count.value_or(static_cast<std::uint32_t>(members.size()));
  byte_writer w;
  if (o.layout == 1) {
    // Rounds the table size up to the alignment: with 52-byte steps and 2048, 3 members give 156
    // and so 2048, while 40 give 2080 and so 4096.
    const std::size_t data =
        (members.size() * pf::plain_step + pf::plain_data_align - 1) / pf::plain_data_align * pf::plain_data_align;
    w.le32(count);
    std::size_t at = data;
    for (std::size_t i = 0; i < members.size(); ++i) {
      byte_writer e;
      e.fixed_name(members[i].name, pf::plain_name).le32(static_cast<std::uint32_t>(at));
      std::vector<std::uint8_t> entry = e.take();
      apply(o.edit_entry, entry, i);
      w.bytes(entry);
      at += members[i].bytes.size();
    }
    if (w.size() < data) w.fill(data - w.size());
    for (const auto& m : members) w.bytes(m.bytes);
  } else if (o.layout == 2) {
    const std::size_t data = pf::swapped_first + members.size() * pf::swapped_step;
    w.le32(count).le32(12).le32(static_cast<std::uint32_t>(data));
    std::size_t at = data;
    for (std::size_t i = 0; i < members.size(); ++i) {
      byte_writer e;
      e.le32(0).le32(swapped_le32(static_cast<std::uint32_t>(members[i].bytes.size())));
      e.le32(swapped_le32(static_cast<std::uint32_t>(at)));
      std::vector<std::uint8_t> entry = e.take();
      apply(o.edit_entry, entry, i);
      w.bytes(entry);
      at += members[i].bytes.size();
    }
    for (const auto& m : members) {
      std::vector<std::uint8_t> b = m.bytes;
      scramble_pack_bytes(3, b);
      w.bytes(b);
    }
  } else {
    const std::uint32_t length = o.key_block_length;
    w.text(pf::repipack_magic).le32(o.version).le32(length);
    // The key block deciphers (whole words only) to a block that ends in the suffix.
    std::vector<std::uint8_t> key_block(length);
    for (std::size_t i = 0; i < length; ++i) key_block[i] = static_cast<std::uint8_t>('a' + i % 26);
    // The suffix needs at least 4 characters. With a length of 18, its last two bytes lie past the
    // final whole word and stay plain.
    if (length >= 4) std::copy(o.suffix.begin(), o.suffix.begin() + 4, key_block.end() - 4);
    encipher_repipack_words(o.cipher, o.cipher == 1 ? pf::cipher_1_probe : pf::cipher_2_probe, key_block);
    w.bytes(key_block).le32(count);

    std::vector<std::vector<std::uint8_t>> stored;
    for (const auto& m : members) {
      std::vector<std::uint8_t> s = m.lz ? pack_lz_encode(m.bytes) : m.bytes;
      if (m.lz && s.size() == m.bytes.size()) s.push_back(0);  // equal sizes would read as stored
      // The cipher goes over the compressed bytes, and its key restarts for each member, so one
      // can be deciphered without the others.
      if (m.data_mode == pf::mode_words)
        encipher_repipack_words(o.cipher, start_key(o.cipher), s);
      else if (m.data_mode == pf::mode_bytes)
        scramble_pack_bytes(o.cipher, s);
      stored.push_back(std::move(s));
    }
    // The header, key block and count are already written, so this is the end of the entry table,
    // counted from the start of the file.
    std::size_t at = w.size() + members.size() * pf::repipack_step;
    for (std::size_t i = 0; i < members.size(); ++i) {
      byte_writer e;
      e.fixed_name(members[i].name, pf::repipack_name).le32(static_cast<std::uint32_t>(at));
      e.le32(static_cast<std::uint32_t>(members[i].bytes.size())).le32(static_cast<std::uint32_t>(stored[i].size()));
      e.le32(members[i].data_mode);
      std::vector<std::uint8_t> entry = e.take();
      apply(o.edit_entry, entry, i);
      // Has to follow the hook, since each key depends on the plain words before it. The key
      // restarts per entry, so an edit does not disturb the next one.
      encipher_repipack_words(o.cipher, start_key(o.cipher), entry);
      w.bytes(entry);
      at += stored[i].size();
    }
    for (const auto& s : stored) w.bytes(s);
  }
  if (o.pad_to_probe && w.size() < pf::probe_bytes) w.fill(pf::probe_bytes - w.size());
  return w.take();
}

std::vector<std::uint8_t> lostpassage_archive(const std::vector<lostpassage_member>& members,
                                              const lostpassage_options& o) {
  const std::uint32_t count = o.count.value_or(static_cast<std::uint32_t>(members.size()));
  const std::size_t data = lf::header + members.size() * lf::step;
  // Keeps the subtraction below from wrapping. A distance of 16 gives the first member offset 16
  // instead of 0.
  if (o.base_before_data > data) throw std::invalid_argument("data base before the file");
  const std::size_t base = data - o.base_before_data;
  byte_writer w;
  w.le32(count).le32(lf::header).le32(static_cast<std::uint32_t>(base));
  std::vector<std::vector<std::uint8_t>> stored;
  for (const auto& m : members) stored.push_back(m.method == lf::method_lz ? pack_lz_encode(m.bytes) : m.bytes);
  std::size_t at = data;
  for (std::size_t i = 0; i < members.size(); ++i) {
    byte_writer e;
    e.fixed_name(members[i].name, lf::name_width);
    e.le32(static_cast<std::uint32_t>(stored[i].size())).le32(static_cast<std::uint32_t>(at - base));
    e.le32(members[i].method).le32(static_cast<std::uint32_t>(members[i].bytes.size()));
    e.fixed_name(members[i].date, lf::date_length);
    e.fill(lf::step - e.size());
    std::vector<std::uint8_t> entry = e.take();
    apply(o.edit_entry, entry, i);
    // 0x12 becomes 0x21 and then 0xDE. Member data does not get this transform.
    for (auto& b : entry) b = static_cast<std::uint8_t>(~swap_nibbles(b));
    w.bytes(entry);
    at += stored[i].size();
  }
  for (const auto& s : stored) w.bytes(s);
  return w.take();
}

}  // namespace test_support
