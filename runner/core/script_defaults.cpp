/*
 * Fills name-to-value maps from fixed tables and combines them with maps that already hold
 * entries. Both table functions empty their target first, so register_constants and merge_defaults
 * have them fill a scratch map and copy from that. The two differ on a name that exists already:
 * the first overwrites it, the second leaves it alone.
 */
#include "runner/core/script_defaults.h"

namespace vespra {

void builtin_text_table::script_constants(named_values& target) const {
  target.clear();
  target["TRUE"] = script_value::from_boolean(true);
  target["FALSE"] = script_value::from_boolean(false);
  target["LEFT"] = script_value::from_integer(1);
  target["RIGHT"] = script_value::from_integer(2);
  // The message-box codes keep the system's values.
  target["IDOK"] = script_value::from_integer(1);
  // Values repeat between the groups, as RIGHT and IDCANCEL are both 2, so a value alone does not
  // tell its name.
  target["IDCANCEL"] = script_value::from_integer(2);
  target["IDYES"] = script_value::from_integer(6);
  target["IDNO"] = script_value::from_integer(7);
  target["MB_OK"] = script_value::from_integer(0);
  target["MB_OKCANCEL"] = script_value::from_integer(1);
  target["MB_YESNOCANCEL"] = script_value::from_integer(3);
  target["MB_YESNO"] = script_value::from_integer(4);
}

void builtin_text_table::default_values(named_values& target) const {
  // These helpers fix the kind of each entry, which later decides how the value compares and adds.
  auto integer = [&](const char* name, std::int32_t n) { target[name] = script_value::from_integer(n); };
  auto boolean = [&](const char* name, bool b) { target[name] = script_value::from_boolean(b); };
  auto string = [&](const char* name, shared_string s) { target[name] = script_value::from_string(std::move(s)); };

  target.clear();
  integer("@991", 0);
  // Adds "@1017" to "@1024", eight entries. The formatted string lives until the call is over, so
  // its c_str() stays valid.
  for (int n = 1017; n <= 1024; ++n) integer(format_string("@%d", n).c_str(), 0);
  string("@S", text(13));
  string("@M", text(14));
  string("@N", text(15));
  string("@K", text(16));
  string("start_script", "script.txt");
  string("start_label", "_start");
  integer("sys_width", 800);
  integer("sys_height", 600);
  string("sys_font_name", text(text_ids::font_face));
  boolean("sys_font_bold", true);
  integer("sys_small_font_size", 20);
  integer("sys_medium_font_size", 30);
  integer("sys_large_font_size", 40);
  boolean("sys_font_anti_alias", true);
  integer("sys_image_buffer_count", 20);
  integer("effect_step", 1);
  boolean("effect_cut", false);
  // Counts the entries meswin_info0 to meswin_info2 below; keep the two in step.
  integer("meswin_info_count", 3);
  string("meswin_info0", "a(15,380,*,l(\"bg/w33.png\"))");
  string("meswin_info1", "f(39,387,211,40,RGB(-48,-48,-48),*)");
  string("meswin_info2", "f(39,431,722,136,RGB(-48,-48,-48),*)");
  integer("log_mode", 1);
  integer("log_level", 0);
  boolean("full_screen", false);
  boolean("window_center", true);
  string("font_name", text(text_ids::font_face));
  boolean("font_bold", true);
  integer("font_size", 28);
  boolean("font_anti_alias", true);
  integer("text_speed", 3);
  integer("skip_speed", 1);
  string("cd_drive", "");
}

void register_constants(named_values& constants) {
  named_values table;
  // Filling constants directly would lose its other entries, since script_constants clears its
  // target.
  builtin_text_table::instance().script_constants(table);
  for (auto& [name, value] : table) constants[name] = value;
}

bool merge_defaults(xml& document) {
  named_values defaults;
  builtin_text_table::instance().default_values(defaults);
  bool added = false;
  // try_emplace keeps an existing value, and |= still runs it for the remaining defaults after one
  // was added.
  for (auto& [name, value] : defaults) added |= document.values.try_emplace(name, value).second;
  return added;
}

}  // namespace vespra
