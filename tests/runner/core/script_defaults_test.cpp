#include "runner/core/script_defaults.h"

#include "tests/support/runner/xml_builder.h"

#include <gtest/gtest.h>

#include <string>

namespace vespra {
namespace {

using test_support::xml_builder;

xml read(const std::string& text) {
  xml doc;
  file_data f;
  f.assign_text(text);
  EXPECT_TRUE(doc.load(f));
  return doc;
}

script_value integer(std::int32_t n) { return script_value::from_integer(n); }
script_value boolean(bool b) { return script_value::from_boolean(b); }
script_value string(std::string_view s) { return script_value::from_string(shared_string(s)); }

TEST(script_constants, the_twelve_constants) {
  named_values constants{{"stale", integer(9)}};
  builtin_text_table::instance().script_constants(constants);
  const named_values want{
      {"TRUE", boolean(true)}, {"FALSE", boolean(false)},   {"LEFT", integer(1)},           {"RIGHT", integer(2)},
      {"IDOK", integer(1)},    {"IDCANCEL", integer(2)},    {"IDYES", integer(6)},          {"IDNO", integer(7)},
      {"MB_OK", integer(0)},   {"MB_OKCANCEL", integer(1)}, {"MB_YESNOCANCEL", integer(3)}, {"MB_YESNO", integer(4)},
  };
  EXPECT_EQ(constants, want);
}

TEST(script_constants, registering_replaces_same_names_and_keeps_others) {
  named_values constants{{"MB_YESNO", string("old")}, {"MINE", integer(5)}};
  register_constants(constants);
  EXPECT_EQ(constants.size(), 13u);
  EXPECT_EQ(constants["MB_YESNO"], integer(4));
  EXPECT_EQ(constants["TRUE"].kind(), kind_boolean);
  EXPECT_EQ(constants["MINE"], integer(5));
}

TEST(default_values, the_forty_one_defaults) {
  named_values defaults{{"stale", integer(9)}};
  const builtin_text_table& t = builtin_text_table::instance();
  t.default_values(defaults);
  EXPECT_EQ(defaults.size(), 41u);
  EXPECT_EQ(defaults.count("stale"), 0u);
  const std::pair<const char*, script_value> rows[] = {
      {"@991", integer(0)},
      {"@1017", integer(0)},
      {"@1024", integer(0)},
      {"@S", script_value::from_string(t.text(13))},
      {"@M", script_value::from_string(t.text(14))},
      {"@N", script_value::from_string(t.text(15))},
      {"@K", script_value::from_string(t.text(16))},
      {"start_script", string("script.txt")},
      {"start_label", string("_start")},
      {"sys_width", integer(800)},
      {"sys_height", integer(600)},
      {"sys_font_name", script_value::from_string(t.text(17))},
      {"sys_font_bold", boolean(true)},
      {"sys_small_font_size", integer(20)},
      {"sys_medium_font_size", integer(30)},
      {"sys_large_font_size", integer(40)},
      {"sys_font_anti_alias", boolean(true)},
      {"sys_image_buffer_count", integer(20)},
      {"effect_step", integer(1)},
      {"effect_cut", boolean(false)},
      {"meswin_info_count", integer(3)},
      {"meswin_info0", string("a(15,380,*,l(\"bg/w33.png\"))")},
      {"meswin_info1", string("f(39,387,211,40,RGB(-48,-48,-48),*)")},
      {"meswin_info2", string("f(39,431,722,136,RGB(-48,-48,-48),*)")},
      {"log_mode", integer(1)},
      {"log_level", integer(0)},
      {"full_screen", boolean(false)},
      {"window_center", boolean(true)},
      {"font_name", script_value::from_string(t.text(17))},
      {"font_bold", boolean(true)},
      {"font_size", integer(28)},
      {"font_anti_alias", boolean(true)},
      {"text_speed", integer(3)},
      {"skip_speed", integer(1)},
      {"cd_drive", string("")},
  };
  for (const auto& [name, value] : rows) EXPECT_EQ(defaults[name], value) << name;
  for (int n = 1017; n <= 1024; ++n) EXPECT_EQ(defaults.count(format_string("@%d", n)), 1u) << n;
  EXPECT_EQ(defaults.count("sys_font_xlfd"), 0u);
  EXPECT_EQ(defaults.count("font_xlfd"), 0u);
}

TEST(merge_defaults, a_file_with_one_value_gains_the_others) {
  xml doc = read(xml_builder::document("profile")
                     .open("values")
                     .value("@991", "integer", "7")
                     .close("values")
                     .end_document()
                     .str());
  EXPECT_TRUE(merge_defaults(doc));
  EXPECT_EQ(doc.values.size(), 41u);
  EXPECT_EQ(doc.values["@991"], integer(7));
  EXPECT_EQ(doc.values["font_size"], integer(28));
}

TEST(merge_defaults, a_value_of_another_kind_stays) {
  xml doc = read(xml_builder::document("profile")
                     .open("values")
                     .value("text_speed", "string", "fast")
                     .value("game_own", "integer", "1")
                     .close("values")
                     .end_document()
                     .str());
  EXPECT_TRUE(merge_defaults(doc));
  EXPECT_EQ(doc.values["text_speed"], string("fast"));
  EXPECT_EQ(doc.values["text_speed"].to_integer(), 0);
  EXPECT_EQ(doc.values["game_own"], integer(1));
  EXPECT_EQ(doc.values.size(), 42u);
}

TEST(merge_defaults, a_complete_file_gains_nothing) {
  xml doc;
  doc.kind = "profile";
  EXPECT_TRUE(merge_defaults(doc));
  const auto complete = doc.values;
  EXPECT_FALSE(merge_defaults(doc));
  EXPECT_EQ(doc.values, complete);

  // Through a written and read file as well.
  file_data f;
  ASSERT_TRUE(doc.sav(f));
  xml again = read(std::string(f.view()));
  EXPECT_FALSE(merge_defaults(again));
  EXPECT_EQ(again.values, complete);
}

}  // namespace
}  // namespace vespra
