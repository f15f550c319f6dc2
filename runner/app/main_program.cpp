// The runner's application object, class main: its start-up, tick and shut-down,
// its windows, keys and files, and win_main, the process's path through it.
// The program's entries are main.cpp and window_main.cpp beside it.
#include "runner/app/main_program.h"

#include "common/shown_text.h"
#include "platform/boxes.h"
#include "platform/clock.h"
#include "platform/freetype/freetype_glyph_source.h"
#include "platform/text.h"
#include "runner/app/fatal_text.h"
#include "runner/app/start_up_sources.h"
#include "runner/app/warnings_kept.h"
#include "runner/core/builtin_texts.h"
#include "runner/core/file_serializer.h"
#include "runner/core/players.h"
#include "runner/core/script_defaults.h"
#include "runner/core/system.h"
#include "runner/core/tumult_exception.h"
#include "runner/core/value_texts.h"
#include "runner/core/xml.h"
#include "runner/graphics/image_descriptor.h"
#include "runner/graphics/message_imager.h"
#include "runner/graphics/screen_compositor.h"
#include "runner/script/interpreter.h"

#include <exception>
#include <iostream>

namespace vespra {

namespace {

// Not owned. set_instance sets it, and the destructor clears it if it still points at the dying
// object.
main* current_main = nullptr;

bool global_boolean(const system& s, value_id id) { return find_value_by_id(s.global_system, id).to_boolean(); }

// The game's texts are held in code page 932, while the host's windows and the standard streams
// are given UTF-8.
std::string utf8(std::string_view cp932) { return platform::cp932_to_utf8(cp932); }

}  // namespace

// The players get a function that posts their tasks to the host's loop. It captures the host by
// reference, so the host must outlive the players.
main::main(platform::runner_host& host, audio_backend& backend, file_serializer& files,
           std::unique_ptr<platform::glyph_source> glyphs)
    : system(std::make_unique<vespra::system>()),
      host_(host),
      files_(files),
      documents_(files, host.time()),
      players_(std::make_unique<audio_players>(backend, files,
                                               [&host](std::function<void()> task) { host.post(std::move(task)); })),
      log_forwarder_(host),
      compositor_(
          std::make_unique<screen_compositor>(glyphs ? std::move(glyphs) : platform::make_freetype_glyph_source())) {
  // The game state is handed a plain pointer to the players, which this object owns; that ties the
  // order of destruction in ~main.
  system->set_seams({interpreter_factory(), players_.get(), descriptor_transitions()});
}

// The order is written out because the members' own order would be wrong: players_ is declared
// after system, so it would be destroyed first while the game state still points at it.
main::~main() {
  // The log outlives this object, so it must not keep a pointer to the forwarder inside it.
  if (log::instance().window() == &log_forwarder_) log::instance().set_window(nullptr);
  if (current_main == this) current_main = nullptr;
  // The game state drives the players; it goes first.
  system.reset();
  compositor_.reset();
  release_slots();
  // Given up last, after the game state and the slot documents are gone.
  save_folder_.reset();
}

main* main::instance() { return current_main; }
void main::set_instance(main* m) { current_main = m; }

void main::set_command_line(int count, const char* const* strings) {
  command_line_.clear();
  // A null array or a null entry becomes an empty argument, so the count stays as given.
  for (int i = 0; i < count; ++i) command_line_.emplace_back(strings && strings[i] ? strings[i] : "");
}

void main::set_command_line(const std::vector<std::string>& arguments) {
  command_line_.assign(arguments.begin(), arguments.end());
}

// Exceptions from the start-up or the loop pass straight through to win_main, without shut_down.
// An orderly failure does shut down, except when the save folder was refused.
int main::run() {
  if (!start_up()) {
    // Refused before the game began: nothing was brought up to shut down.
    if (!save_folder_refused_) shut_down();
    return 1;
  }
  const int result = host_.run_loop();
  // A lost window is only reported; the files are still written by the shut-down that follows.
  if (result == platform::runner_host::window_lost)
    (diagnostics_ ? *diagnostics_ : std::cerr) << "vespra: the game window was lost: another program destroyed it\n";
  shut_down();
  // A file of the player's that was not written, told in its box, is no success.
  return unsaved_ ? 1 : result;
}

bool main::start_up() {
  std::vector<std::string> arguments;
  for (const auto& a : command_line_) arguments.push_back(a.str());
  // Sets the folders in files_ that the later steps build on, so nothing that touches a file may
  // come before it.
  if (!apply_folder_options(arguments, runner_folder_, files_)) {
    (diagnostics_ ? *diagnostics_ : std::cerr) << "vespra: " << common::shown_text(unknown_folders_text()) << '\n';
    return false;
  }
  // Before anything is read from or written to it; held until the run ends (a
  // scope that went first gives way before the next one begins).
  save_folder_.reset();
  save_folder_ = std::make_unique<save_folder>(files_.save_dir);
  if (const int error = save_folder_->error()) {
    const bool standing = save_folder_->standing();
    (diagnostics_ ? *diagnostics_ : std::cerr)
        << "vespra: " << common::shown_text(save_folder_refused_line(files_.save_dir.string(), error, standing))
        << '\n';
    show_alert(save_folder_refused_text(error, standing));
    // Tells run to leave out shut_down.
    save_folder_refused_ = true;
    return false;
  }
  add_start_sources(files_);

  register_constants(system->constants);

  // The log file is named first (it opens with its first line) so that the
  // system file's warnings have a place to go.
  log::instance().set_file_name(files_.base_dir / log_file_name);
  {
    warnings_kept kept;
    // Comes after the save folder is held and before the first document is read from it.
    documents_.remove_part_files();
    xml profile;
    if (!load_system_document(system_file_name(), profile)) throw tumult_exception(1);
    // Defaults are merged before the profile is loaded, so the game state sees them. If any were
    // added, the profile is marked dirty and the next write stores them.
    const bool added = merge_defaults(profile);
    if (!system->load_profile(profile)) throw tumult_exception(1);
    if (added) system->profile_dirty = true;
    // Must come before the window and the compositor are created, since both take their size from
    // the system.
    mend_screen_size(*system);
  }
  // The level is itself a profile setting, so it can be read only now.
  log::instance().level = system->global_integer(ids::log_level);

  // Checked before the window is created, so a folder without a game ends in a message and not in
  // an empty window. The diagnostics get the detailed text, the box a built-in one.
  if (files_.source_count() == 0 || !files_.exists(normalize_pack_key(system->start_script()), area_game)) {
    (diagnostics_ ? *diagnostics_ : std::cerr)
        << "vespra: " << common::shown_text(missing_start_script_text(files_, utf8(system->start_script().view())))
        << '\n';
    show_alert(builtin_text_table::instance().text(text_ids::script_error));
    return false;
  }

  {
    warnings_kept kept;
    xml flags;
    if (!load_flag_document(flag_file_name(), flags)) throw tumult_exception(1);
  }

  open_cd_device();

  if (!create_main_window()) return false;
  // The log window is wanted only in log mode 2; failing to create it then ends the start-up.
  if (system->global_integer(ids::log_mode) == 2 && !create_log_window()) return false;

  if (!system->restart()) throw tumult_exception(1);

  const point size{system->sys_width(), system->sys_height()};
  if (!compositor_->init(size, system->font_name(), system->global_integer(ids::font_size),
                         global_boolean(*system, ids::font_bold), global_boolean(*system, ids::font_anti_alias),
                         system->global_integer(ids::sys_image_buffer_count))) {
    throw tumult_exception(1);
  }
  return true;
}

void main::open_cd_device() { players_->cd.open_device(system->cd_drive()); }

bool main::shut_down() {
  // Sound stops before the files are written, so it does not play on behind an alert box.
  players_->cd.close_device();
  players_->wave.stop();
  compositor_->release();
  // The last chance for both files: a failure now is told, not retried.
  if (system->profile_dirty && !write_system_file())
    report_unsaved(system_file_not_saved_text(save_error_, save_unmoved_, kept_file_name(save_unmoved_)));
  if (system->read_flags_dirty && !write_flag_file())
    report_unsaved(flag_file_not_saved_text(save_error_, save_unmoved_, kept_file_name(save_unmoved_)));
  return true;
}

// Returns true when the game state did work or a frame was composed.
bool main::tick() {
  if (stopped) return false;
  const std::uint32_t dt = take_elapsed(host_.time().now_ms(), last_tick_time);
  if (hover_countdown > 0) {
    // Widened to 64 bits because dt is unsigned: with 50 ms left and 60 gone this gives -10 and
    // the preview is updated, where unsigned arithmetic would wrap to a huge value. With 16 gone,
    // 34 are left.
    const std::int64_t left = std::int64_t{hover_countdown} - dt;
    if (left < 1) {
      hover_countdown = 0;
      update_preview();
    } else {
      hover_countdown = static_cast<std::int32_t>(left);
    }
  }
  bool result = false;
  // The game advances only on its own screen; under the menu, save, load and back log screens it
  // stands still.
  if (ui_mode == ui_game) {
    result = system->tick(dt);
    const std::int32_t mode = system->mode();
    if (mode == mode_quit) {
      quit();
    } else if (mode == mode_load_screen) {
      // The mode is put back to running first, or the load screen would open again on the next
      // tick after the player leaves it.
      system->set_mode(mode_run);
      set_ui_mode(ui_load);
    }
  }
  if (!system->screen_dirty && !system->text_dirty) return result;
  // The flags are copied and cleared before drawing, so a change marked while drawing is kept for
  // the next tick.
  const bool screen = system->screen_dirty;
  const bool text = system->text_dirty;
  system->screen_dirty = false;
  system->text_dirty = false;
  rect message{};
  if (text) compositor_->draw_message_text(screen_text(), &message);
  rect changed{};
  // When only the text changed, composing is limited to the message's rectangle; a null update
  // stands for the whole screen.
  compose_frame(&changed, screen ? nullptr : &message);
  invalidate_rect(changed, false);
  return true;
}

// Only asks the host. The files are written later, when the loop has ended and run calls
// shut_down.
void main::quit() { close_main_window(); }

// Windows.

bool main::create_main_window() {
  const std::string caption = utf8(builtin_text_table::instance().text(text_ids::title).view());
  if (!host_.create_main_window(system->sys_width(), system->sys_height(), caption,
                                global_boolean(*system, ids::window_center), *this)) {
    return false;
  }
  main_window_ = true;
  // Without this the first tick would count its elapsed time from 0.
  last_tick_time = host_.time().now_ms();
  // As Alt+Enter at the first turn of the loop.
  if (global_boolean(*system, ids::full_screen)) {
    // The task runs from the loop, when the window may already be gone, hence the check inside it.
    host_.post([this] {
      if (!main_window_) return;
      fullscreen(!in_full_screen_, true);
      invalidate_screen(false);
    });
  }
  return true;
}

bool main::create_log_window() {
  if (log_window_) return true;
  if (!host_.create_log_window()) return false;
  log_window_ = true;
  // The log is connected only once there is a window to take its lines.
  log::instance().set_window(&log_forwarder_);
  return true;
}

void main::close_main_window() {
  // main_window_ stays set here; on_destroy clears it when the host reports the window gone.
  if (main_window_) host_.close_main_window();
}

void main::close_log_window() {
  if (!log_window_) return;
  log_window_ = false;
  // The log is disconnected before the window closes, so no line is sent to a window that is going
  // away.
  if (log::instance().window() == &log_forwarder_) log::instance().set_window(nullptr);
  host_.close_log_window();
}

// With store set, a successful switch is also remembered in the profile. Does nothing when the
// window is already in the wanted state.
bool main::fullscreen(bool full, bool store) {
  if (in_full_screen_ == full) return true;
  std::string why;
  const bool result = host_.set_full_screen(full, &why);
  if (result) {
    in_full_screen_ = full;
  } else {
    // After a failure in either direction the window counts as not full screen, so the next toggle
    // tries to enter it.
    in_full_screen_ = false;
    // The host explains in UTF-8 and the log takes code page 932; a text that cannot be converted
    // is logged as it is.
    const std::string text = platform::utf8_to_cp932(why).value_or(why);
    log_error("%smain::fullscreen-%s\n", exception_prefix_ja, text.c_str());
  }
  // The profile is touched only when the setting really differs, so it is not marked dirty for
  // nothing.
  if (store && result && global_boolean(*system, ids::full_screen) != full) {
    system->global_system[ids::full_screen] = script_value::from_boolean(full);
    system->profile_dirty = true;
  }
  return result;
}

void main::invalidate_rects(const std::vector<rect>& areas, bool now) {
  for (const auto& r : areas) invalidate_rect(r, now);
}

void main::invalidate_rect(const rect& area, bool now) {
  // Callers need not check for a window or for an empty area, such as a frame in which nothing
  // changed.
  if (!main_window_ || area.empty()) return;
  host_.invalidate({area.x, area.y, area.width, area.height}, now);
}

void main::invalidate_screen(bool now) { invalidate_rect({0, 0, system->sys_width(), system->sys_height()}, now); }

// Splits the text into lines: "a\r\nb" is sent as "a" and "b". An unfinished last line is sent at
// once, so a line handed over in two pieces appears as two.
void main::log_forwarder::append_log(std::string_view text) {
  // The log hands CR LF line ends; the window takes plain lines.
  std::string line;
  for (char c : utf8(text)) {
    if (c == '\r') continue;
    if (c == '\n') {
      host_.append_log_line(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) host_.append_log_line(line);
}

// The window is created before start_up initialises the compositor, so the host may ask while
// there are no pixels; it then gets an empty view.
platform::pixel_view main::back_buffer() {
  if (!compositor_) return {};
  const image_buffer& b = compositor_->back_buffer();
  if (!b.has_pixels()) return {};
  return {b.pixels(), b.width(), b.height(), b.pitch()};
}

void main::on_destroy() {
  // Leaves full screen without storing it: closing a full-screen window must not change the
  // player's setting.
  if (in_full_screen_) fullscreen(false, false);
  close_log_window();
  // From here on invalidate_rect and a full-screen task still queued do nothing.
  main_window_ = false;
}

// Screens.

void main::set_ui_mode(std::int32_t mode) {
  // Kept because the slot documents are released by the screen being left, not by the one being
  // entered.
  const std::int32_t old = ui_mode;
  ui_mode = mode;
  system->screen_dirty = true;
  system->text_dirty = true;
  system->set_skip_mode(skip_none);
  hover_countdown = 0;
  // Item numbers mean something else on each screen, so neither the highlight nor the preview may
  // carry over.
  highlighted_item = -1;
  preview_slot = -1;
  if (mode == ui_game) {
    compositor_->set_font(system->font_name(), system->global_integer(ids::font_size),
                          global_boolean(*system, ids::font_bold), global_boolean(*system, ids::font_anti_alias));
  } else {
    compositor_->set_font(system->sys_font_name(), system_font_size(ids::sys_medium_font_size),
                          global_boolean(*system, ids::sys_font_bold),
                          global_boolean(*system, ids::sys_font_anti_alias));
  }
  // The old text was drawn for the other screen; text_dirty, set above, has the next tick draw the
  // new one.
  compositor_->clear_message();
  // Comes before load_page_slots below, so going from save to load does not release the slots just
  // loaded.
  if (old == ui_save || old == ui_load) release_slots();
  if (mode == ui_menu) {
    const shared_string d = system->local_text(ids::image_info);
    screen_has_message_window_ = !(strip_message_windows(d) == d);
  } else if (mode == ui_save || mode == ui_load) {
    load_page_slots();
  } else if (mode == ui_backlog) {
    // A message still being typed is recorded first, so that the back log can show it.
    system->record_backlog_line_if_typing();
    backlog_scroll = 0;
  }
}

void main::compose_frame(rect* changed, const rect* update) {
  const std::int32_t n = current_item();
  const rect highlight = item_rect(n);
  const packed_colour colour = item_colour(n);
  prompt_info prompt;
  bool visible = false;
  // The prompt belongs to the game screen alone and only while the script shows it; otherwise the
  // default prompt values are passed along with visible false.
  if (ui_mode == ui_game && system->local_boolean(ids::prompt_visible)) {
    visible = true;
    parse_prompt_info(system->prompt_info_text().view(), prompt);
  }
  compositor_->compose(screen_descriptor(), highlight, colour, visible, prompt.flag, {prompt.x, prompt.y}, changed,
                       update);
}

void main::on_key(const platform::host_key& key) {
  key_press press;
  press.key = static_cast<runner_key>(key.code);
  press.down = key.down;
  press.shift = key.shift;
  press.alt = key.alt;
  // The key table decides what a press means; the handlers know nothing of keys. The numbers given
  // to move_cursor are its directions.
  switch (action_for_key(press)) {
    case key_action::none:
      return;
    case key_action::full_screen_toggle:
      fullscreen(!in_full_screen_, true);
      // Repaints the whole screen even if the switch failed.
      invalidate_screen(false);
      return;
    case key_action::step_back:
      return step_back();
    case key_action::cycle_item:
      return cycle_item(false);
    case key_action::cycle_item_back:
      return cycle_item(true);
    case key_action::confirm:
      return confirm();
    case key_action::start_ctrl_skip:
      return start_ctrl_skip();
    case key_action::end_ctrl_skip:
      return end_ctrl_skip();
    case key_action::cancel:
      return cancel();
    case key_action::page_up:
      return page_up();
    case key_action::page_down:
      return page_down();
    case key_action::select_last:
      return select_last();
    case key_action::select_first:
      return select_first();
    case key_action::move_up:
      return move_cursor(0);
    case key_action::move_down:
      return move_cursor(1);
    case key_action::move_left:
      return move_cursor(2);
    case key_action::move_right:
      return move_cursor(3);
    case key_action::toggle_message_windows:
      return toggle_message_windows();
  }
}

// Files.

bool main::load_document(const shared_string& name, xml& document) { return documents_.load_document(name, document); }

bool main::save_document(const shared_string& name, xml& document) {
  const bool saved = documents_.save_document(name, document);
  // Remembered for shut_down, which words its message from them; a good save clears both.
  save_error_ = saved ? 0 : documents_.last_error();
  save_unmoved_ = saved ? shared_string() : documents_.last_unmoved();
  return saved;
}

// The unsaved mark is set first and the box comes last, so the log and standard error already have
// their lines while the box waits for the player.
void main::report_unsaved(const shared_string& text) {
  unsaved_ = true;
  {
    warnings_kept kept;
    log_error("error : main::save document - %s\n", text.c_str());
  }
  (standard_error ? *standard_error : std::cerr) << "vespra: " << common::shown_text(utf8(text.view())) << '\n'
                                                 << std::flush;
  show_alert(text);
}

bool main::load_system_document(const shared_string& name, xml& document) {
  return documents_.load_system_document(name, document, *system);
}

bool main::load_flag_document(const shared_string& name, xml& document) {
  return documents_.load_flag_document(name, document, *system);
}

int win_main(main& m, const std::vector<std::string>& arguments) {
  try {
    m.set_command_line(arguments);
    return m.run();
  } catch (const std::exception& e) {
    // Set before the box opens: a tick that arrives while it is shown returns at once and does not
    // run the failed game state.
    m.stopped = true;
    m.fatal_text_ = vespra::fatal_text(e.what());
    m.host().message_box(utf8(m.fatal_text_.view()), fatal_caption, platform::mb_iconerror);
    return 1;
  }
}

}  // namespace vespra
