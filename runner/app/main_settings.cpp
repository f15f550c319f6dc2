// The system menu's settings entry: the sheet over a copy of the profile,
// and what OK with a change makes of it at once.
#include "platform/clock.h"
#include "platform/settings_sheet.h"
#include "runner/app/main_program.h"
#include "runner/app/settings_sheet.h"
#include "runner/core/players.h"
#include "runner/core/system.h"
#include "runner/core/value_registry.h"
#include "runner/core/xml.h"
#include "runner/graphics/screen_compositor.h"

namespace vespra {

namespace {

// apply_settings' view of the running program.
class main_settings_target final : public settings_target {
 public:
  main_settings_target(main& m, screen_compositor& compositor) : m_(m), compositor_(compositor) {}

  void load_profile(const xml& document) override { m_.system->load_profile(document); }
  std::int32_t integer(std::string_view name) const override {
    return m_.system->global_integer(m_.system->name_to_id(shared_string(name)));
  }
  shared_string text(std::string_view name) const override {
    return m_.system->global_text(m_.system->name_to_id(shared_string(name)));
  }
  void set_image_count(std::int32_t count) override { compositor_.set_image_count(count); }
  bool is_full_screen() const override { return m_.is_full_screen(); }
  void fullscreen(bool on) override { m_.fullscreen(on, false); }
  void invalidate_screen() override { m_.invalidate_screen(false); }
  void create_log_window() override { m_.create_log_window(); }
  void close_log_window() override { m_.close_log_window(); }
  void set_log_level(std::int32_t level) override { log::instance().level = level; }
  void open_cd_device(const std::string& path) override { m_.players().cd.open_device(shared_string(path)); }
  void reapply_cd_audio_info() override { m_.system->set_cd_audio_info(m_.system->cd_audio_info_text()); }

 private:
  main& m_;
  screen_compositor& compositor_;
};

}  // namespace

bool main::run_settings_sheet(xml& document, bool& changed) {
  settings_sheet& sheet = settings_sheet::instance();
  sheet.window = &host_.settings_window();
  sheet.document = &document;
  const bool ok = sheet.run();
  changed = sheet.changed;
  sheet.document = nullptr;
  return ok;
}

void main::run_settings() {
  stopped = true;
  xml document;
  system->save_profile(document);
  bool changed = false;
  const bool ok =
      settings_sheet_runner ? settings_sheet_runner(document, changed) : run_settings_sheet(document, changed);
  if (ok && changed) {
    apply_settings(document);
    // A failed write leaves the profile dirty, so a later one is tried.
    system->profile_dirty = !save_document(system_file_name(), document);
  }
  stopped = false;
  // The time the sheet stood open is not game time.
  last_tick_time = host_.time().now_ms();
  set_ui_mode(ui_game);
}

void main::apply_settings(const xml& document) {
  main_settings_target target(*this, *compositor_);
  vespra::apply_settings(document, target);
}

}  // namespace vespra
