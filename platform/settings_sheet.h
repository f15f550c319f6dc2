// The settings sheet's window: pages of controls whose states the caller's
// model owns. The window shows them, lets the player change them, reports
// each page shown and each command, and paints the preview the model draws.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class sheet_control_kind { check, list, combo, edit, spin, button, preview };

struct sheet_control {
  int id = 0;
  sheet_control_kind kind = sheet_control_kind::check;
  std::string label;  // UTF-8, "&" before the mnemonic
  bool checked = false;
  int selection = -1;  // list and combo: the entry, -1 for none
  std::string text;    // combo and edit, UTF-8
  std::int32_t number = 0;
  std::int32_t low = 0, high = 0;  // spin limits
  std::vector<std::string> entries;
  bool sorted = false;
};

struct sheet_page {
  std::string caption;
  std::vector<sheet_control> controls;
  sheet_control* find(int id);
};

// What the window tells the model.
class sheet_events {
 public:
  virtual ~sheet_events() = default;
  // Page `index` (0-based) is about to be shown for the first time: fill it.
  virtual void page_shown(int index, sheet_page& page) = 0;
  // A control of the page changed or was pressed; the model may change the page.
  virtual void command(int index, sheet_page& page, int id) = 0;
  // The preview's pixels (top-down rows of 0x00RRGGBB), drawn when needed;
  // null when there is nothing to paint.
  virtual const std::uint32_t* preview_pixels(int width, int height) = 0;
};

// The outcome of one showing: closed with OK, or not (Cancel, close box, or
// the window could not be shown).
class sheet_window {
 public:
  virtual ~sheet_window() = default;
  virtual bool show(const std::string& caption, std::vector<sheet_page>& pages, sheet_events& events) = 0;
};

// Headless: actions taken in order, from the queue and then from
// `next_action`; the sheet ends at ok or cancel, or with cancel when both
// run out.
struct sheet_action {
  enum kind_type { page, set, press, show, ok, cancel } kind = cancel;
  int number = 0;  // page (1-based) or control id
  std::string value{};
};

class headless_sheet_window : public sheet_window {
 public:
  std::deque<sheet_action> actions;
  std::function<std::optional<sheet_action>()> next_action;
  // "[sheet] ID VALUE" lines written by show actions.
  std::vector<std::string> shown_lines;
  std::function<void(const std::string&)> line_out;
  int preview_width = 150, preview_height = 150;

  bool show(const std::string& caption, std::vector<sheet_page>& pages, sheet_events& events) override;
};

// "[sheet] ID VALUE" for each control holding a value on the visited pages, in id order.
std::vector<std::string> sheet_value_lines(const std::vector<sheet_page>& pages, const std::vector<bool>& visited);

}  // namespace platform
