// One logical Vorbis stream's library state, for the decoder and the encoder:
// set up in the library's order and cleared in reverse, each part only once it was made.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>

namespace qm {

struct vorbis_state {
  ogg_stream_state os{};
  vorbis_info vi{};
  vorbis_comment vc{};
  vorbis_dsp_state vd{};
  vorbis_block vb{};
  bool os_ready = false, dsp_ready = false, block_ready = false;
  vorbis_state() {
    vorbis_info_init(&vi);
    vorbis_comment_init(&vc);
  }
  ~vorbis_state() {
    if (os_ready) ogg_stream_clear(&os);
    if (block_ready) vorbis_block_clear(&vb);
    if (dsp_ready) vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
  }
  vorbis_state(const vorbis_state&) = delete;
  vorbis_state& operator=(const vorbis_state&) = delete;
};

}  // namespace qm
