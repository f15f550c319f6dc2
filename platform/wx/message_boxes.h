// Message boxes, the open-file dialog, the folder browser and the About box.
#pragma once

#include "platform/boxes.h"

#include <wx/wx.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace platform::wx {

// The dialog style of a box: its buttons and its icon, if any.
long message_box_style(unsigned flags);

// Each returns what box_ui says; `parent` may be null.
int show_message_box(wxWindow* parent, std::string_view text, std::string_view caption, unsigned flags);
std::optional<std::filesystem::path> pick_file(wxWindow* parent, std::string_view title, std::string_view ok_label,
                                               const std::vector<file_filter>& filters);
std::optional<std::filesystem::path> pick_folder(wxWindow* parent, std::string_view title,
                                                 const std::filesystem::path& start);
// A single-choice list of `choices`; nullopt when the dialog is cancelled.
std::optional<std::string> pick_from_list(wxWindow* parent, std::string_view title,
                                          const std::vector<std::string>& choices);
void show_about(wxWindow* parent, std::string_view program_name, std::span<const unsigned char> icon_png);

}  // namespace platform::wx
