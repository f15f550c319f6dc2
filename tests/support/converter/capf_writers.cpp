/*
 * Builds archive and voice fixtures in memory, along with the results a reader should get from
 * them. The voice writer walks a list of operations once, packing them into four streams and
 * computing the expected samples in the same pass, so the two must stay in step. Its header stores
 * stream offsets relative to a fixed base, which wpd_streams_of turns back into absolute
 * positions. Finished members can be wrapped by the archive writer, and the samples can be put
 * into a wave file for comparison.
 */
#include "tests/support/converter/capf_writers.h"

#include "converter/extractors/capf_archive_format.h"
#include "tests/support/shared/byte_writer.h"

#include <stdexcept>

namespace test_support {

namespace {

// Throws rather than cutting a size that does not fit the 32-bit fields.
std::uint32_t u32(std::size_t v) {
  if (v > 0xFFFFFFFFu) throw std::length_error("fixture too large");
  return static_cast<std::uint32_t>(v);
}

// Reads with at(), so a member too short for the field throws std::out_of_range.
std::uint32_t le32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b.at(at)} | std::uint32_t{b.at(at + 1)} << 8 | std::uint32_t{b.at(at + 2)} << 16 |
         std::uint32_t{b.at(at + 3)} << 24;
}

}  // namespace

// Operands must fit their field: 4 bits for codes 1 and 2, 8 for 3, 4 and 7, 12 for 5 and 6. The
// streams keep just those bits while v and the repeat count use the whole operand, so a larger one
// would make bytes and samples disagree.
wpd_member wpd_voice(const std::vector<wpd_op>& ops, const wpd_options& options) {
  std::vector<std::uint8_t> op_stream((ops.size() * 3 + 7) / 8), nibbles, bytes, words;
  bool high = false;
  // Fills the low half of a byte first, so 3 and then 10 give 0xA3. The half-filled state carries
  // over from one operation to the next, whatever codes lie between.
  auto nibble = [&](std::int32_t x) {
    if (!high)
      nibbles.push_back(static_cast<std::uint8_t>(x & 0x0F));
    else
      nibbles.back() = static_cast<std::uint8_t>(nibbles.back() | (x & 0x0F) << 4);
    high = !high;
  };

  // The samples as the format defines them: v wraps in 32 bits, a sample is the low 16 bits of v x 8.
  std::vector<std::int16_t> samples;
  // Unsigned, so that wrapping is well defined. A v of 0x1000 gives 0x8000, which is the sample
  // -32768.
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const wpd_op& o = ops[i];
    // Codes are packed from the lowest bit up and may straddle bytes: operation 2 starts at bit 6,
    // so its top bit is bit 0 of the next byte.
    for (int bit = 0; bit < 3; ++bit)
      if (o.code >> bit & 1) op_stream[(3 * i + bit) / 8] |= static_cast<std::uint8_t>(1u << ((3 * i + bit) % 8));
    std::size_t count = 1;
    switch (o.code) {
      case 0:
        words.push_back(static_cast<std::uint8_t>(o.operand));
        words.push_back(static_cast<std::uint8_t>(o.operand >> 8));
        v = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(o.operand)));
        break;
      case 1:
        nibble(o.operand);
        v += static_cast<std::uint32_t>(o.operand);
        break;
      case 2:
        nibble(o.operand);
        v -= static_cast<std::uint32_t>(o.operand);
        break;
      case 3:
        bytes.push_back(static_cast<std::uint8_t>(o.operand));
        v += static_cast<std::uint32_t>(o.operand);
        break;
      case 4:
        bytes.push_back(static_cast<std::uint8_t>(o.operand));
        v -= static_cast<std::uint32_t>(o.operand);
        break;
      case 5:
      case 6:
        // The 12-bit operand is split, high four bits to the nibbles and low eight to the bytes:
        // 0x123 stores 1 and 0x23.
        nibble(o.operand >> 8);
        bytes.push_back(static_cast<std::uint8_t>(o.operand));
        if (o.code == 5)
          v += static_cast<std::uint32_t>(o.operand);
        else
          v -= static_cast<std::uint32_t>(o.operand);
        break;
      default:
        bytes.push_back(static_cast<std::uint8_t>(o.operand));
        // Repeats the current value without changing it; an operand of 0 yields no sample.
        count = static_cast<std::size_t>(o.operand);
        break;
    }
    samples.insert(samples.end(), count, static_cast<std::int16_t>(static_cast<std::uint16_t>(v * 8u)));
  }
  // A shorter length given in the options trims the expected samples but not the streams. A longer
  // one is written to the header as it is and adds no samples.
  const std::uint32_t length = options.data_length.value_or(u32(samples.size() * 2));
  if (samples.size() > length / 2) samples.resize(length / 2);

  const std::size_t base = qm::capf_archive_format::wpd::streams_base;
  std::size_t at = qm::capf_archive_format::wpd::header_size;
  std::size_t op_at = 0;
  // The operation stream goes either before the other three or after them. The offset table keeps
  // its order in both layouts, so readers have to follow the offsets.
  if (!options.ops_last) {
    op_at = at;
    at += op_stream.size();
  }
  const std::size_t nibble_at = at;
  const std::size_t byte_at = nibble_at + nibbles.size();
  const std::size_t word_at = byte_at + bytes.size();
  if (options.ops_last) op_at = word_at + words.size();

  byte_writer w;
  w.text(qm::capf_archive_format::wpd::magic)
      .le32(qm::capf_archive_format::wpd::version)
      .le32(qm::capf_archive_format::wpd::kind)
      .fill(12)
      .le32(length)
      .fill(40);
  w.le32(u32(op_at - base)).le32(u32(nibble_at - base)).le32(u32(byte_at - base)).le32(u32(word_at - base));
  if (!options.ops_last) w.bytes(op_stream);
  w.bytes(nibbles).bytes(bytes).bytes(words);
  if (options.ops_last) w.bytes(op_stream);
  return {w.take(), std::move(samples)};
}

wpd_stream_offsets wpd_streams_of(const std::vector<std::uint8_t>& member) {
  const std::size_t base = qm::capf_archive_format::wpd::streams_base;
  return {base + le32_at(member, base), base + le32_at(member, base + 4), base + le32_at(member, base + 8),
          base + le32_at(member, base + 12)};
}

std::vector<std::uint8_t> capf_archive(const std::vector<archive_entry>& members, std::string_view magic) {
  byte_writer w;
  // The padding is an unsigned subtraction, so magic must not be longer than count_at.
  w.text(magic).fill(qm::capf_archive_format::archive::count_at - magic.size()).le32(u32(members.size()));
  w.fill(qm::capf_archive_format::archive::entries_at - w.size());
  // Data starts right after the entry table and is packed without gaps: members of 10 and 5 bytes
  // get offsets start and start + 10. The bytes must therefore be written in table order.
  std::size_t offset =
      qm::capf_archive_format::archive::entries_at + qm::capf_archive_format::archive::entry_size * members.size();
  for (const auto& m : members) {
    w.le32(u32(offset)).le32(u32(m.bytes.size())).fixed_name(m.name, qm::capf_archive_format::archive::name_width);
    offset += m.bytes.size();
  }
  for (const auto& m : members) w.bytes(m.bytes);
  return w.take();
}

std::vector<std::uint8_t> wpd_expected_wave(const std::vector<std::int16_t>& samples) {
  const std::uint32_t data = u32(samples.size() * 2);
  byte_writer w;
  // The RIFF size leaves out its own first 8 bytes, hence the 44-byte header counts as 36: four
  // samples give data 8 and size 44. The format is mono, 16-bit, 22050 Hz, so 44100 bytes a
  // second.
  w.text("RIFF").le32(data + 36).text("WAVEfmt ").le32(16).le16(1).le16(1).le32(22050).le32(44100).le16(2).le16(16);
  w.text("data").le32(data);
  for (std::int16_t s : samples) w.le16(static_cast<std::uint16_t>(s));
  return w.take();
}

}  // namespace test_support
