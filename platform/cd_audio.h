// Playing a track range of an audio CD by reading its sectors: a reader
// thread keeps about two seconds of the range ahead of the sound output, which
// pulls the frames from its own thread. Nothing here touches the caller's
// state: the end of a range comes back only through the callback it gave.
#pragma once

#include "platform/scsi.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace platform {

inline constexpr int cd_frames_per_sector = 588;
// Stereo 16-bit frames: two samples each.
inline constexpr int cd_channels = 2;
// About two seconds: what the reader keeps ahead of the output.
inline constexpr std::int32_t cd_read_ahead_sectors = 150;
// One READ CD: 26 sectors stay under the 64 KiB every driver takes in one transfer.
inline constexpr int cd_read_sectors = 26;
inline constexpr int cd_read_attempts = 5;

// Why a CD call failed; the players print the number.
enum cd_audio_error : int {
  cd_audio_ok = 0,
  cd_audio_no_drive = 1,       // the device is not a listed CD drive, or will not open
  cd_audio_no_disc = 2,        // READ TOC failed: no disc, or the drive is not ready
  cd_audio_no_audio = 3,       // no audio track in the range asked
  cd_audio_no_output = 4,      // no sound device to play on
  cd_audio_unknown_device = 5  // a device id that is not open
};

// One span of sectors to play, [start, end).
struct cd_sector_span {
  std::int32_t start = 0;
  std::int32_t end = 0;
  bool operator==(const cd_sector_span&) const = default;
};

// The audio tracks of from..to on `disc` (to 0 or less: to the last track),
// data tracks left out. Empty when the range holds no audio track.
std::vector<cd_sector_span> cd_play_spans(const scsi::toc& disc, std::int32_t from, std::int32_t to);

// What one pull gave: the frames written, and the range's end callback when
// this pull gave its last frame (once per play).
struct cd_pulled {
  std::size_t frames = 0;
  std::function<void()> ended;
};

class cd_audio_stream {
 public:
  // Opens the device for reading; nullptr and `error` when it will not open.
  static std::unique_ptr<cd_audio_stream> open(const scsi::backend& b, const std::string& path, int& error);
  ~cd_audio_stream();
  cd_audio_stream(const cd_audio_stream&) = delete;
  cd_audio_stream& operator=(const cd_audio_stream&) = delete;

  // Stops what plays, reads the disc's TOC and starts reading the range.
  // `on_end` (may be empty) runs on the pulling thread once the range's last
  // frame has been pulled; a stop or a failed read never calls it.
  // 0 or a cd_audio_error.
  int play(std::int32_t from, std::int32_t to, std::function<void()> on_end);
  // Nothing more plays and no end is reported. Waits for the reader.
  void stop();

  // From the output thread: copies up to out.size() / 2 frames (interleaved
  // left, right) that are read already, without waiting.
  cd_pulled pull(std::span<std::int16_t> out);

  // Waits until `frames` frames are read ahead or the range is read to its
  // end (a caller that pulls faster than real time, as tests do). False on
  // timing out.
  bool wait_buffered(std::size_t frames, std::chrono::milliseconds limit);

 private:
  explicit cd_audio_stream(scsi::device d) : device_(std::move(d)) {}
  void read_range(std::vector<cd_sector_span> spans);
  // Under lock_: frames read and not pulled yet.
  void push(std::span<const std::uint8_t> sectors);

  scsi::device device_;
  std::thread reader_;

  std::mutex lock_;
  std::condition_variable changed_;
  // Ring of interleaved samples.
  std::vector<std::int16_t> ring_;
  std::size_t head_ = 0;  // first sample not pulled
  std::size_t held_ = 0;  // samples held
  bool cancel_ = false;
  bool read_all_ = false;  // the reader is done (to the end, or failed)
  bool failed_ = false;
  std::function<void()> on_end_;
};

}  // namespace platform
