// Any bytes as a profile document, then every page filled, a preview drawn at
// 64 × 64 and every page applied. Hand-edited values must not crash the pages
// nor make the preview allocate beyond its caps.
#include "platform/settings_sheet.h"

#include "runner/app/settings_sheet.h"
#include "runner/core/xml.h"
#include "tests/support/runner/fake_glyph_source.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vespra::file_data in;
  in.assign_text(std::string_view(reinterpret_cast<const char*>(data), size));
  vespra::xml doc;
  if (!doc.load(in)) return 0;

  auto& sheet = vespra::settings_sheet::instance();
  sheet.set_glyph_source([] { return std::make_unique<test_support::fake_glyph_source>(); });
  sheet.drives = [] { return std::vector<std::string>{"/dev/sr0"}; };
  sheet.faces = [] { return std::vector<std::string>{"IPA"}; };
  platform::headless_sheet_window window;
  window.preview_width = 64;
  window.preview_height = 64;
  window.actions = {{platform::sheet_action::page, 2}, {platform::sheet_action::page, 3}, {platform::sheet_action::ok}};
  sheet.document = &doc;
  sheet.window = &window;
  sheet.run();
  sheet.document = nullptr;
  sheet.window = nullptr;
  return 0;
}
