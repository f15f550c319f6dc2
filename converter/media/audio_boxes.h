// Boxes the audio converters share.
#pragma once

#include "converter/toolkit/system_texts.h"
#include "platform/output_root.h"
#include "platform/ui.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace qm {

inline constexpr std::string_view audio_caption = caption_plain;

// True when `output` does not exist yet or the user agrees to replace it;
// otherwise shows the file-problem box with `refusal_flags` and returns false.
// Asked through the output door, of the entry the write replaces.
inline bool may_replace_output(platform::ui& ui, const std::filesystem::path& output, unsigned refusal_flags) {
  std::error_code ec;
  struct stat st {};
  if (!platform::output_entry_status(output, st, ec)) return true;
  if (ui.message_box(text_overwrite_question(output), audio_caption, platform::mb_iconquestion | platform::mb_yesno) ==
      platform::id_yes)
    return true;
  ui.message_box(text_file_problem, audio_caption, refusal_flags);
  return false;
}

}  // namespace qm
