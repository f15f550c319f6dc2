/*
 * Assembles a RIFF/WAVE file as a string, from the inside out: the fmt body first, then the chunks
 * in file order, and the RIFF header last, once the total size is known. All numbers go through
 * put16 and put32, which write the low byte first whatever the host's byte order.
 */
#include "tests/support/shared/wave_writer.h"

namespace test_support {

namespace {
void put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
void put_chunk(std::string& s, const std::string& id, const std::string& body, bool pad,
               std::optional<std::uint32_t> size_field = std::nullopt) {
  s += id.substr(0, 4);
  // The size leaves out the pad byte, and an override changes only this field, not the bytes that
  // follow.
  put32(s, size_field ? *size_field : static_cast<std::uint32_t>(body.size()));
  s += body;
  if (pad && (body.size() & 1)) s += '\0';
}
}  // namespace

std::string make_wave(const std::string& data, const wave_options& o) {
  std::string fmt;
  put16(fmt, o.format_tag);
  put16(fmt, o.channels);
  put32(fmt, o.rate);
  // Bytes per frame: 2 channels of 16 bits give 4, so 44100 Hz gives 176400 bytes per second.
  const std::uint32_t align = o.channels * o.bits / 8;
  put32(fmt, o.rate * align);
  put16(fmt, align);
  put16(fmt, o.bits);
  if (o.format_tag == 0xFFFE) {
    put16(fmt, 22);      // extension size
    put16(fmt, o.bits);  // valid bits
    put32(fmt, 0);       // channel mask
    // Sub-format GUID: PCM (1) then the fixed tail.
    static const unsigned char guid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    fmt.append(reinterpret_cast<const char*>(guid), 16);
  }

  std::string body = "WAVE";
  for (const auto& c : o.before_fmt) put_chunk(body, c.id, c.body, o.pad_odd_chunks);
  put_chunk(body, "fmt ", fmt, o.pad_odd_chunks);
  for (const auto& c : o.before_data) put_chunk(body, c.id, c.body, o.pad_odd_chunks);
  put_chunk(body, "data", data, o.pad_odd_chunks, o.data_size_field);
  for (const auto& c : o.after_data) put_chunk(body, c.id, c.body, o.pad_odd_chunks);

  std::string out = "RIFF";
  // Counts everything after this field, pad bytes included: 4 data bytes with default options give
  // 4 + 24 + 12 = 40, in a file of 48.
  put32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

std::string pcm16_bytes(const std::vector<std::int16_t>& samples) {
  std::string s;
  s.reserve(samples.size() * 2);
  for (std::int16_t v : samples) put16(s, static_cast<std::uint16_t>(v));
  return s;
}

}  // namespace test_support
