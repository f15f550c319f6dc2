// The converter's own resources, compiled into the program from resources/.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace qm::resources {

using bytes = std::span<const unsigned char>;

std::string_view menu_text();          // the menu "QM_MENU" as rows of text
bytes splash_picture();                // PNG, 640x480
std::array<bytes, 5> splash_frames();  // PNG, 640x100 each, shown in order
bytes icon();                          // PNG, the About box picture

}  // namespace qm::resources
