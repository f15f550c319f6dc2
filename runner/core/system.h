// The runner's game state: every value a script or the runner changes while
// the game runs, the configuration that outlives the run, the history behind
// stepping back, the call stack of script levels, and the tick that spends
// elapsed time on waits, typing, effects and script steps.
#pragma once

#include "runner/core/builtin_texts.h"
#include "runner/core/file_data.h"
#include "runner/core/message_texts.h"
#include "runner/core/read_flags.h"
#include "runner/core/script_value.h"
#include "runner/core/shared_string.h"
#include "runner/core/system_seams.h"
#include "runner/core/value_registry.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace vespra {

class xml;

// The kind of a save slot's document.
inline constexpr const char* snapshot_kind = "snapshot";

using value_store = std::map<value_id, script_value>;

// The value "system_mode".
enum game_mode : std::int32_t {
  mode_run = 0,
  mode_wait = 1,
  mode_typing = 2,
  mode_effect = 3,
  mode_prompt = 4,
  mode_click_wait = 5,
  mode_selection = 6,
  mode_click_selection = 7,
  mode_quit = 100,
  mode_load_screen = 101,
};

enum skip_mode : std::int32_t {
  skip_none = 0,
  skip_typing = 1,  // show the rest of the message being typed
  skip_read = 2,    // skip messages already read
  skip_all = 3,     // skip everything (held Ctrl)
};

enum jump_kind : std::int32_t {
  jump_none = 0,
  jump_goto = 1,
  jump_gosub = 2,
  jump_return = 3,
};

struct jump_request {
  std::int32_t kind = jump_none;
  shared_string file;
  std::int32_t message = -1;
  std::int32_t line = 1;
  std::int32_t column = 1;
  shared_string label;
};

// Each history list keeps this many records.
inline constexpr std::size_t history_limit = 100;
// The call stack holds at most this many levels.
inline constexpr std::size_t call_stack_limit = 1000;
// Message frames, selection entries and image layers are numbered below this.
inline constexpr std::int32_t group_size = 100;

// The value or empty_value.
const script_value& find_value_by_id(const value_store& store, value_id id);

class system {
 public:
  explicit system(system_seams seams = {});
  ~system();
  system(const system&) = delete;
  system& operator=(const system&) = delete;

  void set_seams(system_seams seams) { seams_ = std::move(seams); }

  // Whole state.
  void reset();
  // A new game: empty local stores and history, the start script the only level.
  bool restart();
  // Makes the runner consistent with the stores after a load, rollback or restart.
  bool apply_loaded_state();

  value_id name_to_id(const shared_string& name) const { return registry_.name_to_id(name); }
  shared_string id_to_name(value_id id) const { return registry_.id_to_name(id); }

  // Script variables.
  const script_value& get_variable(value_id id) const;
  void set_variable(value_id id, const script_value& value);
  void store_local_variable(value_id id, const script_value& value);

  // State values; configuration values never change here.
  void set_value(value_id id, const script_value& value);
  void erase_value(value_id id);
  void set_integer_value(value_id id, std::int32_t value) { set_value(id, script_value::from_integer(value)); }
  void set_boolean_value(value_id id, bool value) { set_value(id, script_value::from_boolean(value)); }
  void set_text_value(value_id id, const shared_string& text) { set_value(id, script_value::from_string(text)); }
  void set_colour_value(value_id id, packed_colour colour) { set_value(id, script_value::from_colour(colour)); }
  void set_message_subcolor(packed_colour colour) { set_colour_value(ids::message_subcolor, colour); }
  void set_sel_defcolor(packed_colour colour) { set_colour_value(ids::sel_defcolor, colour); }

  // Getters; an absent id gives the empty text, 0 or colour 0.
  shared_string global_text(value_id id) const { return find_value_by_id(global_system, id).to_string(); }
  shared_string local_text(value_id id) const { return find_value_by_id(local_system, id).to_string(); }
  std::int32_t local_colour(value_id id) const { return find_value_by_id(local_system, id).to_colour(); }
  std::int32_t global_integer(value_id id) const { return find_value_by_id(global_system, id).to_integer(); }
  std::int32_t local_integer(value_id id) const { return find_value_by_id(local_system, id).to_integer(); }
  bool local_boolean(value_id id) const { return find_value_by_id(local_system, id).to_boolean(); }

  shared_string start_script() const { return global_text(ids::start_script); }
  shared_string start_label() const { return global_text(ids::start_label); }
  std::int32_t sys_width() const { return global_integer(ids::sys_width); }
  std::int32_t sys_height() const { return global_integer(ids::sys_height); }
  shared_string sys_font_name() const { return global_text(ids::sys_font_name); }
  shared_string meswin_info_text(std::int32_t n) const;
  shared_string font_name() const { return global_text(ids::font_name); }
  shared_string cd_drive() const { return global_text(ids::cd_drive); }
  shared_string message_text(std::int32_t n) const;
  shared_string message_info_text(std::int32_t n) const;
  shared_string cur_message_filename() const { return local_text(ids::cur_message_filename); }
  shared_string reserved_message_text() const { return local_text(ids::reserved_message_text); }
  std::int32_t message_subcolor() const { return local_colour(ids::message_subcolor); }
  shared_string prompt_info_text() const { return local_text(ids::prompt_info); }
  std::int32_t sel_defcolor() const { return local_colour(ids::sel_defcolor); }
  shared_string sel_info_text(std::int32_t n) const;
  shared_string image_info_text(std::int32_t n) const;
  shared_string cd_audio_info_text() const { return local_text(ids::cd_audio_info); }
  shared_string wave_audio_info_text() const { return local_text(ids::wave_audio_info); }
  shared_string stack_info_text(std::int32_t n) const;

  // History.
  void push_history();
  bool rollback(std::int32_t n);
  void drop_history();
  shared_string history_text(std::int32_t n) const;

  // Save documents.
  bool save_snapshot(xml& document) const;
  bool load_snapshot(const xml& document);
  bool save_profile(xml& document) const;
  bool load_profile(const xml& document);
  bool save_read_flags(xml& document) const;
  bool load_read_flags(const xml& document);

  // Modes and skips.
  void set_mode(std::int32_t mode);
  bool can_skip(std::int32_t skip) const;
  void set_skip_mode(std::int32_t skip);
  std::int32_t mode() const { return local_integer(ids::system_mode); }

  // Messages.
  bool switch_message_file(const shared_string& file);
  void open_script_text(file_data& stream, const shared_string& file, std::int32_t message);
  void next_message_frame();
  void add_message_text(const shared_string& text, bool typed);
  void clear_message();
  void wait_message();
  void record_backlog_line();
  void record_backlog_line_if_typing();
  bool is_current_message_read() const;

  // Selection.
  void begin_selection();
  void end_selection();
  void clear_selection();

  // Audio: stores the value and applies it through the players.
  bool set_cd_audio_info(const shared_string& text);
  bool set_wave_audio_info(const shared_string& text);

  // Call stack.
  void request_jump(std::int32_t kind, const shared_string& file, std::int32_t message, std::int32_t line,
                    std::int32_t column, const shared_string& label);
  bool perform_goto(const shared_string& file, std::int32_t message, std::int32_t line, std::int32_t column,
                    const shared_string& label);
  bool perform_gosub(const shared_string& file, std::int32_t message, std::int32_t line, std::int32_t column,
                     const shared_string& label);
  bool perform_return();
  void update_stack_info();
  void restore_call_stack();

  // Spends dt elapsed milliseconds; true when it did work.
  bool tick(std::int64_t dt);

  // The stores.
  value_store local_script;
  value_store local_system;
  named_values local_named;
  value_store global_script;
  value_store global_system;
  named_values global_named;
  // Change records, newest first: for each id changed since the record was
  // pushed, the value it had before its first change. Put records in or
  // take them out as a whole; the front one is changed only through this
  // class (a front record changed in place to other ids of the same count
  // would not be noticed by the writes).
  std::deque<value_store> script_history;
  std::deque<value_store> system_history;
  named_values constants;
  message_text_table message_texts;
  std::int32_t current_flag_index = -1;
  // One level per call, the last is the top.
  std::vector<std::unique_ptr<script_level>> interpreter_stack;
  read_flag_store read_flags;
  bool profile_dirty = false;
  bool read_flags_dirty = false;
  bool screen_dirty = false;
  bool text_dirty = false;
  std::int32_t skip_mode = skip_none;
  bool history_pending = false;
  jump_request jump;

 private:
  bool skipping() const { return skip_mode != skip_none; }
  // A skip with skip_speed 3 leaves the players alone.
  bool players_held() const;
  // A document's entries by their names: "@" and a digit, or another id
  // below 20000, into the script store; other ids into the state store;
  // names without id into the named store.
  void sort_entries(const xml& document, value_store& script, value_store& state, named_values& named) const;
  // Which ids the front record of a history list already holds, so that a
  // write learns it without searching the record. The marks know the record
  // by its address and size; a record replaced or grown by other means than
  // record_old_value makes them start over.
  struct history_marks {
    history_marks(value_id first_id, std::uint32_t id_count) : first(first_id), count(id_count) {}

    value_id first;             // ids first .. first + count - 1 are marked,
    std::uint32_t count;        // others are looked up in the record
    std::uintptr_t record = 0;  // the record's address, only compared
    std::size_t size = 0;
    std::vector<bool> recorded;

    void start_over(const value_store& front);
  };
  void record_old_value(std::deque<value_store>& history, history_marks& marks, const value_store& store, value_id id);
  std::int32_t flag_index_of(const shared_string& file) const;
  void leave_mode(std::int32_t old);
  bool leave_selection();
  void enter_mode(std::int32_t mode);
  bool tick_script(std::int64_t dt);
  bool tick_effect(bool waiting);

  value_registry registry_;
  system_seams seams_;
  history_marks script_marks_{0, last_script_id + 1};
  history_marks system_marks_{last_script_id + 1, 10000};  // state ids, below the configuration's
};

}  // namespace vespra
