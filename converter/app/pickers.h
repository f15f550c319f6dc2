// The two pickers every command uses: the input file (open dialog with the
// command's filter text) and a folder (output, or the input of folder commands).
#pragma once

#include "converter/toolkit/system_texts.h"
#include "platform/ui.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace qm {

struct picker_texts {
  std::string_view open_title;
  std::string_view ok_label;
};
inline constexpr picker_texts converter_picker_texts{"抽出対象ファイルの指定", "抽出実行"};
inline constexpr picker_texts compressor_picker_texts{text_pick_input, text_run};

// `filter_bytes` is the system's filter text with its embedded NULs, e.g.
// std::string_view("GIFT GameData\0*.pak\0\0", 21). nullopt: cancelled.
std::optional<std::filesystem::path> pick_input_file(platform::ui& ui, std::string_view filter_bytes,
                                                     const picker_texts& texts = converter_picker_texts);

// nullopt: cancelled, or the pick has no real path.
std::optional<std::filesystem::path> pick_output_folder(platform::ui& ui, std::string_view title,
                                                        platform::pick_role role = platform::pick_role::output);

}  // namespace qm
