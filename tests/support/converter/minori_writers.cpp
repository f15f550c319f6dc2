/*
 * Lays out entries and member data as plain bytes, then negates the finished buffer in one pass.
 * An override changes just the number stored: offsets keep advancing by the real member sizes, so
 * one damaged field leaves the other entries correct.
 */
#include "tests/support/converter/minori_writers.h"

#include "tests/support/shared/byte_writer.h"

#include <stdexcept>

namespace test_support {

namespace {

std::uint32_t u32(std::size_t v) {
  if (v > 0xFFFFFFFFu) throw std::length_error("fixture too large");
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::vector<std::uint8_t> negated(std::vector<std::uint8_t> b) {
  // The subtraction wraps modulo 256, so 1 becomes 255 and 255 becomes 1; applying it twice
  // restores the input.
  for (auto& x : b) x = static_cast<std::uint8_t>(0u - x);
  return b;
}

std::vector<std::uint8_t> minori_pak(qm::minori_format::pak_layout layout,
                                     const std::vector<minori_pak_entry>& entries) {
  byte_writer w;
  w.fill(qm::minori_format::pak_entries_at);
  std::size_t offset = 0;
  for (const auto& e : entries) {
    w.le32(e.length.value_or(u32(e.name.size() + qm::minori_format::pak_entry_fixed)));
    w.text(e.name);
    w.le32(e.size.value_or(u32(e.bytes.size())));
    w.le32(e.offset.value_or(u32(offset)));
    offset += e.bytes.size();
  }
  // Checked before the subtraction below, which would otherwise wrap to a huge fill.
  if (w.size() > layout.index_bytes) throw std::length_error("entries do not fit the index block");
  w.fill(layout.index_bytes - w.size());
  for (const auto& e : entries) w.bytes(e.bytes);
  return negated(w.take());
}

std::vector<std::uint8_t> minori_paz(const std::vector<minori_paz_entry>& entries, std::optional<std::uint32_t> count) {
  // Member offsets are absolute, so the index length is summed first; paz_after_name must equal
  // the 24 bytes written after each name.
  std::size_t index = qm::minori_format::paz_entries_at;
  for (const auto& e : entries) index += e.leading_nuls + e.name.size() + 1 + qm::minori_format::paz_after_name;
  byte_writer w;
  w.fill(4).le32(count.value_or(u32(entries.size())));
  std::size_t offset = index;
  for (const auto& e : entries) {
    w.fill(e.leading_nuls).zname(e.name);
    w.le32(u32(offset)).fill(4).le32(u32(e.bytes.size())).fill(12);
    offset += e.bytes.size();
  }
  for (const auto& e : entries) w.bytes(e.bytes);
  return negated(w.take());
}

}  // namespace test_support
