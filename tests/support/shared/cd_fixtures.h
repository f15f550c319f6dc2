// Discs for the fake CD drive: its scripts, the sectors and WAVE files a rip
// of them gives, and READ TOC answers built by hand.
#pragma once

#include "platform/cd_audio.h"
#include "platform/headless_cd_drive.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace test_support {

struct cd_track {
  int number;
  int control;  // ADR/control byte: 0x10 audio, 0x14 data
  std::int32_t start;
};

struct cd_disc {
  std::vector<cd_track> tracks;
  std::int32_t leadout = 0;
  int drives = 1;
  std::vector<std::string> extra;  // further statements: "reads d8", "fail 120 always", ...
};

// Track 1 data at 0, audio tracks 2, 3, 4 at 100, 107, 133, lead-out 160.
cd_disc small_disc();
// Track 1 data, then `audio_tracks` audio tracks of `sectors` each from sector 150.
cd_disc audio_disc(int audio_tracks, std::int32_t sectors);

std::string fake_cd_script(const cd_disc& disc);

// Sectors [lba, lba + count) as the fake drive gives them.
std::vector<std::uint8_t> cd_sectors(std::int32_t lba, std::int32_t count);
// The same sectors as the interleaved samples a player sounds.
std::vector<std::int16_t> cd_samples(std::int32_t lba, std::int32_t count);
// The WAVE file a rip of those sectors writes.
std::vector<std::uint8_t> cd_wave(std::int32_t lba, std::int32_t count);

// A READ TOC answer: the head with `length` in its length field (default: the
// descriptors' size + 2), then each descriptor {control, track byte, start}.
struct toc_descriptor {
  std::uint8_t control;
  std::uint8_t track;
  std::int32_t start;
};
std::vector<std::uint8_t> toc_answer(int first, int last, const std::vector<toc_descriptor>& descriptors,
                                     int length = -1);

// What a player's output gave, block by block: `fill` writes one block of
// 4,096 frames (zeroed first) the way the sound device's thread would. Before
// each block it waits for `cd` to have read it, so that no block comes out short
// for want of reading; it stops when `done()` or after `max_frames`.
std::vector<std::int16_t> pull_blocks(platform::cd_audio_stream& cd,
                                      const std::function<void(std::span<std::int16_t>)>& fill,
                                      const std::function<bool()>& done, std::size_t max_frames);

// What is wrong with `got` as `sound` followed by silence: "" when nothing,
// else the first sample that differs.
std::string sound_then_silence(const std::vector<std::int16_t>& got, const std::vector<std::int16_t>& sound);

// The fake drive of `disc` in place of the machine's devices while alive;
// throws when the script does not read.
class fake_drive_scope {
 public:
  explicit fake_drive_scope(const cd_disc& disc);
  explicit fake_drive_scope(const std::string& script);
  platform::scsi::headless_cd_drive& drive() { return *drive_; }

 private:
  std::unique_ptr<platform::scsi::headless_cd_drive> drive_;
  std::optional<platform::scsi::backend_scope> scope_;
};

}  // namespace test_support
