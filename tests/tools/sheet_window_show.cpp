// Shows the real settings sheet over a generated profile, with the FreeType
// preview, for the window tests.
//
// usage: sheet_window_show
//   prints "preview X Y W H" (the panel's screen rectangle) after its first
//   paint, then "ok 0|1 changed 0|1" when the sheet closes.
#include <cstdio>

#include "platform/wx/settings_sheet_window.h"
#include "platform/wx/wx_program.h"
#include "runner/app/settings_sheet.h"
#include "tests/support/sheet_profile.h"

int main(int argc, char** argv) {
  return platform::run_with_window_system(argc, argv, [](platform::ui&) {
    vespra::xml document = test_support::sheet_profile();
    platform::wx::settings_sheet_window window;
    bool told = false;
    window.preview_painted = [&](int x, int y, int w, int h) {
      if (told) return;
      told = true;
      std::printf("preview %d %d %d %d\n", x, y, w, h);
      std::fflush(stdout);
    };
    auto& sheet = vespra::settings_sheet::instance();
    sheet.document = &document;
    sheet.window = &window;
    bool ok = sheet.run();
    std::printf("ok %d changed %d\n", ok ? 1 : 0, sheet.changed ? 1 : 0);
    sheet.document = nullptr;
    sheet.window = nullptr;
    return 0;
  });
}
