// The runner's application object: it owns the game state and the screen,
// brings them up in order, ticks them from the host's loop, feeds them the
// window's input and writes the system and read-flag files at the end.
#pragma once

#include "platform/font.h"
#include "platform/runner_host.h"
#include "runner/app/key_table.h"
#include "runner/app/save_files.h"
#include "runner/core/audio_backend.h"
#include "runner/core/log.h"
#include "runner/core/script_value.h"
#include "runner/core/shared_string.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vespra {

class audio_players;
class file_serializer;
class save_folder;
class screen_compositor;
class system;
class xml;

// The system UI's screens.
enum ui_screen : std::int32_t {
  ui_game = 0,
  ui_menu = 1,
  ui_save = 10,
  ui_load = 20,
  ui_no_windows = 30,
  ui_backlog = 40,
};

class main : public platform::runner_window_events {
 public:
  // The host, back end and files outlive the object; none is owned. Without
  // glyphs the message text is drawn with FreeType's.
  main(platform::runner_host& host, audio_backend& backend, file_serializer& files,
       std::unique_ptr<platform::glyph_source> glyphs = nullptr);
  ~main() override;
  main(const main&) = delete;
  main& operator=(const main&) = delete;

  // The object of the running process, when one is set (for the fatal path).
  static main* instance();
  static void set_instance(main* m);

  void set_command_line(int count, const char* const* strings);
  void set_command_line(const std::vector<std::string>& arguments);
  // The runner's own folder (the executable's); the folders default to it.
  // Empty when it is unknown: then both must be given on the command line.
  void set_runner_folder(const std::string& folder) { runner_folder_ = folder; }
  // Where a failed start-up says what it looked for (standard error unless set).
  void set_diagnostics(std::ostream& err) { diagnostics_ = &err; }

  // start_up, the loop, shut_down; 1 when start-up failed or a file of the
  // player's was not written.
  int run();
  // False for an orderly failure; throws tumult_exception 1 where the data is broken.
  bool start_up();
  bool shut_down();
  // One frame tick; true when it did work.
  bool tick();
  // Asks the host to close the main window, as its close box does.
  void quit();

  // Windows.
  bool create_main_window();
  bool create_log_window();
  void close_main_window();
  void close_log_window();
  bool fullscreen(bool full, bool store);
  bool is_full_screen() const { return in_full_screen_; }
  void invalidate_rects(const std::vector<rect>& areas, bool now);
  void invalidate_rect(const rect& area, bool now);
  void invalidate_screen(bool now);

  // Screens of the system UI.
  void set_ui_mode(std::int32_t mode);
  std::int32_t item_count() const;
  std::int32_t current_item() const;
  void set_current_item(std::int32_t n);
  bool item_enabled(std::int32_t n) const;
  rect item_rect(std::int32_t n) const;
  packed_colour item_colour(std::int32_t n) const;
  std::int32_t item_at(std::int32_t x, std::int32_t y) const;
  shared_string strip_message_windows(const shared_string& text) const;
  shared_string screen_descriptor() const;
  shared_string screen_text() const;
  void compose_frame(rect* changed, const rect* update);
  void update_preview();
  // A system font size (small, medium, large) read within the imager's 1..512.
  std::int32_t system_font_size(std::int32_t id) const;

  // Input handlers.
  void confirm();
  void cancel();
  void on_left_click(std::int32_t x, std::int32_t y) override;
  void on_right_click(std::int32_t x, std::int32_t y) override;
  void on_mouse_move(std::int32_t x, std::int32_t y) override;
  void on_wheel(std::int32_t x, std::int32_t y, std::int32_t delta) override;
  void move_cursor(std::int32_t direction);
  void page_down();
  void page_up();
  void select_first();
  void select_last();
  void cycle_item(bool backwards);
  void toggle_message_windows();
  void step_back();
  void start_ctrl_skip();
  void end_ctrl_skip();
  // A key through the key table to its handler.
  void on_key(const platform::host_key& key) override;

  // The settings entry: the sheet over a copy of the profile while the tick
  // stands still; OK with a change applies it and writes the system file.
  void run_settings();
  void apply_settings(const xml& document);
  // Shows the settings sheet over the document: true for OK, `changed` when
  // OK stored anything. The host's sheet unless `settings_sheet_runner` is set.
  bool run_settings_sheet(xml& document, bool& changed);
  std::function<bool(xml& document, bool& changed)> settings_sheet_runner;

  // The runner's files in the save folder.
  bool load_document(const shared_string& name, xml& document);
  bool save_document(const shared_string& name, xml& document);
  bool load_system_document(const shared_string& name, xml& document);
  bool load_flag_document(const shared_string& name, xml& document);
  bool slot_exists(std::int32_t i) const;
  void load_page_slots();
  void release_slots();
  // Saves the game into slot i of the page (save screen) or loads it from
  // there (load screen), brings the read-flag file up to date and returns
  // to the game.
  void choose_slot(std::int32_t i);
  // The system file and the read-flag file from the current state; each
  // dirty flag is cleared only by a good write, so a failed one is retried.
  bool write_system_file();
  bool write_flag_file();
  // Tells the player that a file of theirs was not written: the alert box,
  // an error line in the log and a line on standard error; the run then ends with 1.
  void report_unsaved(const shared_string& text);
  // Where report_unsaved's line for standard error goes; null for std::cerr.
  std::ostream* standard_error = nullptr;

  // The host's window events.
  bool on_tick() override { return tick(); }
  platform::pixel_view back_buffer() override;
  void on_destroy() override;

  // Whether the main window and the log window exist.
  bool main_window_open() const { return main_window_; }
  bool log_window_open() const { return log_window_; }
  // The CD and wave players the game drives.
  audio_players& players() { return *players_; }
  platform::runner_host& host() { return host_; }

  // The game state and the system UI's state, which the headless run and the
  // tests read and set.
  std::unique_ptr<vespra::system> system;
  std::uint32_t last_tick_time = 0;
  std::int32_t ui_mode = ui_game;
  // The highlighted item of modes 1, 10, 20 and 40; -1 for none.
  std::int32_t highlighted_item = 0;
  std::int32_t backlog_scroll = 0;
  std::int32_t save_page = 0;
  std::int32_t preview_slot = -1;
  std::int32_t hover_countdown = 0;
  std::array<std::unique_ptr<xml>, 10> slot_documents;
  // The tick stands still (the settings sheet is open, or the fatal path ran).
  bool stopped = false;
  // The wheel's turn not yet worth a step.
  std::int32_t wheel_remainder() const { return wheel_remainder_; }

 private:
  // The fatal path stops the object and keeps the text it showed.
  friend int win_main(main& m, const std::vector<std::string>& arguments);

  class log_forwarder : public log_target {
   public:
    explicit log_forwarder(platform::runner_host& host) : host_(host) {}
    void append_log(std::string_view text) override;

   private:
    platform::runner_host& host_;
  };

  void open_cd_device();
  // The back log's scroll, limited to its records; a change redraws the text.
  void scroll_backlog_to(std::int64_t wanted);
  // The save and load screens' page, by one, when there is one that way.
  void turn_page(std::int32_t by);

  platform::runner_host& host_;
  file_serializer& files_;
  document_files documents_;
  // The errno of the last write of the runner's own files that failed, and
  // the file it could not move aside first (empty when none).
  int save_error_ = 0;
  shared_string save_unmoved_;
  std::unique_ptr<audio_players> players_;
  log_forwarder log_forwarder_;
  std::string runner_folder_;
  std::ostream* diagnostics_ = nullptr;  // null: standard error
  // The save folder could not be made or may not be written: start-up stopped
  // before the game began.
  bool save_folder_refused_ = false;
  // The save folder as the start opened it, held while the run lasts.
  std::unique_ptr<save_folder> save_folder_;
  // A file of the player's was not written (report_unsaved told it): the run ends with 1.
  bool unsaved_ = false;

  std::unique_ptr<screen_compositor> compositor_;
  std::vector<shared_string> command_line_;
  bool screen_has_message_window_ = true;
  std::int32_t wheel_remainder_ = 0;
  bool in_full_screen_ = false;
  bool main_window_ = false;
  bool log_window_ = false;
  shared_string fatal_text_;
};

// The process's path: the object's run, and for an exception the box
// "例外発生:" with its text, caption "vespra", exit 1 and no shutdown.
int win_main(main& m, const std::vector<std::string>& arguments);

}  // namespace vespra
