// The audio CD commands: CD-DA extraction of every track (40131) and the two
// soundtracks by song title.
#include "converter/app/command_table.h"
#include "converter/app/menu_data.h"
#include "converter/app/pickers.h"
#include "converter/extractors/cd_soundtracks.h"
#include "converter/media/cd_reader.h"
#include "converter/media/cd_rip.h"
#include "converter/toolkit/run_outcome.h"
#include "converter/toolkit/system_texts.h"
#include "platform/output_root.h"

#include <string>
#include <vector>

namespace qm {

namespace {

constexpr std::string_view cd_output_title = "保存先の指定";

constexpr std::string_view cd_da_notice =
    "現在ターゲットドライブは、ドライブレター (C:\\等)の最も若いCD-ROMドライブに限定されます\n"
    "但し、通常のCDリッパー機能ではドライブを選択できます(Ver3.002以降)\n"
    "さらに、｢OggVorbis｣形式への圧縮も自動で実行することが可能です\n"
    "但し、Windows95/98/Me限定の機能です\n"
    "WindowsNT/2000/XPでは制御方式が違うため、現在サポートしていません。";

// The drive number of a pick that names no listed device: beyond every list, so nothing is sent.
constexpr int unlisted_drive = 27;

int extract_cd_da(platform::ui& ui, const command_args&) {
  int count = 0;
  aspi_load(count);
  std::vector<cd_device_address> devices;
  cd_scan_devices(devices, count);
  aspi_unload();

  std::vector<std::string> paths;
  std::string text = "CDROMドライブは、[ ";
  for (const auto& d : devices) {
    paths.push_back(d.path);
    text += d.path + " ";
  }
  text += "]です";
  ui.message_box(text, caption_spaced, platform::mb_iconinformation);
  ui.message_box(cd_da_notice, caption_plain, platform::mb_iconinformation);

  const auto picked = ui.pick_from_list("ターゲットドライブを選択", paths);
  if (!picked) {
    ui.message_box("ターゲッティング不可", caption_plain, platform::mb_ok);
    return 0;
  }
  int drive = unlisted_drive;
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (paths[i] == *picked) {
      drive = static_cast<int>(i) + 1;
      break;
    }

  const auto output = pick_output_folder(ui, cd_output_title, platform::pick_role::output);
  if (!output) {
    ui.message_box(text_bad_output, caption_plain, platform::mb_ok);
    return 0;
  }
  std::string folder = output->native();
  if (folder.empty() || folder.back() != '/') folder += '/';

  const int ogg = ui.message_box("Ogg Vorbis 形式に圧縮しますか？", caption_spaced,
                                 platform::mb_yesno | platform::mb_iconinformation) == platform::id_yes;
  platform::output_root_scope root(folder);
  if (root.error()) {
    // Said once, before any track.
    record_failure(picked_folder_line(*output, root.error().value()));
    return 1;
  }
  int result = 0;
  ui.run_busy(text_busy, [&] { result = rip_cd_to_wav_files(ogg, folder, ui, drive); });
  if (const run_outcome* run = current_run(); run && run->picked_folder_failed()) {
    // Once too when only the first track found that the folder cannot be made.
    record_failure(picked_folder_line(*output, root.error().value()));
    return 1;
  }
  if (result == 0) ui.message_box(text_unknown_error, caption_spaced, platform::mb_iconinformation);
  return result;
}

// The song titles: the labels of the one-song menu items.
const label_lookup& menu_labels() {
  static const label_lookup labels = [](int id) { return menu_label(id); };
  return labels;
}

using soundtrack_worker = int (*)(platform::ui&, const command_args&, int, int, int, const label_lookup&);

command_row soundtrack_row(soundtrack_worker worker, int id, std::string_view game, int mode, int track) {
  command_row row;
  row.id = id;
  row.notices.push_back({"｢" + std::string(game) + "｣のCD-ROMをドライブに入れて｢OK｣を押してください",
                         std::string(caption_plain), platform::mb_iconinformation});
  row.output = output_kind::folder;
  row.output_title = std::string(cd_output_title);
  // The worker's second argument is always 4 and unused.
  row.worker = with_args(worker, mode, 4, track, menu_labels());
  return row;
}

}  // namespace

void register_cd_commands(command_table& table) {
  {
    command_row row;
    row.id = 40131;
    row.worker = extract_cd_da;
    // The body asks and picks itself; only the ripping runs under the busy indicator.
    row.busy = false;
    table.add(std::move(row));
  }

  constexpr std::string_view vespra = "ヴェスプラ…";
  table.add(soundtrack_row(rip_vespra_soundtrack, 40132, vespra, soundtrack_all_songs, 0));
  for (int track = 2; track <= vespra_last_track; ++track)
    table.add(soundtrack_row(rip_vespra_soundtrack, track + vespra_item_offset, vespra, soundtrack_one_song, track));

  constexpr std::string_view yukitoke = "雪のとける頃に…";
  table.add(soundtrack_row(rip_yukitoke_soundtrack, 40169, yukitoke, soundtrack_all_songs, 0));
  for (int track = 2; track <= yukitoke_last_track; ++track)
    table.add(
        soundtrack_row(rip_yukitoke_soundtrack, track + yukitoke_item_offset, yukitoke, soundtrack_one_song, track));
}

}  // namespace qm
