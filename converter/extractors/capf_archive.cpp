#include "converter/extractors/capf_archive.h"

#include "common/byte_order.h"
#include "common/ordered_ahead.h"
#include "common/wave_header.h"
#include "converter/extractors/capf_archive_format.h"
#include "converter/toolkit/log_line.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qm {

namespace capf = capf_archive_format::archive;
namespace wpd = capf_archive_format::wpd;

static_assert(wpd_max_samples == common::wave_max_data_size / 2);

namespace {

std::uint32_t le32_at(std::span<const std::uint8_t> b, std::size_t at) { return common::read_le32(b.data() + at); }

// A stream byte, or 0 past the member's end (flagged for all but the operations).
std::uint8_t byte_at(const wpd_decoder& d, std::uint64_t at) { return at < d.member.size() ? d.member[at] : 0; }

std::uint8_t take_byte(wpd_decoder& d, std::uint64_t& at) {
  if (at >= d.member.size()) d.past_end = true;
  return byte_at(d, at++);
}

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool is_capf_archive(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < capf::magic.size()) return false;
  for (std::size_t i = 0; i < capf::magic.size(); ++i)
    if (fold(static_cast<char>(bytes[i])) != capf::magic[i]) return false;
  return true;
}

std::vector<indexed_member> read_capf_index(byte_reader r) {
  r.seek(capf::count_at);
  const std::uint32_t n = r.le32();
  // The whole table must fit before anything is reserved for it.
  if (!r.holds(capf::entries_at, std::uint64_t{n} * capf::entry_size))
    throw format_error("CAPF の目次（" + std::to_string(n) + " 項目）がファイルに収まりません");
  r.seek(capf::entries_at);
  std::vector<indexed_member> members;
  members.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    indexed_member m;
    m.start = r.le32();
    m.end = m.start + r.le32();
    m.name = r.fixed_name(capf::name_width);
    members.push_back(std::move(m));
  }
  return members;
}

void init_wpd_streams(wpd_decoder& d, std::span<const std::uint8_t> member) {
  d = wpd_decoder{};
  d.member = member;
  d.op_at = wpd::streams_base + std::uint64_t{le32_at(member, wpd::streams_base)};
  d.nibble_at = wpd::streams_base + std::uint64_t{le32_at(member, wpd::streams_base + 4)};
  d.byte_at = wpd::streams_base + std::uint64_t{le32_at(member, wpd::streams_base + 8)};
  d.word_at = wpd::streams_base + std::uint64_t{le32_at(member, wpd::streams_base + 12)};
  for (int i = 0; i < 4; ++i) d.reservoir |= std::uint32_t{byte_at(d, d.op_at++)} << (8 * i);
}

std::uint8_t read_wpd_op(wpd_decoder& d) {
  const auto code = static_cast<std::uint8_t>((d.reservoir >> d.bit_position) & 7);
  d.bit_position += 3;
  if (d.bit_position > 8) {
    d.bit_position -= 8;
    d.reservoir = d.reservoir >> 8 | std::uint32_t{byte_at(d, d.op_at++)} << 24;
  }
  return code;
}

std::uint8_t read_wpd_nibble(wpd_decoder& d) {
  if (!d.high_nibble) {
    if (d.nibble_at >= d.member.size()) d.past_end = true;
    d.high_nibble = true;
    return byte_at(d, d.nibble_at) & 0x0F;
  }
  d.high_nibble = false;
  return take_byte(d, d.nibble_at) >> 4;
}

std::uint16_t read_wpd_12bit(wpd_decoder& d) {
  const std::uint16_t high = read_wpd_nibble(d);
  return static_cast<std::uint16_t>(high << 8 | take_byte(d, d.byte_at));
}

namespace {

// decode_wpd_voice without its line on standard error.
std::optional<wpd_voice> decode_wpd_samples(std::span<const std::uint8_t> member, std::vector<std::int16_t> buffer) {
  if (member.size() < wpd::header_size) return std::nullopt;
  if (!std::equal(wpd::magic.begin(), wpd::magic.end(), member.begin())) return std::nullopt;
  if (le32_at(member, wpd::version_at) != wpd::version || le32_at(member, wpd::kind_at) != wpd::kind)
    return std::nullopt;

  wpd_voice voice;
  voice.declared =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(le32_at(member, wpd::data_length_at) / 2, wpd_max_samples));
  const std::uint32_t n = voice.declared;
  // The buffer grows with what the member decodes to, never with the head's word alone.
  std::vector<std::int16_t>& out = voice.samples;
  out = std::move(buffer);
  const auto first = static_cast<std::size_t>(std::min<std::uint64_t>(n, member.size() * 3 + 256));
  if (out.size() < first) out.resize(first);
  std::size_t written = 0;

  wpd_decoder d;
  init_wpd_streams(d, member);
  // The cursors as locals, so that they stay in registers; the nibble cursor counts half bytes.
  const std::uint8_t* const bytes = member.data();
  const std::uint64_t size = member.size();
  std::uint32_t reservoir = d.reservoir;
  unsigned bit = 0;
  std::uint64_t op_at = d.op_at, half = d.nibble_at * 2, byte_at = d.byte_at, word_at = d.word_at;
  // What each code takes: half bytes, bytes, word bytes.
  static constexpr std::uint8_t takes_half[8] = {0, 1, 1, 0, 0, 1, 1, 0};
  static constexpr std::uint8_t takes_byte[8] = {0, 0, 0, 1, 1, 1, 1, 1};
  static constexpr std::uint8_t takes_word[8] = {2, 0, 0, 0, 0, 0, 0, 0};

  // v and v x 8 wrap in 32 bits; a sample keeps the low 16 bits of v x 8. Every
  // stream's next value is read and the code picks one: codes come in no order a
  // branch could learn. False when a read went past the member's end.
  std::uint32_t v = 0;
  auto step = [&](auto checked) {
    auto at = [&](std::uint64_t p) -> std::uint32_t {
      if constexpr (checked)
        return p < size ? bytes[p] : 0u;
      else
        return bytes[p];
    };
    const unsigned code = (reservoir >> bit) & 7;
    bit += 3;
    if (bit > 8) {
      bit -= 8;
      reservoir = reservoir >> 8 | at(op_at++) << 24;
    }
    const std::uint32_t nibble = at(half >> 1) >> ((half & 1) * 4) & 15;
    const std::uint32_t byte = at(byte_at);
    const auto word = static_cast<std::uint32_t>(
        static_cast<std::int32_t>(static_cast<std::int16_t>(at(word_at) | at(word_at + 1) << 8)));
    const std::uint32_t twelve = nibble << 8 | byte;
    const std::uint32_t next[8] = {word, v + nibble, v - nibble, v + byte, v - byte, v + twelve, v - twelve, v};
    half += takes_half[code];
    byte_at += takes_byte[code];
    word_at += takes_word[code];
    if constexpr (checked) {
      if (((half > 2 * size) & takes_half[code]) | ((byte_at > size) & takes_byte[code]) |
          ((word_at > size) & (takes_word[code] != 0)))
        return false;
    }
    v = next[code];
    std::uint32_t repeat = code == wpd::repeat ? byte : 1;
    const std::uint32_t room = n - static_cast<std::uint32_t>(written);
    if (repeat > room) {
      voice.overrun = repeat - room;
      repeat = room;
    }
    if (written + repeat > out.size()) out.resize(std::min<std::uint64_t>(n, 2 * (written + repeat)));
    const auto sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(v * 8u));
    std::int16_t* p = out.data() + written;
    for (std::uint32_t i = 0; i < repeat; ++i) p[i] = sample;
    written += repeat;
    return true;
  };
  // How many steps cannot reach the member's end on any stream: a step reads at
  // most one operation byte, one half byte, one byte and one word.
  auto steps_inside = [&]() -> std::uint64_t {
    if (op_at >= size || half >= 2 * size || byte_at >= size || word_at + 2 > size) return 0;
    return std::min({size - op_at, 2 * size - half, size - byte_at, (size - word_at) / 2});
  };
  while (written < n) {
    if (std::uint64_t k = steps_inside(); k > 1) {
      for (--k; k > 0 && written < n; --k) step(std::false_type{});
      continue;
    }
    // A read past the end has no value: the samples so far are the voice.
    if (!step(std::true_type{})) {
      voice.cut = true;
      break;
    }
  }
  out.resize(written);
  return voice;
}

void report_overrun(const wpd_voice& voice) {
  if (voice.overrun != 0) std::fprintf(stderr, "wpd: overrun = %d\n", static_cast<int>(voice.overrun));
}

// Voices are decoded ahead of the writing by a few threads: decoding costs several times
// the writing. A member whose voice could be large is left to the caller, so memory stays
// bounded.
constexpr std::size_t largest_member_ahead = 1 << 20;
constexpr std::uint64_t largest_voice_ahead = 1u << 21;  // samples

// The bytes member `m` will have if its range holds (the caller checks that it does),
// when its voice may be decoded ahead.
std::optional<std::span<const std::uint8_t>> bytes_to_decode_ahead(const indexed_member& m,
                                                                   std::span<const std::uint8_t> archive) {
  if (m.end <= m.start || m.start >= archive.size()) return std::nullopt;
  const std::uint64_t end = std::min<std::uint64_t>(m.end, archive.size());
  const std::span<const std::uint8_t> member = archive.subspan(m.start, end - m.start);
  if (member.size() > largest_member_ahead || member.size() < wpd::header_size ||
      le32_at(member, wpd::data_length_at) / 2 > largest_voice_ahead)
    return std::nullopt;
  return member;
}

// A voice decoded ahead, and the bytes it was decoded from.
struct voice_ahead {
  std::span<const std::uint8_t> member;
  std::optional<wpd_voice> voice;
};

}  // namespace

std::optional<wpd_voice> decode_wpd_voice(std::span<const std::uint8_t> member, std::vector<std::int16_t> buffer) {
  std::optional<wpd_voice> voice = decode_wpd_samples(member, std::move(buffer));
  if (voice) report_overrun(*voice);
  return voice;
}

bool write_wpd_wave(member_output& out, std::string_view shown_name, const std::filesystem::path& target,
                    const std::vector<std::int16_t>& samples) {
  const std::uint64_t data_size = std::uint64_t{samples.size()} * 2;
  const common::wave_header_bytes header = common::make_wave_header({1, wpd::sample_rate, 16}, data_size);
  return write_member_file(out, shown_name, target, [&](std::FILE* f) {
    if (std::fwrite(header.data(), 1, header.size(), f) != header.size()) return false;
    if (samples.empty()) return true;
    if constexpr (std::endian::native == std::endian::little) {
      return std::fwrite(samples.data(), 1, data_size, f) == data_size;
    } else {
      std::vector<std::uint8_t> le;
      le.reserve(data_size);
      for (std::int16_t s : samples) {
        le.push_back(static_cast<std::uint8_t>(s));
        le.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
      }
      return std::fwrite(le.data(), 1, le.size(), f) == le.size();
    }
  });
}

std::filesystem::path wav_path_for(const std::filesystem::path& member_path) {
  std::string name = member_path.filename().native();
  // Characters, not bytes: a name ending in kanji keeps whole characters.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < name.size(); ++i)
    if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() < 3)
    name += ".wav";
  else
    name = name.substr(0, starts[starts.size() - 3]) + "wav";
  return member_path.parent_path() / name;
}

int extract_basil_capf_voices(platform::ui& ui, const command_args& args) {
  return with_memory_box(ui, {}, [&] {
    const opened_archive a = open_archive(args.input);
    if (a.state != opened_archive::ok) {
      log_note(args.input.string(), a.state == opened_archive::missing ? "ファイルがありません" : "読めません");
      return 0;
    }
    const file_bytes& bytes = *a.bytes;
    if (!is_capf_archive(bytes.bytes())) {
      log_note(args.input.string(), "CAPF アーカイブではありません");
      return 0;
    }
    auto members = read_index_or_box(ui, args.input, bytes, read_capf_index, {.bad_index = box_file_problem_warning});
    if (!members) return 0;

    member_output out(args.output, bytes.size());
    bool failed = false;
    // One sample buffer for the members decoded here, and buffers that go round between the
    // threads and the writing: fresh pages for each voice would cost more than its decoding.
    std::vector<std::int16_t> scratch;
    common::recycled_buffers<std::vector<std::int16_t>> buffers;
    const unsigned threads = common::ahead_threads(4);
    common::ordered_ahead<voice_ahead> ahead(
        members->size(), [&](std::size_t i) { return bytes_to_decode_ahead((*members)[i], bytes.bytes()).has_value(); },
        [&](std::size_t i) {
          const std::span<const std::uint8_t> member = *bytes_to_decode_ahead((*members)[i], bytes.bytes());
          return voice_ahead{member, decode_wpd_samples(member, buffers.take())};
        },
        threads, std::size_t{threads} * 4);
    std::size_t index = 0;
    for (const indexed_member& m : *members) {
      const std::size_t i = index++;
      const auto path = out.path_for(m.name);
      const std::string shown = shown_member_name(m.name);
      if (!path) {
        failed = true;
        continue;
      }
      const auto range = out.range_for(shown, m.start, m.end);
      if (!range) {
        failed = true;
        continue;
      }
      if (range->end - range->start < m.end - m.start) failed = true;  // cut at the archive's end
      const auto member = bytes.bytes().subspan(range->start, range->end - range->start);
      make_member_folders(*path);

      // Taken strictly in member order, so writes, notes and the standard error lines come as
      // from one loop; a voice decoded ahead from other bytes than these is decoded again.
      std::optional<voice_ahead> decoded = ahead.take(i);
      const bool own = !decoded || decoded->member.data() != member.data() || decoded->member.size() != member.size();
      if (own && decoded && decoded->voice) buffers.give_back(std::move(decoded->voice->samples));
      if (own) decoded = voice_ahead{member, decode_wpd_samples(member, std::move(scratch))};
      std::optional<wpd_voice>& voice = decoded->voice;
      if (voice) report_overrun(*voice);
      // Not a voice: kept as stored rather than lost.
      const bool written = voice ? write_wpd_wave(out, shown, wav_path_for(*path), voice->samples)
                                 : write_member_bytes(out, shown, *path, {}, member);
      if (voice && own)
        scratch = std::move(voice->samples);
      else if (voice)
        buffers.give_back(std::move(voice->samples));
      if (!written) {
        failed = true;  // listed, and the members after it are still written
      } else if (!voice) {
        out.note_changed(shown, text_kept_unconverted);
      } else if (voice->cut) {
        out.note(shown, text_file_problem);
        failed = true;
      }
    }
    out.report(ui, caption_plain);
    return failed ? 0 : 1;
  });
}

}  // namespace qm
