/*
 * Describes small CDs, turns them into the script text a fake drive is made from, and computes the
 * bytes, samples and WAVE file expected from a run of sectors. The expected data all starts at
 * cd_sectors, which cd_samples and cd_wave only reshape, so the three agree for the same range.
 * With a fake_drive_scope holding the described disc, pull_blocks gathers a player's output and
 * sound_then_silence compares it with the expected samples.
 */
#include "tests/support/shared/cd_fixtures.h"

#include <stdexcept>

namespace test_support {

cd_disc small_disc() {
  cd_disc d;
  d.tracks = {{1, 0x14, 0}, {2, 0x10, 100}, {3, 0x10, 107}, {4, 0x10, 133}};
  d.leadout = 160;
  return d;
}

cd_disc audio_disc(int audio_tracks, std::int32_t sectors) {
  cd_disc d;
  d.tracks.push_back({1, 0x14, 0});
  // Tracks lie end to end: audio_disc(2, 300) puts the audio at 150 and 450, with the lead-out at
  // 750.
  for (int i = 0; i < audio_tracks; ++i) d.tracks.push_back({i + 2, 0x10, 150 + i * sectors});
  d.leadout = 150 + audio_tracks * sectors;
  return d;
}

std::string fake_cd_script(const cd_disc& disc) {
  std::string s = "# a disc for the fake drive\n";
  for (int i = 0; i < disc.drives; ++i) s += "drive\n";
  for (const auto& t : disc.tracks)
    s += "track " + std::to_string(t.number) + " " + std::to_string(t.control) + " " + std::to_string(t.start) + "\n";
  s += "leadout " + std::to_string(disc.leadout) + "\n";
  for (const auto& e : disc.extra) s += e + "\n";
  return s;
}

std::vector<std::uint8_t> cd_sectors(std::int32_t lba, std::int32_t count) {
  // A count of zero gives an empty result; a negative one would turn into a huge size in the cast.
  std::vector<std::uint8_t> out(std::size_t(count) * platform::scsi::cd_frame_bytes);
  for (std::int32_t i = 0; i < count; ++i)
    platform::scsi::headless_cd_sector(lba + i, std::span(out).subspan(std::size_t(i) * platform::scsi::cd_frame_bytes,
                                                                       platform::scsi::cd_frame_bytes));
  return out;
}

std::vector<std::int16_t> cd_samples(std::int32_t lba, std::int32_t count) {
  const std::vector<std::uint8_t> bytes = cd_sectors(lba, count);
  std::vector<std::int16_t> out(bytes.size() / 2);
  // Low byte first: 0x34, 0x12 becomes 0x1234, and 0xFF, 0xFF becomes -1.
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return out;
}

std::vector<std::int16_t> pull_blocks(platform::cd_audio_stream& cd,
                                      const std::function<void(std::span<std::int16_t>)>& fill,
                                      const std::function<bool()>& done, std::size_t max_frames) {
  constexpr std::size_t block_frames = 4096;
  std::vector<std::int16_t> out;
  // Two samples make a frame. The limit is tested only between blocks, so the result is whole
  // blocks: max_frames 5000 can give 8192.
  while (!done() && out.size() / 2 < max_frames) {
    if (!cd.wait_buffered(block_frames, std::chrono::seconds(10))) throw std::runtime_error("the CD reader stalled");
    // The block's start is noted before growing and its span made after, as the resize may move
    // the buffer.
    const std::size_t at = out.size();
    out.resize(at + 2 * block_frames, 0);
    fill(std::span(out).subspan(at));
  }
  return out;
}

std::string sound_then_silence(const std::vector<std::int16_t>& got, const std::vector<std::int16_t>& sound) {
  if (got.size() < sound.size())
    return "only " + std::to_string(got.size()) + " samples of " + std::to_string(sound.size());
  // Runs over all of `got`, so samples past the end of `sound` must be zero.
  for (std::size_t i = 0; i < got.size(); ++i) {
    const std::int16_t want = i < sound.size() ? sound[i] : 0;
    if (got[i] != want)
      return "sample " + std::to_string(i) + " is " + std::to_string(got[i]) + ", not " + std::to_string(want);
  }
  return "";
}

std::vector<std::uint8_t> cd_wave(std::int32_t lba, std::int32_t count) {
  std::vector<std::uint8_t> data = cd_sectors(lba, count);
  // Written out here rather than by the converter's writer: these bytes are what a rip must give.
  std::vector<std::uint8_t> h;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    h.push_back(static_cast<std::uint8_t>(v));
    h.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto text = [&](const char* t) { h.insert(h.end(), t, t + 4); };
  // Taken before the header goes in front: 2352 data bytes give 2388 in the RIFF field, which also
  // counts the 36 header bytes that follow it.
  const auto size = static_cast<std::uint32_t>(data.size());
  text("RIFF");
  u32(size + 36);
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);
  u16(2);
  u32(44100);
  u32(176400);
  u16(4);
  u16(16);
  text("data");
  u32(size);
  data.insert(data.begin(), h.begin(), h.end());
  return data;
}

std::vector<std::uint8_t> toc_answer(int first, int last, const std::vector<toc_descriptor>& descriptors, int length) {
  std::vector<std::uint8_t> out(4, 0);
  for (const auto& d : descriptors) {
    const auto s = static_cast<std::uint32_t>(d.start);
    out.insert(out.end(),
               {0, d.control, d.track, 0, static_cast<std::uint8_t>(s >> 24), static_cast<std::uint8_t>(s >> 16),
                static_cast<std::uint8_t>(s >> 8), static_cast<std::uint8_t>(s)});
  }
  // The length leaves out its own two bytes: two descriptors make 20 bytes and a length of 18. A
  // given 0 is kept, since only negative values ask for the default.
  const int n = length >= 0 ? length : static_cast<int>(out.size() - 2);
  out[0] = static_cast<std::uint8_t>(n >> 8);
  out[1] = static_cast<std::uint8_t>(n);
  out[2] = static_cast<std::uint8_t>(first);
  out[3] = static_cast<std::uint8_t>(last);
  return out;
}

fake_drive_scope::fake_drive_scope(const cd_disc& disc) : fake_drive_scope(fake_cd_script(disc)) {}

fake_drive_scope::fake_drive_scope(const std::string& script) {
  std::string why;
  drive_ = platform::scsi::headless_cd_drive::from_script(script, why);
  if (!drive_) throw std::runtime_error("fake drive script: " + why);
  // The scope is set up after the drive it is made from, and the order of the members ends it
  // first on destruction.
  scope_.emplace(drive_->as_backend());
}

}  // namespace test_support
