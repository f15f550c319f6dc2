// CAPF voice archives and WPD voices for the tests: a list of codes with their
// operands in, the member's bytes and the samples it must decode to out.
// Field offsets for hostile patches are in converter/extractors/capf_archive_format.h.
#pragma once

#include "tests/support/converter/plain_archive_writers.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace test_support {

// One WPD code. operand: 0 the word (a signed 16-bit value); 1, 2 a nibble (0..15);
// 3, 4 a byte; 5, 6 a 12-bit value (0..4095); 7 the repeat count (0..255).
struct wpd_op {
  std::uint8_t code = 0;
  std::int32_t operand = 0;
};

struct wpd_options {
  std::optional<std::uint32_t> data_length;  // default: 2 x the samples the codes write
  bool ops_last = false;                     // operation stream after the word stream, ending flush
};

struct wpd_member {
  std::vector<std::uint8_t> bytes;
  std::vector<std::int16_t> samples;  // what the codes write, up to data length / 2
};

// Head (84 bytes), then the operation, nibble, byte and word streams (the
// operation stream last with `ops_last`), each packed tight.
wpd_member wpd_voice(const std::vector<wpd_op>& ops, const wpd_options& options = {});

// Offsets of the streams in a member wpd_voice wrote, from its start.
struct wpd_stream_offsets {
  std::size_t op, nibble, byte, word;
};
wpd_stream_offsets wpd_streams_of(const std::vector<std::uint8_t>& member);

// "CAPF" (or `magic`), the count at 12, 40-byte entries from 32 (offset, size,
// name in 32 bytes), then the members in order.
std::vector<std::uint8_t> capf_archive(const std::vector<archive_entry>& members, std::string_view magic = "CAPF");

// The WAVE file the extractor writes for these samples (header and data).
std::vector<std::uint8_t> wpd_expected_wave(const std::vector<std::int16_t>& samples);

}  // namespace test_support
