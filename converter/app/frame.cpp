#include "converter/app/frame.h"

#include "converter/app/menu_data.h"
#include "converter/app/resources.h"
#include "converter/toolkit/system_texts.h"

namespace qm {

namespace {
constexpr std::string_view k_no_dialog = "ダイアログが作成できません";
constexpr std::string_view k_caption = caption_plain;
}  // namespace

bool about_command(platform::ui& ui) {
  if (ui.show_about(caption_spaced)) return true;
  ui.message_box(k_no_dialog, k_caption, platform::mb_ok);
  return false;
}

// The dialog this command asks for was never part of the program, so the box
// always appears; the window is out of the way meanwhile and comes back after.
void plain_dialog_command(platform::ui& ui) {
  ui.place_main_window(false, true);
  if (!ui.show_missing_dialog()) ui.message_box(k_no_dialog, k_caption, platform::mb_ok);
  ui.place_main_window(true, false);
}

void quit_command(platform::ui& ui) { ui.close_main_window(); }

platform::window_spec main_window_spec() {
  platform::window_spec spec;
  spec.title = std::string(caption_spaced);
  spec.width = 300;
  spec.height = 0;
  spec.top_right = true;
  spec.menu = qm_menu();
  spec.splash = true;
  spec.icon_png = resources::icon();
  spec.splash_png = resources::splash_picture();
  for (auto frame : resources::splash_frames()) spec.splash_frames_png.push_back(frame);
  return spec;
}

}  // namespace qm
