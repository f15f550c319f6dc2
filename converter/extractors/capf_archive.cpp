#include "converter/extractors/capf_archive.h"

#include "common/byte_order.h"
#include "common/wave_header.h"
#include "converter/extractors/capf_archive_format.h"
#include "converter/toolkit/allocation.h"
#include "converter/toolkit/log_line.h"
#include "converter/toolkit/run_outcome.h"
#include "platform/fd_io.h"
#include "platform/pending_file.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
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

bool is_wpd_voice(std::span<const std::uint8_t> member) {
  return member.size() >= wpd::header_size && std::equal(wpd::magic.begin(), wpd::magic.end(), member.begin()) &&
         le32_at(member, wpd::version_at) == wpd::version && le32_at(member, wpd::kind_at) == wpd::kind;
}

std::optional<wpd_stream_result> decode_wpd_stream(std::span<const std::uint8_t> member, const wpd_sink& sink,
                                                   std::uint64_t max_samples) {
  if (!is_wpd_voice(member)) return std::nullopt;

  wpd_stream_result result;
  const std::uint64_t claimed = le32_at(member, wpd::data_length_at) / 2;
  max_samples = std::min(max_samples, wpd_max_samples);
  result.declared = static_cast<std::uint32_t>(std::min(claimed, max_samples));
  const std::uint32_t n = result.declared;
  // Samples go out a piece at a time; a repeat writes at most 255 past a piece's end.
  constexpr std::size_t piece = std::size_t{1} << 16;
  std::vector<std::int16_t> out(static_cast<std::size_t>(std::min<std::uint64_t>(n, piece)) + 256);
  std::size_t fill = 0;
  std::uint64_t written = 0;
  auto flush = [&] {
    if (fill == 0) return true;
    const bool go_on = sink(std::span<const std::int16_t>(out.data(), fill));
    fill = 0;
    result.stopped = !go_on;
    return go_on;
  };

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
  const std::size_t flush_at = out.size() - 256;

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
    const auto room = static_cast<std::uint32_t>(n - written);
    if (repeat > room) {
      result.overrun = repeat - room;
      repeat = room;
    }
    const auto sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(v * 8u));
    std::int16_t* p = out.data() + fill;
    for (std::uint32_t i = 0; i < repeat; ++i) p[i] = sample;
    fill += repeat;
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
    if (fill >= flush_at && !flush()) break;
    if (std::uint64_t k = steps_inside(); k > 1) {
      for (--k; k > 0 && written < n && fill < flush_at; --k) step(std::false_type{});
      continue;
    }
    // A read past the end has no value: the samples so far are the voice.
    if (!step(std::true_type{})) {
      result.cut = true;
      break;
    }
  }
  if (!result.stopped) flush();
  result.written = written;
  // Reached the most a WAVE holds while the head claims more.
  result.too_long = !result.cut && !result.stopped && written == n && claimed > n;
  return result;
}

namespace {

void report_overrun(std::uint64_t overrun) {
  if (overrun != 0) std::fprintf(stderr, "wpd: overrun = %d\n", static_cast<int>(overrun));
}

// Members decoded ahead of their turn by the threads are read whole into memory: only
// those up to this size, so that memory stays bounded. Their voices go straight to
// their pending files.
constexpr std::size_t largest_member_ahead = 1 << 20;

// The 16-bit samples as little-endian bytes, written by `put`.
template <class Put>
bool put_samples(std::span<const std::int16_t> samples, Put&& put) {
  if constexpr (std::endian::native == std::endian::little) {
    return put(samples.data(), samples.size() * 2);
  } else {
    std::vector<std::uint8_t> le;
    le.reserve(samples.size() * 2);
    for (std::int16_t s : samples) {
      le.push_back(static_cast<std::uint8_t>(s));
      le.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
    }
    return put(le.data(), le.size());
  }
}

common::wave_header_bytes wpd_wave_header(std::uint64_t samples) {
  return common::make_wave_header({1, wpd::sample_rate, 16}, samples * 2);
}

// The header again, now that the sizes are known, over the one written first.
bool put_final_header(int fd, std::uint64_t samples) {
  const common::wave_header_bytes header = wpd_wave_header(samples);
  return ::pwrite(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
}

// Member bytes read with explicit positions, so that an archive cut short while the run
// goes on is a shorter read rather than a fault.
enum class member_read { ok, no_memory, cut };
member_read read_member(int fd, std::uint64_t start, std::size_t size, std::vector<std::uint8_t>& into) {
  if (!allocation_allowed(size)) return member_read::no_memory;
  into.resize(size);
  return platform::pread_full(fd, into.data(), size, start) == size ? member_read::ok : member_read::cut;
}

}  // namespace

std::optional<wpd_voice> decode_wpd_voice(std::span<const std::uint8_t> member, std::vector<std::int16_t> buffer) {
  wpd_voice voice;
  voice.samples = std::move(buffer);
  voice.samples.clear();
  const auto r = decode_wpd_stream(member, [&](std::span<const std::int16_t> s) {
    voice.samples.insert(voice.samples.end(), s.begin(), s.end());
    return true;
  });
  if (!r) return std::nullopt;
  voice.declared = r->declared;
  voice.overrun = r->overrun;
  voice.cut = r->cut;
  voice.too_long = r->too_long;
  report_overrun(voice.overrun);
  return voice;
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

namespace {

// Writes the voice in `member` into `target` as it decodes, the header's sizes filled in
// at the end, so that memory stays the same whatever the voice's length. Notes a failure.
bool write_wpd_wave(member_output& out, std::string_view shown_name, const std::filesystem::path& target,
                    std::span<const std::uint8_t> member, wpd_stream_result& result) {
  return write_member_file(out, shown_name, target, [&](std::FILE* f) {
    const common::wave_header_bytes first = wpd_wave_header(0);
    if (std::fwrite(first.data(), 1, first.size(), f) != first.size()) return false;
    const auto r = decode_wpd_stream(member, [&](std::span<const std::int16_t> s) {
      return put_samples(s, [&](const void* p, std::size_t n) { return std::fwrite(p, 1, n, f) == n; });
    });
    if (r) result = *r;
    report_overrun(result.overrun);
    // More than a WAVE holds: refused by name rather than written cut.
    if (r && r->too_long) throw member_refused(std::string(text_wave_too_large));
    if (!r || r->stopped) return false;
    const common::wave_header_bytes last = wpd_wave_header(r->written);
    return std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(last.data(), 1, last.size(), f) == last.size();
  });
}

// A voice made ahead of its turn into its pending file, when it decodes clean: anything
// else (not a voice, cut, an overrun to report, too long) is done again in its turn.
members_ahead::maker voice_ahead(std::shared_ptr<const range_source> source) {
  return [source = std::move(source)](std::size_t, const member_ahead& m) -> std::unique_ptr<platform::pending_file> {
    const std::size_t size = m.range.end - m.range.start;
    if (!source || size > largest_member_ahead) return nullptr;
    std::vector<std::uint8_t> member;
    if (read_member(source->descriptor(), m.range.start, size, member) != member_read::ok) return nullptr;
    if (!is_wpd_voice(member)) return nullptr;
    auto file = std::make_unique<platform::pending_file>(m.target, platform::pending_file_options{.unnamed = true});
    const common::wave_header_bytes first = wpd_wave_header(0);
    if (!file->ok() || !platform::write_all(file->fd(), first.data(), first.size())) return nullptr;
    const auto r = decode_wpd_stream(member, [&](std::span<const std::int16_t> s) {
      return put_samples(s, [&](const void* p, std::size_t n) { return platform::write_all(file->fd(), p, n); });
    });
    if (!r || r->stopped || r->cut || r->overrun != 0 || r->too_long || !put_final_header(file->fd(), r->written))
      return nullptr;
    return file;
  };
}

// The name a voice member is written under (its last three characters "wav"), in the
// archive's spelling, for the threads' plan; the loop checks the path it gives.
std::string wav_name_for(const std::string& cp932_name) {
  std::vector<std::size_t> starts;  // of the last component's characters
  for (std::size_t i = 0; i < cp932_name.size(); ++i) {
    const auto c = static_cast<unsigned char>(cp932_name[i]);
    if (c == '\\' || c == '/') {
      starts.clear();
      continue;
    }
    starts.push_back(i);
    if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < cp932_name.size()) ++i;
  }
  if (starts.size() < 3) return cp932_name + ".wav";
  return cp932_name.substr(0, starts[starts.size() - 3]) + "wav";
}

}  // namespace

namespace {

int extract_capf_voices(platform::ui& ui, const command_args& args) {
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
  // The threads make voices under their WAVE names; members kept as stored go under
  // their own, so none is made ahead where one of those goes.
  std::vector<indexed_member> as_written = *members;
  std::vector<std::string> stored_names;
  for (indexed_member& m : as_written) {
    stored_names.push_back(m.name);
    m.name = wav_name_for(m.name);
  }
  members_ahead ahead(std::move(as_written), args.output, bytes.size(), voice_ahead(a.source), common::ahead_threads(4),
                      stored_names);
  std::vector<std::uint8_t> member;
  for (std::size_t i = 0; i < members->size(); ++i) {
    const indexed_member& m = (*members)[i];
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
    make_member_folders(*path);
    const std::filesystem::path wav = wav_path_for(*path);
    // Taken strictly in member order, so writes, notes and the standard error lines come
    // as from one loop; a voice not made whole ahead is made again here.
    if (ahead.settle(i, out, shown, wav)) continue;
    try {
      switch (read_member(a.source->descriptor(), range->start, range->end - range->start, member)) {
        case member_read::ok:
          break;
        case member_read::no_memory:
          out.note(shown, text_no_memory);
          failed = true;
          continue;
        case member_read::cut:
          // The archive became shorter while the run went on.
          out.note(shown, text_archive_cut);
          failed = true;
          continue;
      }
      if (!is_wpd_voice(member)) {
        // Not a voice: kept as stored rather than lost.
        if (write_member_bytes(out, shown, *path, {}, member))
          out.note_changed(shown, text_kept_unconverted);
        else
          failed = true;
        continue;
      }
      wpd_stream_result result;
      if (!write_wpd_wave(out, shown, wav, member, result)) {
        failed = true;  // listed, and the members after it are still written
      } else if (result.cut) {
        out.note(shown, text_file_problem);
        failed = true;
      }
    } catch (const std::bad_alloc&) {
      // This member only: the next may need less.
      out.note(shown, text_no_memory);
      failed = true;
    }
  }
  member = {};
  out.report(ui, caption_plain);
  return failed ? 0 : 1;
}

}  // namespace

int extract_basil_capf_voices(platform::ui& ui, const command_args& args) {
  try {
    return extract_capf_voices(ui, args);
  } catch (const std::bad_alloc&) {
    // Before any member (the index): the run's list names the archive. A member's own
    // shortage is that member's line.
    log_note(args.input.string(), text_no_memory);
    record_failure(args.input.filename().string() + ": " + std::string(text_no_memory));
    return 0;
  }
}

}  // namespace qm
