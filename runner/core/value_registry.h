// Names and numeric ids of the values the game state holds. The table is part
// of the save-file format: a name spelled differently, or an id that moves,
// breaks every stored file.
#pragma once

#include "runner/core/shared_string.h"

#include <cstdint>
#include <map>
#include <vector>

namespace vespra {

using value_id = std::int32_t;

// Numbered script variables are 1..9999, letter variables 10001..10026; every
// id above this one is a system value.
inline constexpr value_id last_script_id = 19999;
inline constexpr value_id first_letter_id = 10001;
inline constexpr value_id last_letter_id = 10026;
// A letter variable's id is its upper-case character code plus this.
inline constexpr value_id letter_id_offset = 9936;

inline constexpr bool is_system_id(value_id id) { return id > last_script_id; }

namespace ids {
inline constexpr value_id system_mode = 20000;
inline constexpr value_id wait_time = 20001;
inline constexpr value_id enable_load = 20010;
inline constexpr value_id enable_save = 20011;
inline constexpr value_id cur_message_filename = 21000;
inline constexpr value_id message_frame_count = 21100;
inline constexpr value_id message_text = 21200;  // group bases: base + index
inline constexpr value_id message_info = 21300;
inline constexpr value_id message_speed = 21400;
inline constexpr value_id reserved_message_text = 21500;
inline constexpr value_id next_message_text = 21510;
inline constexpr value_id message_subcolor = 21520;
inline constexpr value_id message_shape = 21521;
inline constexpr value_id message_clear = 21522;
inline constexpr value_id prompt_info = 21600;
inline constexpr value_id prompt_visible = 21601;
inline constexpr value_id sel_defcolor = 22000;
inline constexpr value_id sel_count = 22010;
inline constexpr value_id sel_current = 22011;
inline constexpr value_id sel_preparation = 22020;
inline constexpr value_id sel_frame_count = 22030;
inline constexpr value_id sel_info = 22100;
inline constexpr value_id image_info = 23000;
inline constexpr value_id cd_audio_info = 24000;
inline constexpr value_id wave_audio_info = 24100;
inline constexpr value_id stack_count = 25000;
inline constexpr value_id stack_info = 26000;
inline constexpr value_id start_script = 30000;
inline constexpr value_id start_label = 30001;
inline constexpr value_id sys_width = 30100;
inline constexpr value_id sys_height = 30101;
inline constexpr value_id sys_font_name = 30200;
inline constexpr value_id sys_font_xlfd = 30201;
inline constexpr value_id sys_small_font_size = 30210;
inline constexpr value_id sys_medium_font_size = 30211;
inline constexpr value_id sys_large_font_size = 30212;
inline constexpr value_id sys_font_bold = 30220;
inline constexpr value_id sys_font_anti_alias = 30230;
inline constexpr value_id sys_image_buffer_count = 30300;
inline constexpr value_id effect_step = 30310;
inline constexpr value_id effect_cut = 30311;
inline constexpr value_id meswin_info_count = 31000;
inline constexpr value_id meswin_info = 31100;
inline constexpr value_id log_mode = 32000;
inline constexpr value_id log_level = 32001;
inline constexpr value_id full_screen = 32010;
inline constexpr value_id window_center = 32011;
inline constexpr value_id font_name = 32100;
inline constexpr value_id font_xlfd = 32101;
inline constexpr value_id font_size = 32110;
inline constexpr value_id font_bold = 32120;
inline constexpr value_id font_anti_alias = 32130;
inline constexpr value_id text_speed = 32200;
inline constexpr value_id skip_speed = 32201;
inline constexpr value_id cd_drive = 33010;
}  // namespace ids

struct value_name {
  value_id id;
  const char* name;
};

struct value_group {
  const char* prefix;
  value_id base;
  value_id limit;  // ids are base + index with index below the limit
};

// The registered names in registration order, and the groups.
const std::vector<value_name>& registered_value_names();
const std::vector<value_group>& value_groups();

class value_registry {
 public:
  value_registry();

  // 0 when the name resolves to nothing.
  value_id name_to_id(const shared_string& name) const;
  // The empty text when the id has no name.
  shared_string id_to_name(value_id id) const;

 private:
  std::map<value_id, shared_string> id_names_;
  std::map<shared_string, value_id> name_ids_;
  std::map<shared_string, value_id> group_bases_;
};

}  // namespace vespra
