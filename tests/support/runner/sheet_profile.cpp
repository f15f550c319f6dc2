/*
 * Fills the values of a fresh profile document through small typed helpers and returns it by
 * value, so a test can alter its own copy freely.
 */
#include "tests/support/runner/sheet_profile.h"

#include "platform/text.h"

#include <string>

namespace test_support {

vespra::xml sheet_profile() {
  using vespra::script_value;
  vespra::xml d;
  d.kind = "profile";
  auto i = [&](const char* n, int v) { d.values[n] = script_value::from_integer(v); };
  auto b = [&](const char* n, bool v) { d.values[n] = script_value::from_boolean(v); };
  auto s = [&](const char* n, std::string_view utf8) {
    // The text is UTF-8 here but stored as CP932. value() throws when a string has no CP932 form,
    // so an unsuitable literal stops the test at once.
    d.values[n] = script_value::from_string(vespra::shared_string(platform::utf8_to_cp932(utf8).value()));
  };
  b("full_screen", false);
  i("text_speed", 3);
  i("skip_speed", 1);
  s("@S", "山田");
  s("@M", "太郎");
  s("@N", "たろ");
  s("@K", "さん");
  s("font_name", "ＭＳ ゴシック");
  b("font_bold", true);
  b("font_anti_alias", true);
  b("sys_font_anti_alias", true);
  i("font_size", 28);
  s("cd_drive", "");
  i("log_mode", 1);
  i("log_level", 1);
  i("sys_image_buffer_count", 50);
  i("effect_step", 4);
  b("effect_cut", false);
  return d;
}

}  // namespace test_support
