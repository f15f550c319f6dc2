// Shows the real settings sheet over a generated profile, with the FreeType
// preview, for the window tests.
//
// usage: sheet_window_show
//   prints "preview X Y W H" (the panel's screen rectangle) after its first
//   paint, then "ok 0|1 changed 0|1" when the sheet closes and "set NAME VALUE"
//   for each value of the document that is no longer the profile's.
#include "platform/text.h"
#include "platform/wx/settings_sheet_window.h"
#include "platform/wx/wx_program.h"
#include "runner/app/settings_sheet.h"
#include "tests/support/runner/sheet_profile.h"

#include <cstdio>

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
    const vespra::xml before = test_support::sheet_profile();
    for (const auto& [name, value] : document.values) {
      auto was = before.values.find(name);
      if (was == before.values.end() || !(was->second == value))
        std::printf("set %s %s\n", name.c_str(), platform::cp932_to_utf8(value.to_string().view()).c_str());
    }
    sheet.document = nullptr;
    sheet.window = nullptr;
    return 0;
  });
}
