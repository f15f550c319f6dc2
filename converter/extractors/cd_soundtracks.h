// Two titles' soundtracks ripped from their game CDs into WAVE files named by
// song title. The titles are the labels of the one-song menu items, so the
// menu and the files never disagree: the caller hands in the label lookup.
#pragma once

#include "converter/toolkit/command_args.h"
#include "platform/ui.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace qm {

// The label of a menu item by id ("" when there is none).
using label_lookup = std::function<std::string_view(int id)>;

inline constexpr int soundtrack_all_songs = 1;
inline constexpr int soundtrack_one_song = 4;

// The one-song items: track t is item t + offset.
inline constexpr int vespra_item_offset = 40137;    // tracks 2-20: 40139-40157
inline constexpr int yukitoke_item_offset = 40171;  // tracks 2-16: 40173-40187
inline constexpr int vespra_last_track = 20;
inline constexpr int yukitoke_last_track = 16;

// Into the output folder: mode 1 rips every song in track order and stops at
// the first that fails; mode 4 rips the song of `track`. Any other mode, or a
// track outside the title's table, returns 0 at once.
int rip_vespra_soundtrack(platform::ui& ui, const command_args& args, int mode, int unused, int track,
                          const label_lookup& labels);
int rip_yukitoke_soundtrack(platform::ui& ui, const command_args& args, int mode, int unused, int track,
                            const label_lookup& labels);

}  // namespace qm
