/*
 * Plays a track range through a ring of samples that a reader thread fills and the output thread
 * empties. play() ends any earlier reader, reads the table of contents, works out the sector spans
 * and starts a new reader. The ring, its counters and the flags are shared under lock_; changed_
 * wakes waiters when room or samples appear, or when reading ends. Drive commands run without the
 * lock, so pull() does not wait for the disc.
 */
#include "platform/cd_audio.h"

#include "common/byte_order.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// 588 frames of two 16-bit samples: 588 * 2 * 2 = 2352 bytes.
constexpr std::size_t sector_bytes = 2352;
constexpr std::size_t samples_per_sector = std::size_t(cd_frames_per_sector) * cd_channels;
// Two seconds ahead plus the read in flight.
constexpr std::size_t ring_samples = std::size_t(cd_read_ahead_sectors + cd_read_sectors) * samples_per_sector;

}  // namespace

std::vector<cd_sector_span> cd_play_spans(const scsi::toc& disc, std::int32_t from, std::int32_t to) {
  std::vector<cd_sector_span> spans;
  const std::int32_t last = to <= 0 ? disc.last : to;
  if (from < disc.first || last > disc.last || from > last) return spans;
  for (std::int32_t t = from; t <= last; ++t) {
    if (!disc.is_audio(t)) continue;
    const cd_sector_span s{disc.tracks[static_cast<std::size_t>(t)].start, *disc.end_of(t)};
    // Tracks that touch are joined, so [0, 100) and [100, 250) become [0, 250) and one read can
    // cross the boundary. A gap starts a new span.
    if (!spans.empty() && spans.back().end == s.start)
      spans.back().end = s.end;
    else
      spans.push_back(s);
  }
  return spans;
}

std::unique_ptr<cd_audio_stream> cd_audio_stream::open(const scsi::backend& b, const std::string& path, int& error) {
  scsi::open_report report;
  scsi::device d = scsi::open_device(b, path, report);
  if (!d.is_open()) {
    error = cd_audio_no_drive;
    return nullptr;
  }
  error = cd_audio_ok;
  // The constructor is private, so std::make_unique cannot reach it.
  return std::unique_ptr<cd_audio_stream>(new cd_audio_stream(std::move(d)));
}

cd_audio_stream::~cd_audio_stream() { stop(); }

int cd_audio_stream::play(std::int32_t from, std::int32_t to, std::function<void()> on_end) {
  // The reader must be gone first: the drive takes one command at a time from us.
  stop();
  const auto disc = scsi::read_toc(device_);
  if (!disc) return cd_audio_no_disc;
  std::vector<cd_sector_span> spans = cd_play_spans(*disc, from, to);
  if (spans.empty()) return cd_audio_no_audio;
  {
    // No reader runs now, but the output thread may be in pull().
    std::lock_guard hold(lock_);
    ring_.assign(ring_samples, 0);
    head_ = held_ = 0;
    cancel_ = read_all_ = failed_ = false;
    on_end_ = std::move(on_end);
  }
  reader_ = std::thread([this, spans = std::move(spans)]() mutable { read_range(std::move(spans)); });
  return cd_audio_ok;
}

void cd_audio_stream::stop() {
  {
    // The flag is set under the lock so the reader cannot miss it between testing and sleeping.
    // The lock must be released before the join, since the reader needs it to see the flag.
    // Emptying the ring silences pull() at once.
    std::lock_guard hold(lock_);
    cancel_ = true;
    on_end_ = nullptr;
    head_ = held_ = 0;
  }
  changed_.notify_all();
  if (reader_.joinable()) reader_.join();
}

// The caller holds lock_ and has made sure of the room; nothing here checks for overflow.
void cd_audio_stream::push(std::span<const std::uint8_t> sectors) {
  const std::size_t samples = sectors.size() / 2;
  std::size_t at = (head_ + held_) % ring_.size();
  for (std::size_t i = 0; i < samples; ++i) {
    // The disc's samples are little-endian whatever the machine.
    ring_[at] = common::read_le<std::int16_t>(sectors.data() + 2 * i);
    if (++at == ring_.size()) at = 0;
  }
  held_ += samples;
}

void cd_audio_stream::read_range(std::vector<cd_sector_span> spans) {
  std::vector<std::uint8_t> buffer(std::size_t(cd_read_sectors) * sector_bytes);
  bool failed = false;
  for (const cd_sector_span& span : spans) {
    for (std::int32_t lba = span.start; lba < span.end && !failed;) {
      // A span of 60 sectors is read as 26, 26 and 8.
      const int count = static_cast<int>(std::min<std::int32_t>(cd_read_sectors, span.end - lba));
      const std::size_t samples = std::size_t(count) * samples_per_sector;
      {
        std::unique_lock hold(lock_);
        // Only this thread adds samples, so the room found here is still there after the unlocked
        // read.
        changed_.wait(hold, [&] { return cancel_ || ring_.size() - held_ >= samples; });
        if (cancel_) return;
      }
      const auto cdb = scsi::read_cd_command(lba, count);
      scsi::request r;
      r.cdb = cdb;
      r.dir = scsi::direction::from_device;
      r.data = std::span<std::uint8_t>(buffer.data(), std::size_t(count) * sector_bytes);
      bool done = false;
      for (int attempt = 0; attempt < cd_read_attempts && !done; ++attempt)
        done = device_.execute(r).status == scsi::outcome::done;
      if (!done) {
        failed = true;
        break;
      }
      std::lock_guard hold(lock_);
      // stop() may have emptied the ring during the read; pushing now would put samples back.
      if (cancel_) return;
      push(r.data);
      lba += count;
      changed_.notify_all();
    }
    if (failed) break;
  }
  std::lock_guard hold(lock_);
  // Set after a failure too, so wait_buffered() does not wait for samples that will not come. What
  // the ring already holds can still be pulled.
  read_all_ = true;
  // A range cut short by the disc did not reach its end: nothing to report.
  if (failed) {
    failed_ = true;
    on_end_ = nullptr;
  }
  changed_.notify_all();
}

cd_pulled cd_audio_stream::pull(std::span<std::int16_t> out) {
  cd_pulled got;
  std::lock_guard hold(lock_);
  // Before the first play() the ring has no size, and the modulo below would divide by zero.
  if (ring_.empty()) return got;
  const std::size_t samples = std::min(held_, out.size() / cd_channels * cd_channels);
  // The copy splits where the ring wraps: in a ring of 10 with head_ 8 and 5 samples to take, 2
  // come from the end and 3 from the start.
  const std::size_t first = std::min(samples, ring_.size() - head_);
  std::copy_n(ring_.begin() + static_cast<std::ptrdiff_t>(head_), first, out.begin());
  std::copy_n(ring_.begin(), samples - first, out.begin() + static_cast<std::ptrdiff_t>(first));
  head_ = (head_ + samples) % ring_.size();
  held_ -= samples;
  got.frames = samples / cd_channels;
  if (samples > 0) changed_.notify_all();
  // If the ring ran dry before read_all_ was set, a later pull of no frames hands the callback
  // over. The exchange keeps it to one time.
  if (read_all_ && held_ == 0 && on_end_) got.ended = std::exchange(on_end_, nullptr);
  return got;
}

bool cd_audio_stream::wait_buffered(std::size_t frames, std::chrono::milliseconds limit) {
  std::unique_lock hold(lock_);
  // Capped at the ring's size, as a larger request could not be met.
  return changed_.wait_for(
      hold, limit, [&] { return read_all_ || cancel_ || held_ >= std::min(frames * cd_channels, ring_.size()); });
}

}  // namespace platform
