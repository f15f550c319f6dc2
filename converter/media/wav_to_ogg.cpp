// WAVE to Ogg Vorbis through libvorbisenc (VBR quality 0.5), written to a
// staged file. The RIFF chunks are walked to find the format and the data;
// a file without a RIFF structure is taken as headed 16-bit stereo 44.1 kHz.
#include "common/byte_order.h"
#include "converter/media/audio_boxes.h"
#include "converter/media/ogg_vorbis.h"
#include "converter/media/vorbis_state.h"
#include "converter/toolkit/log_line.h"
#include "converter/toolkit/staged_output.h"
#include "converter/toolkit/system_texts.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <sys/stat.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little, "samples are read in host order");

namespace qm {

namespace {

// The defaults are what scan_layout() leaves for a headerless file; read_riff_layout() replaces
// all four fields.
struct pcm_layout {
  std::uint64_t data_start = 0;
  std::uint64_t data_size = 0;  // bytes of samples to encode
  int channels = 2;
  long rate = 44100;
};

bool read_at(std::FILE* f, std::uint64_t pos, unsigned char* buf, std::size_t n) {
  return fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0 && std::fread(buf, 1, n, f) == n;
}

// not_riff sends the file on to scan_layout(), while unsupported ends the conversion with a box.
enum class layout_result { ok, not_riff, unsupported };

// Walks the RIFF chunks of a WAVE file for "fmt " and "data", every size checked
// against the file. Only 16-bit PCM is taken.
layout_result read_riff_layout(std::FILE* f, std::uint64_t file_size, pcm_layout& out) {
  unsigned char head[12];
  if (file_size < 12 || !read_at(f, 0, head, 12)) return layout_result::not_riff;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return layout_result::not_riff;

  std::optional<pcm_layout> fmt;
  bool fmt_usable = false;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> data;
  std::uint64_t pos = 12;
  // "fmt " and "data" are taken in either order, and the walk stops once both are known.
  while (pos + 8 <= file_size && !(fmt && data)) {
    unsigned char ch[8];
    if (!read_at(f, pos, ch, 8)) break;
    const std::uint64_t body = pos + 8;
    const std::uint64_t size = common::read_le32(ch + 4);
    if (std::memcmp(ch, "data", 4) == 0) {
      // Streaming writers leave 0 or 0xFFFFFFFF here: the data runs to the end.
      std::uint64_t avail = file_size - body;
      // With a body at 44 in a file of 1,044 bytes, avail is 1,000: a size of 600 stays 600, while
      // 0, 0xFFFFFFFF or 5,000 all become 1,000.
      data.emplace(body, size == 0 || size > avail ? avail : size);
    } else if (std::memcmp(ch, "fmt ", 4) == 0) {
      // Leaving here means one of the two chunks is still unknown, so the result is not_riff and
      // the file is scanned as headerless.
      if (size < 16 || body + size > file_size) break;
      unsigned char b[40] = {};
      std::size_t n = size < 40 ? static_cast<std::size_t>(size) : 40;
      if (!read_at(f, body, b, n)) break;
      const unsigned tag = common::read_le16(b);
      pcm_layout l;
      l.channels = common::read_le16(b + 2);
      l.rate = static_cast<long>(common::read_le32(b + 4));
      const unsigned bits = common::read_le16(b + 14);
      // WAVE_FORMAT_EXTENSIBLE names PCM in the first two bytes of its sub-format.
      const bool pcm = tag == 1 || (tag == 0xFFFE && n >= 26 && common::read_le16(b + 24) == 1);
      // An unusable format is still stored, so that the walk goes on to the data and ends as
      // unsupported rather than not_riff.
      fmt_usable = pcm && bits == 16 && l.channels >= 1 && l.rate > 0;
      fmt = l;
    }
    if (size > file_size - body) break;  // a chunk past the end: nothing follows it
    // RIFF pads chunks to an even length: a size of 5 moves the position on by 6.
    pos = body + size + (size & 1);
  }
  if (!fmt || !data) return layout_result::not_riff;
  if (!fmt_usable) return layout_result::unsupported;
  out = *fmt;
  out.data_start = data->first;
  out.data_size = data->second;
  return layout_result::ok;
}

// Without a RIFF structure: skip to just past "da" + 6 bytes within the first
// 60 bytes, read two at a time; without it the samples start at byte 60.
pcm_layout scan_layout(std::FILE* f, std::uint64_t file_size) {
  pcm_layout l;
  std::uint64_t pos = 0;
  std::uint64_t start = 0;
  bool found = false;
  std::fseek(f, 0, SEEK_SET);
  // Only even offsets are compared. With "data" at offset 36, "da" leaves pos at 38 and the
  // samples start at 44, past "ta" and the four-byte size.
  for (int i = 0; i < 30; ++i) {
    unsigned char two[2];
    if (std::fread(two, 1, 2, f) != 2) break;
    pos += 2;
    if (two[0] == 'd' && two[1] == 'a') {
      found = true;
      break;
    }
  }
  start = found ? pos + 6 : pos;
  // Keeps the subtraction below from wrapping when the match lies within the last bytes of the
  // file.
  if (start > file_size) start = file_size;
  l.data_start = start;
  l.data_size = file_size - start;
  return l;
}

bool write_page(std::FILE* out, const ogg_page& og) {
  return std::fwrite(og.header, 1, og.header_len, out) == static_cast<std::size_t>(og.header_len) &&
         std::fwrite(og.body, 1, og.body_len, out) == static_cast<std::size_t>(og.body_len);
}

// Interleaved 16-bit samples become one float array per channel, then analysis blocks, packets and
// finally Ogg pages. The library state in e is cleared by its destructor on every return, and each
// ready flag is set only after its part was made.
bool encode(std::FILE* in, std::FILE* out, const pcm_layout& l) {
  vorbis_state e;
  if (vorbis_encode_init_vbr(&e.vi, l.channels, l.rate, 0.5f) != 0) {
    log_note("WAVE → Ogg", std::to_string(l.channels) + " チャンネル " + std::to_string(l.rate) +
                               " Hz はエンコーダーが受け付けません");
    return false;
  }
  vorbis_comment_add_tag(&e.vc, "ENCODER", std::string(caption_plain).c_str());
  if (vorbis_analysis_init(&e.vd, &e.vi) != 0) return false;
  e.dsp_ready = true;
  if (vorbis_block_init(&e.vd, &e.vb) != 0) return false;
  e.block_ready = true;
  std::random_device rd;
  // Each logical stream needs a serial number; the mask keeps the random one non-negative.
  if (ogg_stream_init(&e.os, static_cast<int>(rd() & 0x7FFFFFFF)) != 0) return false;
  e.os_ready = true;

  ogg_packet header, comments, codebooks;
  if (vorbis_analysis_headerout(&e.vd, &e.vc, &header, &comments, &codebooks) != 0) return false;
  if (ogg_stream_packetin(&e.os, &header) != 0 || ogg_stream_packetin(&e.os, &comments) != 0 ||
      ogg_stream_packetin(&e.os, &codebooks) != 0)
    return false;
  ogg_page og;
  // Flushing, unlike pageout, forces out pages that are not full, so the headers end on their own
  // page and the audio starts on a fresh one, as Vorbis in Ogg requires.
  while (ogg_stream_flush(&e.os, &og) != 0)
    if (!write_page(out, og)) return false;

  if (fseeko(in, static_cast<off_t>(l.data_start), SEEK_SET) != 0) return false;
  const std::size_t frame_bytes = static_cast<std::size_t>(l.channels) * 2;
  // About 4,096 bytes a round: 1,024 frames in stereo, 2,048 in mono, and at least one frame
  // however many channels there are.
  const std::size_t chunk_frames = frame_bytes < 4096 ? 4096 / frame_bytes : 1;
  std::vector<std::int16_t> raw(chunk_frames * l.channels);
  // The division drops an incomplete last frame: 1,003 bytes of stereo give 250 frames.
  std::uint64_t frames_left = l.data_size / frame_bytes;

  bool eos = false;
  while (!eos) {
    std::size_t want = frames_left < chunk_frames ? static_cast<std::size_t>(frames_left) : chunk_frames;
    // Counts whole frames, not bytes. Zero means that the data is used up or that the file ended
    // early, and both finish the stream normally.
    std::size_t got = want ? std::fread(raw.data(), frame_bytes, want, in) : 0;
    if (std::ferror(in)) return false;
    frames_left -= got;
    if (got == 0) {
      // Zero samples tell the library that the input has ended; the blocks it then releases lead
      // to the packet marked as the last, whose page sets eos and ends the loop.
      vorbis_analysis_wrote(&e.vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&e.vd, static_cast<int>(got));
      if (!buffer) return false;
      const int ch = l.channels;
      for (int c = 0; c < ch; ++c) {
        float* dst = buffer[c];
        const std::int16_t* src = raw.data() + c;
        // Channel c sits at every ch-th sample from raw[c]: the right channel of stereo is raw[1],
        // raw[3] and so on. Dividing by 32768 maps -32768 to -1.0 and keeps 32767 just below 1.0.
        for (std::size_t i = 0; i < got; ++i) dst[i] = src[i * ch] / 32768.f;
      }
      vorbis_analysis_wrote(&e.vd, static_cast<int>(got));
    }
    while (vorbis_analysis_blockout(&e.vd, &e.vb) == 1) {
      // No packet is asked of the analysis itself, because the blocks pass through the bitrate
      // management, which hands the packets out below.
      if (vorbis_analysis(&e.vb, nullptr) != 0 || vorbis_bitrate_addblock(&e.vb) != 0) return false;
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&e.vd, &op) == 1) {
        if (ogg_stream_packetin(&e.os, &op) != 0) return false;
        // Pages are written as they fill up; the one that carries the end of the stream stops both
        // this loop and the outer one.
        while (!eos && ogg_stream_pageout(&e.os, &og) != 0) {
          if (!write_page(out, og)) return false;
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
  }
  return true;
}

}  // namespace

int convert_wav_to_ogg(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output) {
  return convert_wav_to_ogg(ui, picked_input(input), output);
}

// Everything that can turn the input down, and the question about replacing the output, comes
// before the staged file is opened. An input that did not open, or a "no" to that question,
// returns 0 without a further box.
int convert_wav_to_ogg(platform::ui& ui, conversion_input source, const std::filesystem::path& output) {
  const std::filesystem::path& input = source.path;
  unique_file in = std::move(source.file);
  if (!in) return 0;
  if (output_is_input(in.get(), output)) {
    log_note("WAVE → Ogg", "入力と出力が同じファイルです: " + output.string());
    ui.message_box(text_file_problem, audio_caption, platform::mb_iconwarning);
    return 0;
  }
  if (!may_replace_output(ui, output, platform::mb_iconwarning)) return 0;

  // The size of the file that is open: the name may lead elsewhere by now.
  struct stat st {};
  if (::fstat(::fileno(in.get()), &st) != 0) return 0;
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  std::setvbuf(in.get(), nullptr, _IOFBF, 1 << 16);

  pcm_layout layout;
  switch (read_riff_layout(in.get(), file_size, layout)) {
    case layout_result::ok:
      break;
    case layout_result::unsupported:
      log_note("WAVE → Ogg", "16 ビット PCM だけを圧縮します: " + input.string());
      ui.message_box(text_file_problem, audio_caption, platform::mb_iconwarning);
      return 0;
    case layout_result::not_riff:
      // No content is refused here: whatever follows the guessed start is encoded as 16-bit stereo
      // samples at 44.1 kHz.
      layout = scan_layout(in.get(), file_size);
      break;
  }

  staged_file out(output);
  if (!out.open()) return 0;
  if (!encode(in.get(), out.file(), layout)) return 0;
  in.reset();
  // The output takes its final name only here, so success is reported only if the last flush, the
  // close and the rename all worked.
  return out.commit() ? 1 : 0;
}

}  // namespace qm
