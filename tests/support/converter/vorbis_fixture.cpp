/*
 * Makes small Ogg Vorbis streams in memory from 16-bit samples and reads the three Vorbis headers
 * back out of such a stream. Encoding passes samples through libvorbis blocks and packets into
 * libogg pages, which are gathered in a string; reading goes the other way, from pages to packets,
 * and stops once the headers are in. The library states are set up in order of dependence and
 * cleared in reverse.
 */
#include "tests/support/converter/vorbis_fixture.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace test_support {

std::vector<std::int16_t> test_tone(std::size_t frames, int channels, long rate) {
  std::vector<std::int16_t> out(frames * channels);
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      // Each channel has a pitch of its own, 440, 990 and 1540 Hz for the first three, so swapped
      // channels can be told apart.
      const double hz = 440.0 * (c + 1) + 110.0 * c;
      out[i * channels + c] = static_cast<std::int16_t>(std::lround(14000.0 * std::sin(2 * M_PI * hz * i / rate)));
    }
  return out;
}

namespace {
// Copies at once, because the page points into libogg's own buffers, which later calls reuse.
void append_page(std::string& out, const ogg_page& og) {
  out.append(reinterpret_cast<const char*>(og.header), og.header_len);
  out.append(reinterpret_cast<const char*>(og.body), og.body_len);
}
}  // namespace

std::string encode_vorbis(const std::vector<std::int16_t>& pcm, const vorbis_options& o) {
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_dsp_state vd;
  vorbis_block vb;
  ogg_stream_state os;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, o.channels, o.rate, o.quality) != 0) {
    // Nothing but `vi` has been set up at this point, so it is all there is to clear.
    vorbis_info_clear(&vi);
    throw std::runtime_error("vorbis_encode_init_vbr refused the fixture's settings");
  }
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "TITLE", "fixture");
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_init(&os, o.serial);

  std::string out;
  ogg_packet h1, h2, h3;
  vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
  // The three headers must enter the stream before audio, in this order. Flushing afterwards
  // closes their last page, so that audio starts on a new one, as Ogg Vorbis requires.
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  ogg_stream_packetin(&os, &h3);
  ogg_page og;
  while (ogg_stream_flush(&os, &og)) append_page(out, og);

  const std::size_t frames = pcm.size() / o.channels;
  std::size_t pos = 0;
  bool eos = false;
  while (!eos) {
    // 2500 frames go in as 1024, 1024 and 452; the next round gets 0, which tells the encoder that
    // the input is over. The outer loop runs on until the page marked as the end of the stream has
    // come out.
    const std::size_t n = std::min<std::size_t>(1024, frames - pos);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      // Spreads interleaved samples into one float row per channel: -32768 becomes -1.0 and 32767
      // falls just short of 1.
      for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < o.channels; ++c) buf[c][i] = pcm[(pos + i) * o.channels + c] / 32768.f;
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      pos += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      // No packet is asked for here, since the bitrate manager hands the packets out below.
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (!eos && ogg_stream_pageout(&os, &og)) {
          append_page(out, og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

bool read_vorbis_headers(const std::string& ogg, vorbis_headers& result) {
  ogg_sync_state oy;
  ogg_sync_init(&oy);
  char* buf = ogg_sync_buffer(&oy, static_cast<long>(ogg.size()));
  std::memcpy(buf, ogg.data(), ogg.size());
  ogg_sync_wrote(&oy, static_cast<long>(ogg.size()));

  vorbis_info vi;
  vorbis_comment vc;
  vorbis_info_init(&vi);
  vorbis_comment_init(&vc);
  ogg_stream_state os;
  bool stream = false;
  int headers = 0;
  ogg_page og;
  // A result other than 1, whether from running out of data or from bytes skipped to find a page,
  // ends the search.
  while (headers < 3 && ogg_sync_pageout(&oy, &og) == 1) {
    if (!stream) {
      // The stream takes its serial number from the first page, so it can't be set up earlier;
      // `stream` also guards the clearing at the end.
      ogg_stream_init(&os, ogg_page_serialno(&og));
      stream = true;
    }
    ogg_stream_pagein(&os, &og);
    ogg_packet op;
    while (headers < 3 && ogg_stream_packetout(&os, &op) == 1) {
      if (vorbis_synthesis_headerin(&vi, &vc, &op) < 0) break;
      ++headers;
    }
  }
  const bool ok = headers == 3;
  // `result` is left untouched unless all three headers were read.
  if (ok) {
    result.channels = vi.channels;
    result.rate = vi.rate;
    result.vendor = vc.vendor ? vc.vendor : "";
    result.comments.clear();
    // Uses the stored lengths, as a comment need not end at its first NUL.
    for (int i = 0; i < vc.comments; ++i) result.comments.emplace_back(vc.user_comments[i], vc.comment_lengths[i]);
  }
  if (stream) ogg_stream_clear(&os);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  ogg_sync_clear(&oy);
  return ok;
}

}  // namespace test_support
