/*
 * Copies audio CD tracks into WAVE files, singly or for a whole disc, where each can go on into
 * Ogg Vorbis. The single-track function opens the drive with its own state, gathers chunks into
 * batched writes to a staged file and fills in the header at the end. The whole-disc function
 * reads the table of contents, closes the drive and then calls the single-track one for each audio
 * track. A track that fails makes the result 0 but does not stop the later ones.
 */
#include "converter/media/cd_rip.h"

#include "common/wave_header.h"
#include "converter/media/cd_reader.h"
#include "converter/media/ogg_vorbis.h"
#include "converter/toolkit/log_line.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/run_outcome.h"
#include "converter/toolkit/staged_output.h"
#include "converter/toolkit/system_texts.h"
#include "platform/output_root.h"

#include <sys/uio.h>

#include <cstdio>
#include <system_error>
#include <vector>

namespace qm {

namespace {

// Without a current run this stays 0, so comparing two calls then shows no new failure.
std::size_t failures_so_far() {
  const run_outcome* run = current_run();
  return run ? run->failures() : 0;
}

// Called twice for one file, first with size 0 to hold the place and then over it with the real
// size.
bool write_header(std::FILE* f, std::uint64_t data_size) {
  const common::wave_header_bytes h = common::make_wave_header(common::wave_format{}, data_size);
  return std::fwrite(h.data(), 1, h.size(), f) == h.size();
}

}  // namespace

std::string cd_track_file_name(int track, std::string_view extension) {
  char digits[16];
  // At least two digits, so names sort in track order: 2 gives Track02 and 12 gives Track12.
  std::snprintf(digits, sizeof digits, "%02d", track);
  return "Track" + std::string(digits) + std::string(extension);
}

int rip_cd_track(const std::filesystem::path& output, int track, platform::ui& owner, int device_number) {
  cd_rip_state s;
  // Declared after the state, so it is destroyed first and closes the device while the state still
  // exists, on every return.
  cd_device_guard closing(s);
  // Device numbers start at 1 here and at 0 in the reader; a 0 becomes -1, which cd_open_device
  // rejects.
  cd_open_device(s, device_number - 1);
  cd_load_toc(s);
  if (s.error < 0) {
    owner.message_box(text_cd_not_found, caption_plain, platform::mb_iconwarning);
    record_shown_failure();
    return 0;
  }
  if (!s.track_is_audio(track)) {
    owner.message_box(text_not_music, caption_plain, platform::mb_iconwarning);
    record_shown_failure();
    return 0;
  }

  staged_file out(output);
  if (!out.open()) return 0;
  std::FILE* f = out.file();
  write_header(f, 0);
  cd_start_track(s, track - 1);
  std::uint64_t total = 0;
  // A read fills the block's buffer, which then goes aside as it is and a spare takes
  // its place; a batch of them is written in one call. Each read is some 30 KB: written
  // one by one, or copied through stdio, they cost more than the kernel's copy itself.
  constexpr std::size_t batch = 32;
  std::vector<std::vector<std::uint8_t>> held, spare;
  std::vector<iovec> pieces;
  const auto write_held = [&] {
    const bool ok = out.write_gathered(pieces);
    pieces.clear();
    // The buffers go back to the pool only after the write, because the pieces point into them.
    // Clearing the pieces first leaves no pointer to a buffer about to be refilled.
    for (auto& b : held) spare.push_back(std::move(b));
    held.clear();
    return ok;
  };
  bool written = true;
  while (s.done == 0 && s.error == 0 && written && !std::ferror(f)) {
    std::size_t bytes = 0;
    cd_read_chunk(s, bytes);
    // No bytes come only with done already set, so the loop ends at its next test.
    if (bytes == 0) continue;
    // The address is taken before the move. Moving a vector hands over its storage, so the pointer
    // stays valid while the buffer is in held.
    pieces.push_back({s.block.buffer.data() + s.block.offset, bytes});
    held.push_back(std::move(s.block.buffer));
    if (!spare.empty()) {
      s.block.buffer = std::move(spare.back());
      spare.pop_back();
    } else {
      // Happens only until the pool is filled: 32 buffers held and one being read into, after
      // which spares go round.
      s.block.buffer.assign(cd_read_buffer_bytes, 0);
    }
    total += bytes;
    if (pieces.size() == batch) written = write_held();
  }
  // Writes the last batch, which is usually shorter than 32 pieces.
  if (written && !pieces.empty()) written = write_held();
  // The header tells the sectors written, also when a read error cut the track.
  if (std::fseek(f, 0, SEEK_SET) == 0) write_header(f, total);
  if (!out.commit()) return 0;
  // Tested after the commit, so a track cut short still keeps its file.
  if (s.done < 0) {
    // s.current_lba is the first sector that did not read.
    std::string line = output.filename().string() + ": セクタ " + std::to_string(s.current_lba) +
                       " が読めません（その前の " + std::to_string(total / cd_sector_bytes) +
                       " セクタを書き出しました）";
    log_note(line);
    record_failure(std::move(line));
    return 0;
  }
  return 1;
}

int rip_cd_track_to_wav(int, const std::filesystem::path& output, int track, platform::ui& owner) {
  return rip_cd_track(output, track, owner, 1);
}

int rip_cd_to_wav_files(int ogg, const std::filesystem::path& folder, platform::ui& owner, int device_number) {
  make_path_folders(folder / "..a");

  cd_rip_state disc;
  {
    cd_device_guard closing(disc);
    cd_open_device(disc, device_number - 1);
    cd_load_toc(disc);
  }
  const int last = std::min(disc.last_track, platform::scsi::max_tracks);
  bool any_audio = false;
  for (int t = disc.first_track; t <= last; ++t) any_audio = any_audio || disc.track_is_audio(t);
  if (disc.error < 0 || !any_audio) {
    owner.message_box(text_cd_unsupported, caption_plain, platform::mb_iconwarning);
    record_shown_failure();
    return 0;
  }

  int result = 1;
  for (int t = disc.first_track; t <= last; ++t) {
    if (!disc.track_is_audio(t)) continue;
    const std::filesystem::path wav = folder / cd_track_file_name(t, ".wav");
    progress_line("トラック " + std::to_string(t) + " を読み込み中…[" + wav.string() + "]");
    if (!rip_cd_track(wav, t, owner, device_number)) {
      result = 0;
      continue;
    }
    if (!ogg) continue;
    const std::filesystem::path ogg_file = folder / cd_track_file_name(t, ".ogg");
    const std::size_t before = failures_so_far();
    if (convert_wav_to_ogg(owner, written_input(wav), ogg_file)) {
      std::error_code ec;
      // The WAVE file goes only after its conversion succeeded, and failing to remove it does not
      // count as a failed track.
      platform::remove_output_file(wav, ec);
      continue;
    }
    result = 0;
    // Adds an entry only if the conversion recorded none itself, so the run does not list the same
    // failure twice.
    if (failures_so_far() == before)
      record_failure(ogg_file.filename().string() + ": Ogg Vorbis に変換できませんでした（" + wav.filename().string() +
                     " はそのまま残しました）");
  }
  return result;
}

}  // namespace qm
