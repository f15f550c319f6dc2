/*
 * Translates between value names and numeric ids in both directions. The static lists of names and
 * groups are built once, and the constructor copies them into maps that the two lookups only read
 * afterwards. A name is tried as an "@" script variable, then as a registered name, then as a
 * group prefix followed by an index. The way back from an id goes through the same stages. Group
 * members beyond the registered ones are thus computed rather than stored, and both directions
 * depend on the group ranges not overlapping.
 */
#include "runner/core/value_registry.h"

#include "runner/core/number_scan.h"

namespace vespra {
namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Repeats the limits of value_groups(), because group_bases_ keeps only the base of a group. The
// two must agree, or a name would resolve to an id that id_to_name cannot turn back.
value_id group_limit(const shared_string& prefix) { return prefix == "stack_info" ? 1000 : 100; }

}  // namespace

// The ranges must stay disjoint, since id_to_name takes the first group that contains the id.
// message_text, for example, covers 21200 to 21299 and message_info starts right behind it at
// 21300.
const std::vector<value_group>& value_groups() {
  static const std::vector<value_group> groups = {
      {"message_text", ids::message_text, 100},   {"message_info", ids::message_info, 100},
      {"message_speed", ids::message_speed, 100}, {"sel_info", ids::sel_info, 100},
      {"image_info", ids::image_info, 100},       {"stack_info", ids::stack_info, 1000},
      {"meswin_info", ids::meswin_info, 100},
  };
  return groups;
}

// Built on the first call and kept until the program ends. The entries hold bare pointers, so each
// name has to be a string literal or other static storage, never a temporary string.
const std::vector<value_name>& registered_value_names() {
  static const std::vector<value_name> names = [] {
    std::vector<value_name> v = {
        {ids::system_mode, "system_mode"},
        {ids::wait_time, "wait_time"},
        {ids::enable_load, "enable_load"},
        {ids::enable_save, "enable_save"},
        {ids::cur_message_filename, "cur_message_filename"},
        {ids::message_frame_count, "message_frame_count"},
        {ids::message_text, "message_text0"},
        {ids::message_text + 1, "message_text1"},
        {ids::message_info, "message_info0"},
        {ids::message_info + 1, "message_info1"},
        {ids::message_speed, "message_speed0"},
        {ids::message_speed + 1, "message_speed1"},
        {ids::reserved_message_text, "reserved_message_text"},
        {ids::next_message_text, "next_message_text"},
        {ids::message_subcolor, "message_subcolor"},
        {ids::message_shape, "message_shape"},
        {ids::message_clear, "message_clear"},
        {ids::prompt_info, "prompt_info"},
        {ids::prompt_visible, "prompt_visible"},
        {ids::sel_defcolor, "sel_defcolor"},
        {ids::sel_count, "sel_count"},
        {ids::sel_current, "sel_current"},
        {ids::sel_preparation, "sel_preparation"},
        {ids::sel_frame_count, "sel_frame_count"},
    };
    // Members of the groups that are registered one by one keep their
    // names alive as static storage.
    static const char* const sel[] = {"sel_info0", "sel_info1", "sel_info2", "sel_info3", "sel_info4",
                                      "sel_info5", "sel_info6", "sel_info7", "sel_info8", "sel_info9"};
    // The loop bound has to match the length of the array above it, here and in the similar loops
    // below.
    for (int i = 0; i < 10; ++i) v.push_back({ids::sel_info + i, sel[i]});
    static const char* const image[] = {
        "image_info0",  "image_info1",  "image_info2",  "image_info3",  "image_info4",  "image_info5",  "image_info6",
        "image_info7",  "image_info8",  "image_info9",  "image_info10", "image_info11", "image_info12", "image_info13",
        "image_info14", "image_info15", "image_info16", "image_info17", "image_info18", "image_info19", "image_info20"};
    // Only indexes 0 to 20 are registered. A higher one such as image_info21 still resolves by
    // group arithmetic, to 23000 + 21 = 23021.
    for (int i = 0; i < 21; ++i) v.push_back({ids::image_info + i, image[i]});
    v.push_back({ids::cd_audio_info, "cd_audio_info"});
    v.push_back({ids::wave_audio_info, "wave_audio_info"});
    v.push_back({ids::stack_count, "stack_count"});
    static const char* const stack[] = {"stack_info0",  "stack_info1",  "stack_info2",  "stack_info3",  "stack_info4",
                                        "stack_info5",  "stack_info6",  "stack_info7",  "stack_info8",  "stack_info9",
                                        "stack_info10", "stack_info11", "stack_info12", "stack_info13", "stack_info14",
                                        "stack_info15", "stack_info16", "stack_info17", "stack_info18", "stack_info19"};
    for (int i = 0; i < 20; ++i) v.push_back({ids::stack_info + i, stack[i]});
    const value_name rest[] = {
        {ids::start_script, "start_script"},
        {ids::start_label, "start_label"},
        {ids::sys_width, "sys_width"},
        {ids::sys_height, "sys_height"},
        {ids::sys_font_name, "sys_font_name"},
        {ids::sys_font_xlfd, "sys_font_xlfd"},
        {ids::sys_small_font_size, "sys_small_font_size"},
        {ids::sys_medium_font_size, "sys_medium_font_size"},
        {ids::sys_large_font_size, "sys_large_font_size"},
        {ids::sys_font_bold, "sys_font_bold"},
        {ids::sys_font_anti_alias, "sys_font_anti_alias"},
        {ids::sys_image_buffer_count, "sys_image_buffer_count"},
        {ids::effect_step, "effect_step"},
        {ids::effect_cut, "effect_cut"},
        {ids::meswin_info_count, "meswin_info_count"},
    };
    // The local array may go away after this copy, because the copied pointers refer to literals
    // and not to the array.
    v.insert(v.end(), std::begin(rest), std::end(rest));
    static const char* const meswin[] = {"meswin_info0", "meswin_info1", "meswin_info2", "meswin_info3",
                                         "meswin_info4", "meswin_info5", "meswin_info6", "meswin_info7",
                                         "meswin_info8", "meswin_info9"};
    for (int i = 0; i < 10; ++i) v.push_back({ids::meswin_info + i, meswin[i]});
    const value_name config[] = {
        {ids::log_mode, "log_mode"},
        {ids::log_level, "log_level"},
        {ids::full_screen, "full_screen"},
        {ids::window_center, "window_center"},
        {ids::font_name, "font_name"},
        {ids::font_xlfd, "font_xlfd"},
        {ids::font_size, "font_size"},
        {ids::font_bold, "font_bold"},
        {ids::font_anti_alias, "font_anti_alias"},
        {ids::text_speed, "text_speed"},
        {ids::skip_speed, "skip_speed"},
        {ids::cd_drive, "cd_drive"},
    };
    v.insert(v.end(), std::begin(config), std::end(config));
    return v;
  }();
  return names;
}

// Registration order matters only for duplicates: emplace keeps the first entry, so a later line
// with the same id or the same name has no effect in that map.
value_registry::value_registry() {
  for (const value_name& n : registered_value_names()) {
    id_names_.emplace(n.id, shared_string(n.name));  // never replaces
    name_ids_.emplace(shared_string(n.name), n.id);
  }
  for (const value_group& g : value_groups()) group_bases_.emplace(shared_string(g.prefix), g.base);
}

// Since 0 stands for "not found", no value may ever be given the id 0.
value_id value_registry::name_to_id(const shared_string& name) const {
  std::string_view s = name.view();
  if (!s.empty() && s[0] == '@') {
    // A lone "@" has no character to look at, and this test keeps s[1] within the text.
    if (s.size() < 2) return 0;
    unsigned char c = static_cast<unsigned char>(s[1]);
    if (is_digit(c)) return scan_digits(s.data() + 1, s.data() + s.size(), 10).value;
    // The letter is folded to upper case first, so "@a" and "@A" are the same variable: 97 - 32 +
    // 9936 = 10001. "@Z" gives 90 + 9936 = 10026. Only the first letter counts, so "@abc" also
    // means "@a".
    if (is_ascii_letter(c)) return (c >= 'a' ? c - 32 : c) + letter_id_offset;
    return 0;
  }
  // Names without a number, such as wait_time, can be found only here; the group step below needs
  // a digit.
  if (auto it = name_ids_.find(name); it != name_ids_.end()) return it->second;
  // Splits the name at its first digit: "stack_info25" becomes the prefix "stack_info" and the
  // index 25, which gives 26000 + 25 = 26025.
  std::size_t digit = 0;
  while (digit < s.size() && !is_digit(static_cast<unsigned char>(s[digit]))) ++digit;
  // Either there is no prefix before the number or there is no number at all, so no group can
  // match.
  if (digit == 0 || digit == s.size()) return 0;
  auto group = group_bases_.find(shared_string(s.substr(0, digit)));
  if (group == group_bases_.end()) return 0;
  value_id index = scan_digits(s.data() + digit, s.data() + s.size(), 10).value;
  // An index at the limit would run into foreign ids: message_text100 would become 21300, which is
  // message_info0.
  if (index >= group_limit(group->first)) return 0;
  return group->second + index;
}

// The ranges are tested from script variables to groups. Ids in the gaps between them, such as 0
// or 10000, fall through to the empty text.
shared_string value_registry::id_to_name(value_id id) const {
  if (id >= 1 && id <= 9999) return format_string("@%d", id);
  // Undoes the offset, 10001 - 9936 = 65 or "A". Letter variables therefore come back in upper
  // case, however the script wrote them.
  if (id >= first_letter_id && id <= last_letter_id)
    return format_string("@%c", static_cast<char>(id - letter_id_offset));
  if (auto it = id_names_.find(id); it != id_names_.end()) return it->second;
  for (const value_group& g : value_groups()) {
    // Reached by group members that are not registered one by one, for example 26025, which
    // becomes "stack_info25".
    if (id >= g.base && id < g.base + g.limit) return format_string("%s%d", g.prefix, id - g.base);
  }
  return {};
}

}  // namespace vespra
