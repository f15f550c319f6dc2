/*
 * Rips songs from a game CD into WAVE files, each named by the label of its menu item. The two
 * public calls only add their title's item offset and last track, and rip_soundtrack does the
 * work: it checks the mode and track, readies the folder, tells the user, then rips one track or
 * the whole run.
 */
#include "converter/extractors/cd_soundtracks.h"

#include "converter/media/cd_rip.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/system_texts.h"
#include "platform/ui.h"

#include <string>

namespace qm {

namespace {

int rip_soundtrack(platform::ui& ui, int mode, const std::filesystem::path& folder, int track,
                   const label_lookup& labels, int item_offset, int last_track) {
  if (mode != soundtrack_all_songs && mode != soundtrack_one_song) return 0;
  if (mode == soundtrack_one_song && (track < 2 || track > last_track)) return 0;
  make_path_folders(folder / "..a");
  ui.message_box("読み込み開始します", caption_plain, platform::mb_iconinformation);
  auto rip = [&](int t) {
    const std::filesystem::path wav = folder / (std::string(labels(t + item_offset)) + ".wav");
    return rip_cd_track_to_wav(0, wav, t, ui);
  };
  if (mode == soundtrack_one_song) return rip(track);
  // Track 1 is passed over. A failure at track 5 returns 0 without trying 6.
  for (int t = 2; t <= last_track; ++t)
    if (!rip(t)) return 0;
  return 1;
}

}  // namespace

int rip_vespra_soundtrack(platform::ui& ui, const command_args& args, int mode, int, int track,
                          const label_lookup& labels) {
  return rip_soundtrack(ui, mode, args.output, track, labels, vespra_item_offset, vespra_last_track);
}

int rip_yukitoke_soundtrack(platform::ui& ui, const command_args& args, int mode, int, int track,
                            const label_lookup& labels) {
  return rip_soundtrack(ui, mode, args.output, track, labels, yukitoke_item_offset, yukitoke_last_track);
}

}  // namespace qm
