// それは舞い散る桜のように's voices: a CAPF archive of WPD members, each a
// delta-coded 16-bit mono sound whose codes are spread over four streams
// (3-bit operations, nibbles, bytes, 16-bit words). Every member becomes a
// 22,050 Hz mono WAVE named after it.
#pragma once

#include "converter/extractors/member_output.h"
#include "converter/toolkit/byte_reader.h"
#include "converter/toolkit/command_args.h"
#include "platform/ui.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// ---- Reader -----------------------------------------------------------------------

// True when the bytes start with "CAPF" in any case.
bool is_capf_archive(std::span<const std::uint8_t> bytes);

// The n entries from byte 32. Throws format_error when the table does not fit
// the file (32 + 40n past its end).
std::vector<indexed_member> read_capf_index(byte_reader r);

// The cursors over one member's four streams. Positions count from the
// member's start in 64 bits, so a hostile offset cannot wrap.
struct wpd_decoder {
  std::span<const std::uint8_t> member;
  std::uint32_t reservoir = 0;
  unsigned bit_position = 0;  // 0 to 8
  bool high_nibble = false;
  std::uint64_t op_at = 0;
  std::uint64_t nibble_at = 0;
  std::uint64_t byte_at = 0;
  std::uint64_t word_at = 0;
  // Set when a nibble, byte or word was read past the member's end (which reads as 0).
  bool past_end = false;
};

// Sets the four stream positions from the offsets at byte 68 of `member` and
// fills the bit reservoir. The operation stream reads zeros past the member's
// end (its look-ahead). The member must hold the 84-byte head.
void init_wpd_streams(wpd_decoder& d, std::span<const std::uint8_t> member);
std::uint8_t read_wpd_nibble(wpd_decoder& d);  // 0..15, low nibble of a byte first
std::uint16_t read_wpd_12bit(wpd_decoder& d);  // nibble as the high 4 bits, byte as the low 8
std::uint8_t read_wpd_op(wpd_decoder& d);      // the next 3-bit code

// The largest sample count a WAVE can hold.
inline constexpr std::uint64_t wpd_max_samples = 0x7FFFFFEDu;  // wave_max_data_size / 2

struct wpd_voice {
  std::vector<std::int16_t> samples;  // n, or fewer when `cut`
  std::uint32_t declared = 0;         // n from the head (capped at wpd_max_samples)
  std::uint64_t overrun = 0;          // samples a final repeat wrote past n (dropped)
  bool cut = false;                   // a stream ended inside the member's codes
  bool too_long = false;              // the head claims more samples than a WAVE holds
};

// The member's samples, or nullopt when it is not a WPD stream (shorter than its
// head, wrong magic, version or kind). An overrun is reported on standard error
// as "wpd: overrun = %d\n".
// `buffer` is storage to reuse for the samples (its contents are not kept).
std::optional<wpd_voice> decode_wpd_voice(std::span<const std::uint8_t> member, std::vector<std::int16_t> buffer = {});

// True when `member` is a WPD stream the decoder takes.
bool is_wpd_voice(std::span<const std::uint8_t> member);

// What decode_wpd_stream made of a member: as wpd_voice without the samples.
struct wpd_stream_result {
  std::uint32_t declared = 0;
  std::uint64_t written = 0;  // samples handed to the sink
  std::uint64_t overrun = 0;
  bool cut = false;
  // The decoding reached `max_samples` with more claimed by the head: a WAVE cannot hold it.
  bool too_long = false;
  bool stopped = false;  // the sink said stop
};

// The member's samples handed to `sink` a bounded piece at a time, in order, so
// that memory does not grow with the voice; nullopt when it is not a WPD stream.
// The sink returns false to stop. Reports nothing.
using wpd_sink = std::function<bool(std::span<const std::int16_t>)>;
std::optional<wpd_stream_result> decode_wpd_stream(std::span<const std::uint8_t> member, const wpd_sink& sink,
                                                   std::uint64_t max_samples = wpd_max_samples);

// The member's file name with its last three characters replaced by "wav"; a
// name of fewer than three characters gets ".wav" added.
std::filesystem::path wav_path_for(const std::filesystem::path& member_path);

// ---- Worker -------------------------------------------------------------------------

// 1 when every member was written (as WAVE, or as stored where it is not WPD);
// 0 when the archive is missing or not CAPF (quietly), its index is damaged
// (box), or a member failed (each one listed; the others are still written).
int extract_basil_capf_voices(platform::ui& ui, const command_args& args);

}  // namespace qm
