// Ogg Vorbis to WAVE: the libogg/libvorbis decoding loop (chained logical
// streams, 4,096-byte reads), streamed to a staged file behind a placeholder
// header that is patched once the data size is known.
#include "common/wave_header.h"
#include "converter/media/audio_boxes.h"
#include "converter/media/ogg_vorbis.h"
#include "converter/media/vorbis_state.h"
#include "converter/toolkit/log_line.h"
#include "converter/toolkit/run_outcome.h"
#include "converter/toolkit/staged_output.h"
#include "converter/toolkit/system_texts.h"
#include "platform/output_root.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little, "samples are written in host order");

namespace qm {

namespace {

constexpr int read_size = 4096;

enum class failure {
  none,
  silent,  // no box: missing input, nothing decodable in a short file, I/O
  not_ogg,
  first_page,
  initial_header,
  not_vorbis,
  corrupt_secondary,
  headers_cut,
  file_problem,  // same file, too large for RIFF, library refusal
};

const char* failure_text(failure f) {
  switch (f) {
    case failure::not_ogg:
      return "Input does not appear to be an Ogg bitstream";
    case failure::first_page:
      return "Error reading first page of Ogg bitstream data";
    case failure::initial_header:
      return "Error reading initial header packet";
    case failure::not_vorbis:
      return "This Ogg bitstream does not contain Vorbis audio data";
    case failure::corrupt_secondary:
      return "Corrupt secondary header";
    case failure::headers_cut:
      return "End of file before finding all Vorbis headers";
    case failure::file_problem:
      return text_file_problem.data();  // a literal, so NUL-ended
    default:
      return nullptr;
  }
}

// The same failures in the user's words, for standard error (the boxes keep the texts above).
std::string failure_in_words(failure f) {
  switch (f) {
    case failure::not_ogg:
      return "Ogg のビットストリームではありません";
    case failure::first_page:
      return "Ogg ストリームの最初のページを読めません";
    case failure::initial_header:
      return "最初のヘッダーパケットを読めません";
    case failure::not_vorbis:
      return "この Ogg ストリームには Vorbis の音声がありません";
    case failure::corrupt_secondary:
      return "2 番目以降のヘッダーが壊れています";
    case failure::headers_cut:
      return "Vorbis のヘッダーがそろう前にファイルが終わっています";
    case failure::file_problem:
      return std::string(text_file_problem);
    default:
      return {};
  }
}

struct sync_state {
  ogg_sync_state oy;
  sync_state() { ogg_sync_init(&oy); }
  ~sync_state() { ogg_sync_clear(&oy); }
  sync_state(const sync_state&) = delete;
  sync_state& operator=(const sync_state&) = delete;
};

class ogg_decoder {
 public:
  ogg_decoder(std::FILE* in, std::FILE* out, int channel_hint) : in_(in), out_(out), hint_(channel_hint) {}

  failure run();

  std::uint64_t data_bytes() const { return data_bytes_; }
  // The input ended inside a stream.
  bool cut() const { return cut_; }
  int channels() const { return channels_; }
  long rate() const { return rate_; }
  int streams() const { return streams_; }

 private:
  // Reads up to 4,096 bytes into the sync state; the count read, or -1 on a read error.
  long feed() {
    char* buffer = ogg_sync_buffer(&sync_.oy, read_size);
    if (!buffer) return -1;
    std::size_t n = std::fread(buffer, 1, read_size, in_);
    if (std::ferror(in_)) return -1;
    ogg_sync_wrote(&sync_.oy, static_cast<long>(n));
    return static_cast<long>(n);
  }
  // The three headers of the link whose first page is `og`.
  failure read_headers(vorbis_state& s, ogg_page& og);
  failure decode_stream(vorbis_state& s);
  failure write_pcm(float** pcm, int frames, int channels);

  std::FILE* in_;
  std::FILE* out_;
  int hint_;
  sync_state sync_;
  std::vector<std::int16_t> chunk_;
  std::uint64_t data_bytes_ = 0;
  int channels_ = 0;
  long rate_ = 0;
  int streams_ = 0;
  bool stop_ = false;
  bool cut_ = false;
};

failure ogg_decoder::run() {
  for (;;) {
    long bytes = feed();
    if (bytes < 0) return failure::silent;
    ogg_page og;
    int r = ogg_sync_pageout(&sync_.oy, &og);
    // After a whole stream, a page cut by the read boundary is not a partial page yet.
    while (streams_ > 0 && r == 0 && bytes > 0) {
      bytes = feed();
      if (bytes < 0) return failure::silent;
      r = ogg_sync_pageout(&sync_.oy, &og);
    }
    if (r != 1) {
      // After a whole stream, bytes that hold no page are what a carved piece
      // or a padded file ends with: the input is finished.
      if (streams_ > 0) break;
      if (bytes < read_size) break;
      return failure::not_ogg;
    }

    vorbis_state s;
    failure f = read_headers(s, og);
    if (f == failure::silent || f == failure::file_problem) return f;
    if (f != failure::none) {
      if (streams_ == 0) return f;
      // A carved piece ends a little way into the next stream: only a link with
      // all its headers is one, anything short of that ends the input.
      log_note("Ogg → WAVE", std::string(streams_ == 1 ? "ストリーム" : "連結されたストリーム") +
                                 "の後のデータは完全なストリームではありません（" + failure_in_words(f) +
                                 "）。出力はその前で終わります");
      break;
    }

    if (streams_ == 0) {
      channels_ = s.vi.channels;
      rate_ = s.vi.rate;
      if (channels_ != hint_)
        log_note("Ogg → WAVE", "ストリームは " + std::to_string(channels_) + " チャンネル（想定は " +
                                   std::to_string(hint_) + "）。ヘッダーはストリームに合わせます");
    } else if (s.vi.channels != channels_ || s.vi.rate != rate_) {
      // One header cannot describe both parts; the file ends with the first.
      log_note("Ogg → WAVE", std::to_string(channels_) + " チャンネル " + std::to_string(rate_) + " Hz の後に " +
                                 std::to_string(s.vi.channels) + " チャンネル " + std::to_string(s.vi.rate) +
                                 " Hz のストリームが続きます。出力はその前で終わります");
      break;
    }

    f = decode_stream(s);
    if (f != failure::none) return f;
    ++streams_;
    if (stop_) break;
  }
  return streams_ > 0 ? failure::none : failure::silent;
}

failure ogg_decoder::read_headers(vorbis_state& s, ogg_page& og) {
  if (ogg_stream_init(&s.os, ogg_page_serialno(&og)) != 0) return failure::file_problem;
  s.os_ready = true;
  if (ogg_stream_pagein(&s.os, &og) < 0) return failure::first_page;
  ogg_packet op;
  if (ogg_stream_packetout(&s.os, &op) != 1) return failure::initial_header;
  if (vorbis_synthesis_headerin(&s.vi, &s.vc, &op) < 0) return failure::not_vorbis;

  int headers = 0;
  while (headers < 2) {
    while (headers < 2) {
      int r = ogg_sync_pageout(&sync_.oy, &og);
      if (r == 0) break;
      if (r == 1) {
        ogg_stream_pagein(&s.os, &og);  // a page of another stream is not ours: passed over
        while (headers < 2) {
          r = ogg_stream_packetout(&s.os, &op);
          if (r == 0) break;
          if (r < 0) return failure::corrupt_secondary;
          if (vorbis_synthesis_headerin(&s.vi, &s.vc, &op) < 0) return failure::corrupt_secondary;
          ++headers;
        }
      }
    }
    long n = feed();
    if (n < 0) return failure::silent;
    if (n == 0 && headers < 2) return failure::headers_cut;
  }
  return failure::none;
}

failure ogg_decoder::decode_stream(vorbis_state& s) {
  if (vorbis_synthesis_init(&s.vd, &s.vi) != 0) return failure::file_problem;
  s.dsp_ready = true;
  if (vorbis_block_init(&s.vd, &s.vb) != 0) return failure::file_problem;
  s.block_ready = true;

  const int ch = s.vi.channels;
  const int chunk_frames = read_size / ch;
  chunk_.resize(static_cast<std::size_t>(chunk_frames) * ch);

  bool eos = false;
  ogg_page og;
  ogg_packet op;
  while (!eos) {
    while (!eos) {
      int r = ogg_sync_pageout(&sync_.oy, &og);
      if (r == 0) break;
      if (r < 0) continue;  // a gap in the data: decoding goes on after it
      ogg_stream_pagein(&s.os, &og);
      for (;;) {
        r = ogg_stream_packetout(&s.os, &op);
        if (r == 0) break;
        if (r < 0) continue;
        if (vorbis_synthesis(&s.vb, &op) == 0) vorbis_synthesis_blockin(&s.vd, &s.vb);
        float** pcm;
        int frames;
        while ((frames = vorbis_synthesis_pcmout(&s.vd, &pcm)) > 0) {
          int take = frames < chunk_frames ? frames : chunk_frames;
          failure f = write_pcm(pcm, take, ch);
          if (f != failure::none) return f;
          vorbis_synthesis_read(&s.vd, take);
        }
      }
      if (ogg_page_eos(&og)) eos = true;
    }
    if (!eos) {
      long n = feed();
      if (n < 0) return failure::silent;
      if (n == 0) {
        log_note("Ogg → WAVE", "ストリームの途中で入力が終わっています。そこまでの音を残します");
        eos = true;
        stop_ = true;
        cut_ = true;
      }
    }
  }
  return failure::none;
}

failure ogg_decoder::write_pcm(float** pcm, int frames, int ch) {
  const std::uint64_t bytes = std::uint64_t(frames) * ch * 2;
  if (data_bytes_ + bytes > common::wave_max_data_size) {
    log_note("Ogg → WAVE", "展開したデータが WAVE ファイルの上限 4GB を越えます");
    return failure::file_problem;
  }
  std::int16_t* out = chunk_.data();
  std::int16_t* dst = out;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < ch; ++c) {
      // Truncation toward zero, clamped to 16 bits (NaN counts as the lower bound).
      const float v = pcm[c][i] * 32767.f;
      *dst++ = static_cast<std::int16_t>(v >= 32767.f ? 32767 : v > -32768.f ? static_cast<int>(v) : -32768);
    }
  if (std::fwrite(out, 2 * ch, frames, out_) != static_cast<std::size_t>(frames)) return failure::silent;
  data_bytes_ += bytes;
  return failure::none;
}

int convert(platform::ui* ui, conversion_input source, const std::filesystem::path& output, int channels,
            delete_input after, ask_to_replace ask) {
  const std::filesystem::path& input = source.path;
  unique_file in = std::move(source.file);
  if (!in) {
    if (ui) log_note(input.string(), text_with_reason("開けません", text_reason(source.error)));
    return 0;
  }
  auto refuse = [&](failure f) {
    if (!ui) return 0;
    // The file problems have said their reason already.
    if (f != failure::file_problem) log_note(input.string(), failure_in_words(f));
    ui->message_box(failure_text(f), audio_caption, platform::mb_iconwarning | platform::mb_ok);
    return 0;
  };
  if (output_is_input(in.get(), output)) {
    log_note("Ogg → WAVE", "入力と出力が同じファイルです: " + output.string());
    return refuse(failure::file_problem);
  }
  if (ui && ask == ask_to_replace::yes && !may_replace_output(*ui, output, platform::mb_iconwarning | platform::mb_ok))
    return 0;

  staged_file out(output);
  if (!out.open()) return 0;
  std::setvbuf(in.get(), nullptr, _IOFBF, 1 << 16);

  const common::wave_header_bytes placeholder{};
  if (std::fwrite(placeholder.data(), 1, placeholder.size(), out.file()) != placeholder.size()) return 0;

  ogg_decoder dec(in.get(), out.file(), channels);
  failure f = dec.run();
  if (f != failure::none) {
    // A write that failed is the run's failure, not an input that does not decode:
    // the staged file records why as it is given up.
    if (std::ferror(out.file())) return 0;
    out.discard();
    // The window stays quiet for an input without any stream; the reason goes to the log.
    if (ui && f == failure::silent && dec.streams() == 0)
      log_note(input.string(), "Ogg Vorbis のストリームがありません");
    return f == failure::silent ? 0 : refuse(f);
  }

  common::wave_format format;
  format.channels = static_cast<std::uint16_t>(dec.channels());
  format.sample_rate = static_cast<std::uint32_t>(dec.rate());
  const common::wave_header_bytes header = common::make_wave_header(format, dec.data_bytes());
  if (std::fseek(out.file(), 0, SEEK_SET) != 0 ||
      std::fwrite(header.data(), 1, header.size(), out.file()) != header.size())
    return 0;
  in.reset();
  if (!out.commit()) return 0;
  // The samples before the cut are kept; the run still says the stream was cut.
  if (dec.cut()) record_failure(output.filename().string() + ": " + std::string(text_stream_cut));

  if (after == delete_input::yes) {
    std::error_code ec;
    platform::remove_output_file(input, ec);
  }
  return 1;
}

}  // namespace

int convert_ogg_to_wav(platform::ui& ui, conversion_input input, const std::filesystem::path& output, int channels,
                       delete_input after, ask_to_replace ask) {
  return convert(&ui, std::move(input), output, channels, after, ask);
}

int convert_ogg_to_wav_quiet(conversion_input input, const std::filesystem::path& output, int channels,
                             delete_input after) {
  return convert(nullptr, std::move(input), output, channels, after, ask_to_replace::no);
}

int convert_ogg_to_wav(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output,
                       int channels, delete_input after, ask_to_replace ask) {
  return convert(&ui, picked_input(input), output, channels, after, ask);
}

int convert_ogg_to_wav_quiet(const std::filesystem::path& input, const std::filesystem::path& output, int channels,
                             delete_input after) {
  return convert(nullptr, picked_input(input), output, channels, after, ask_to_replace::no);
}

}  // namespace qm
