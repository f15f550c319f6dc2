// The settings sheet: three pages that edit a profile document, and the
// message font preview of page 2. The pages work on control states only; the
// window that shows them is platform::sheet_window.
#pragma once

#include "platform/font.h"
#include "platform/settings_sheet.h"
#include "runner/core/shared_string.h"
#include "runner/core/xml.h"
#include "runner/graphics/image_buffer.h"
#include "runner/graphics/message_imager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vespra {

// Longest text an edit or combo box gives back, in CP932 bytes.
inline constexpr std::size_t max_sheet_text = 255;

// UTF-8 from a control into CP932: a character with no CP932 form becomes
// "?", and the result is cut to `limit` bytes on a character boundary.
std::string sheet_text_to_cp932(std::string_view utf8, std::size_t limit = max_sheet_text);

class settings_sheet : public platform::sheet_events {
 public:
  static settings_sheet& instance();

  // Set by the caller for one run; not owned.
  xml* document = nullptr;
  bool changed = false;
  std::unique_ptr<image_buffer> preview;

  // Where the sheet is shown; the real window unless a test or the headless runner sets another.
  platform::sheet_window* window = nullptr;
  // The preview's glyphs: FreeType unless set. The preview keeps its imager,
  // and so its open face and drawn glyphs, from one drawing to the next.
  void set_glyph_source(std::function<std::unique_ptr<platform::glyph_source>()> make);
  // The CD devices for page 3 (paths); platform/scsi's unless set.
  std::function<std::vector<std::string>()> drives;
  // The faces for page 2 (CP932 names).
  std::function<std::vector<std::string>()> faces;

  // Shows the sheet; true when closed with OK. False at once without a document.
  bool run(void* owner = nullptr);
  // The document's value of that name as text, empty when absent.
  shared_string document_text(std::string_view name) const;
  bool draw_preview(std::int32_t width, std::int32_t height, const shared_string& face, bool bold, bool anti_alias);

  // The three pages with their labels and empty controls.
  static std::vector<platform::sheet_page> make_pages();
  // Page handlers (index 0..2): document → controls, a command, controls → document.
  void init_page(int index, platform::sheet_page& page);
  void command(int index, platform::sheet_page& page, int id) override;
  void apply_page(int index, const platform::sheet_page& page);

  void page_shown(int index, platform::sheet_page& page) override;
  const std::uint32_t* preview_pixels(int width, int height) override;

  // The window's pages of the current run, and which were shown.
  std::vector<platform::sheet_page> pages;
  std::vector<bool> visited;

 private:
  settings_sheet() = default;
  const script_value* value(std::string_view name) const;
  void store_boolean(std::string_view name, bool on);
  void store_integer(std::string_view name, std::int32_t n);
  void store_text(std::string_view name, const std::string& cp932);
  std::vector<std::uint32_t> painted_;
  std::function<std::unique_ptr<platform::glyph_source>()> glyphs_;
  std::unique_ptr<message_imager> imager_;
};

// Adds a face to the list: "@" faces and faces already listed are skipped.
void add_font_face_callback(std::vector<std::string>& list, const std::string& cp932_face);

// What apply_settings needs of the running program.
class settings_target {
 public:
  virtual ~settings_target() = default;
  virtual void load_profile(const xml& document) = 0;
  virtual std::int32_t integer(std::string_view name) const = 0;
  virtual shared_string text(std::string_view name) const = 0;
  virtual void set_image_count(std::int32_t count) = 0;
  virtual bool is_full_screen() const = 0;
  virtual void fullscreen(bool on) = 0;
  virtual void invalidate_screen() = 0;
  virtual void create_log_window() = 0;
  virtual void close_log_window() = 0;
  virtual void set_log_level(std::int32_t level) = 0;
  // Opens the device (empty: the first); then the current cd_audio_info again.
  virtual void open_cd_device(const std::string& path) = 0;
  virtual void reapply_cd_audio_info() = 0;
};

// Makes the edited document the profile and applies it through `target`.
void apply_settings(const xml& document, settings_target& target);

}  // namespace vespra
