// The programs the converter carries behind its own executable image, and the
// nine launch commands that write one out, start it, wait for it and delete it.
//
// The build appends the carried programs and then a footer:
//   N records { u32 command id, u64 offset, u64 size }, u32 N,
//   u64 size of the image (where the appended data begins), "QMCARRY1";
// every number little-endian, every offset counted from the start of the file.
// A program that is not carried has an empty range.
#pragma once

#include "platform/ui.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qm {

struct launcher_entry {
  int command_id;
  std::string_view file_name;    // the name written into the system folder
  std::string_view description;  // shown first (caption "QuillmarchTern"); empty: no box
  unsigned flags;
};

// The nine launch commands, in the order their programs are appended.
const std::array<launcher_entry, 9>& launcher_entries();
const launcher_entry* find_launcher_entry(int command_id);

struct carried_range {
  int command_id = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

inline constexpr std::string_view carried_footer_magic = "QMCARRY1";
inline constexpr std::size_t carried_record_size = 20;
inline constexpr std::size_t carried_trailer_size = 20;
inline constexpr std::uint32_t max_carried_programs = 64;

// The footer for `ranges` behind an image of `image_size` bytes.
std::vector<std::uint8_t> encode_carried_footer(std::uint64_t image_size, std::span<const carried_range> ranges);

struct carried_layout {
  std::uint64_t image_size = 0;
  std::vector<carried_range> ranges;
};
// Reads the footer at the end of `file`; nullopt when there is none or it does
// not fit the file (every range must lie between the image and the footer).
std::optional<carried_layout> read_carried_layout(const std::filesystem::path& file);

// Writes the program of `command_id` (its range of `own_file`) into a private
// folder under `system_folder` under the entry's file name, starts it, waits
// for it and deletes it. Shows "ProcessError" when the range is empty,
// anything fails, or the program ends with a status other than 0 or by a
// signal; returns 0. The description box is the caller's (the
// command's notice).
int launch_carried_program(platform::ui& ui, int command_id, const std::filesystem::path& own_file,
                           const std::filesystem::path& system_folder);
// The same for the running converter and the layer's system folder.
int launch_carried_program(platform::ui& ui, int command_id);

}  // namespace qm
