// The player's keys and mouse: moving over and choosing the system screens'
// items, and in the game answering its click waits and selections.
#include "platform/clock.h"
#include "runner/app/main_program.h"
#include "runner/app/screen_items.h"
#include "runner/core/builtin_texts.h"
#include "runner/core/system.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vespra {

namespace {

using namespace screen_items;

// The save and load screens number their slots first and the page tabs after them, so page p's tab
// is item slot_count + p.
constexpr std::int32_t last_tab = slot_count + page_count - 1;
constexpr std::int32_t last_page = page_count - 1;
// The wheel turn worth one scroll step; on_wheel keeps smaller turns until they add up to it.
constexpr std::int32_t notch = 120;

bool typing_or_waiting_click(std::int32_t mode) { return mode == 2 || mode == 4 || mode == 5; }
bool selecting(std::int32_t mode) { return mode == 6 || mode == 7; }

}  // namespace

// Acts on whatever item is highlighted at the moment. The click handlers check the highlight
// before calling here, and the back log's paging sets it to an arrow first.
void main::confirm() {
  const std::int32_t n = current_item();
  switch (ui_mode) {
    case ui_game: {
      // A press during a skip only ends the skip; it does not also answer the wait underneath.
      if ((system->skip_mode != skip_none)) return system->set_skip_mode(skip_none);
      const std::int32_t mode = system->mode();
      if (mode == 2) return system->set_skip_mode(skip_typing);
      if (mode == 4 || mode == 5) return system->set_mode(0);
      if (selecting(mode) && n >= 0) system->set_mode(0);
      return;
    }
    case ui_menu: {
      const auto& items = builtin_text_table::instance().menu_items();
      // No highlight, or an index past the table, gives id 0, which falls to the default and does
      // nothing.
      const std::int32_t id = n >= 0 && n < static_cast<std::int32_t>(items.size()) ? items[n] : 0;
      switch (id) {
        case 3:
          // The screen goes first: set_ui_mode clears the skip mode, so a skip set before it would
          // be lost.
          set_ui_mode(ui_game);
          return system->set_skip_mode(skip_read);
        case 4:
          return set_ui_mode(ui_no_windows);
        case 5:
          return set_ui_mode(ui_save);
        case 6:
          return set_ui_mode(ui_load);
        case 7:
          if (history_count(*system) > 0) set_ui_mode(ui_backlog);
          return;
        case 8:
          return run_settings();
        case 9:
          system->restart();
          return set_ui_mode(ui_game);
        case 10:
          return quit();
        default:
          return;
      }
    }
    case ui_save:
    case ui_load:
      if (n < 0 || n > last_tab) return;
      if (n < slot_count) {
        choose_slot(n);
        return set_ui_mode(ui_game);
      }
      // The tab of the page already shown does nothing, which saves reading its slots again.
      if (n - slot_count == save_page) return;
      save_page = n - slot_count;
      // The previewed slot and any pending hover belonged to the page being left.
      preview_slot = -1;
      hover_countdown = 0;
      load_page_slots();
      system->screen_dirty = true;
      system->text_dirty = true;
      return;
    case ui_no_windows:
      return set_ui_mode(ui_game);
    case ui_backlog: {
      if (n < 0) return;
      if (n < backlog_lines) {
        // Rows count from the scroll position: scrolled by 5, row 2 rolls back by 7.
        system->rollback(backlog_scroll + n);
        return set_ui_mode(ui_game);
      }
      const std::int32_t records = history_count(*system);
      if (records <= backlog_lines) return;
      // An arrow moves by a whole screen of rows, up raising the scroll and down lowering it. The
      // result may lie out of range here; scroll_backlog_to limits it.
      const std::int64_t wanted =
          std::int64_t{backlog_scroll} + (n == backlog_down_arrow ? -backlog_lines : backlog_lines);
      scroll_backlog_to(wanted);
      return;
    }
    default:
      return;
  }
}

void main::scroll_backlog_to(std::int64_t wanted) {
  const std::int32_t records = history_count(*system);
  // With fewer records than backlog_lines the upper bound would be negative, which std::clamp does
  // not allow, so confirm and on_wheel check the count first. With 5 records more than fit, a
  // wanted 8 becomes 5 and -3 becomes 0.
  const auto scroll = static_cast<std::int32_t>(std::clamp<std::int64_t>(wanted, 0, records - backlog_lines));
  if (scroll == backlog_scroll) return;
  backlog_scroll = scroll;
  system->text_dirty = true;
  if (!item_enabled(current_item())) set_current_item(-1);
}

void main::cancel() {
  if (ui_mode != ui_game) return set_ui_mode(ui_game);
  if ((system->skip_mode != skip_none)) return system->set_skip_mode(skip_none);
  // The menu opens even if this write fails; shut_down tries again while the profile is still
  // dirty.
  if (system->profile_dirty) write_system_file();
  set_ui_mode(ui_menu);
}

void main::on_left_click(std::int32_t x, std::int32_t y) {
  switch (ui_mode) {
    case ui_game: {
      if ((system->skip_mode != skip_none)) return system->set_skip_mode(skip_none);
      const std::int32_t mode = system->mode();
      // A click anywhere in the window will do here, so the position is not looked at.
      if (typing_or_waiting_click(mode)) return confirm();
      if (selecting(mode)) {
        const std::int32_t n = item_at(x, y);
        // The item under the pointer must already be the highlighted one; a click on another does
        // nothing.
        if (n >= 0 && n == current_item()) confirm();
      }
      return;
    }
    case ui_no_windows:
      return confirm();
    default: {
      const std::int32_t n = item_at(x, y);
      if (n >= 0 && n == current_item()) confirm();
      return;
    }
  }
}

void main::on_right_click(std::int32_t, std::int32_t) { cancel(); }

void main::on_mouse_move(std::int32_t x, std::int32_t y) {
  if (item_count() <= 0) return;
  const std::int32_t n = item_at(x, y);
  // Off the items the last highlight stays, so the keys can go on from it.
  if (n >= 0 && n != current_item()) set_current_item(n);
}

void main::on_wheel(std::int32_t, std::int32_t, std::int32_t delta) {
  // Small turns add up: two deltas of 60 give no step, then one. Division truncates towards zero,
  // so -150 gives one step back and keeps -30. The remainder is updated before the screen is
  // checked, so turns made on other screens count too.
  const std::int64_t remainder = std::int64_t{wheel_remainder_} + delta;
  const std::int64_t steps = remainder / notch;
  wheel_remainder_ = static_cast<std::int32_t>(remainder - steps * notch);
  if (steps == 0) return;
  if (ui_mode != ui_backlog || history_count(*system) <= backlog_lines) return;
  scroll_backlog_to(std::int64_t{backlog_scroll} + steps);
}

// Directions are 0 up, 1 down, 2 left and 3 right, as on_key passes them. Picks the nearest
// enabled item lying wholly on that side; with nothing highlighted, the first enabled item is
// taken whatever the direction.
void main::move_cursor(std::int32_t direction) {
  const std::int32_t c = item_count();
  if (c <= 0) return;
  const std::int32_t cur = current_item();
  const rect r = cur >= 0 ? item_rect(cur) : rect{};
  std::int32_t result = -1;
  std::int64_t best = 0;
  for (std::int32_t i = 0; i < c; ++i) {
    if (i == cur || !item_enabled(i)) continue;
    if (cur < 0) {
      result = i;
      break;
    }
    const rect q = item_rect(i);
    const std::int64_t qx = q.x, qy = q.y, qw = q.width, qh = q.height;
    const std::int64_t rx = r.x, ry = r.y, rw = r.width, rh = r.height;
    bool on_side = false;
    switch (direction) {
      case 0:
        // Touching edges count: an item at y 10 of height 20 is above one at y 30.
        on_side = qy + qh <= ry;
        break;
      case 1:
        on_side = qy >= ry + rh;
        break;
      case 2:
        on_side = qx + qw <= rx;
        break;
      case 3:
        on_side = qx >= rx + rw;
        break;
      default:
        break;
    }
    if (!on_side) continue;
    // Horizontal plus vertical distance between centres: from (50, 20), a centre at (50, 60) is 40
    // away and one at (80, 40) is 50. On a tie the lower index stays.
    const std::int64_t distance = std::llabs((qx + qw / 2) - (rx + rw / 2)) + std::llabs((qy + qh / 2) - (ry + rh / 2));
    if (result < 0 || distance < best) {
      result = i;
      best = distance;
    }
  }
  if (result >= 0) {
    // Moving from the slots to the tabs lands on the shown page's tab, not on the nearest one.
    if ((ui_mode == ui_save || ui_mode == ui_load) && cur < slot_count && result >= slot_count) {
      result = save_page + slot_count;
    }
    if (result != cur) set_current_item(result);
    return;
  }
  if (ui_mode != ui_backlog || (direction != 0 && direction != 1)) return;
  const std::int32_t records = history_count(*system);
  if (records <= backlog_lines) return;
  // With no item further up or down, the back log itself scrolls by one row instead.
  const std::int64_t wanted = std::int64_t{backlog_scroll} + (direction == 0 ? 1 : -1);
  backlog_scroll = static_cast<std::int32_t>(std::clamp<std::int64_t>(wanted, 0, records - backlog_lines));
  system->text_dirty = true;
  if (!item_enabled(cur)) set_current_item(-1);
}

void main::turn_page(std::int32_t by) {
  const std::int32_t page = save_page + by;
  // Pages do not wrap: going back from page 0 leaves everything as it was.
  if (page < 0 || page > last_page) return;
  save_page = page;
  preview_slot = -1;
  hover_countdown = 0;
  load_page_slots();
  system->screen_dirty = true;
  system->text_dirty = true;
  // The highlight follows to the new page's tab, where confirm does nothing because that page is
  // already shown.
  set_current_item(save_page + slot_count);
}

void main::page_down() {
  if (ui_mode == ui_save || ui_mode == ui_load) return turn_page(1);
  if (ui_mode == ui_backlog && item_enabled(backlog_down_arrow)) {
    // Paging goes through the arrow item, so confirm does the scrolling and the same limits hold
    // as for a click.
    set_current_item(backlog_down_arrow);
    confirm();
  }
}

void main::page_up() {
  if (ui_mode == ui_save || ui_mode == ui_load) return turn_page(-1);
  if (ui_mode == ui_backlog && item_enabled(backlog_up_arrow)) {
    set_current_item(backlog_up_arrow);
    confirm();
  }
}

void main::select_first() {
  std::int32_t c = item_count();
  // On the save and load screens this leaves the page tabs out of the search.
  if (ui_mode == ui_save || ui_mode == ui_load || ui_mode == ui_backlog) c = std::min(c, slot_count);
  for (std::int32_t i = 0; i < c; ++i) {
    if (!item_enabled(i)) continue;
    if (i != current_item()) set_current_item(i);
    return;
  }
}

void main::select_last() {
  std::int32_t c = item_count();
  if (ui_mode == ui_save || ui_mode == ui_load || ui_mode == ui_backlog) c = std::min(c, slot_count);
  for (std::int32_t i = c - 1; i >= 0; --i) {
    if (!item_enabled(i)) continue;
    if (i != current_item()) set_current_item(i);
    return;
  }
}

void main::cycle_item(bool backwards) {
  if (ui_mode == ui_game) {
    if ((system->skip_mode != skip_none)) return system->set_skip_mode(skip_none);
    if (system->can_skip(skip_read)) return system->set_skip_mode(skip_read);
  }
  const std::int32_t step = backwards ? -1 : 1;
  const std::int32_t c = item_count();
  if (c <= 0) return;
  const std::int32_t cur = current_item();
  std::int32_t e = 0;
  std::int32_t d = 0;
  if (cur >= 0) {
    if (c == 1) return;
    // Adding c before the modulo keeps a backward step from going negative: of 5 items, 0 goes
    // back to 4 and 4 goes on to 0. Disabled items are passed over until the search is back at the
    // highlighted one.
    e = static_cast<std::int32_t>((std::int64_t{cur} + c + step) % c);
    d = cur;
  } else {
    e = backwards ? c - 1 : 0;
    d = backwards ? -1 : c;
  }
  if (e == d) return;
  while (!item_enabled(e)) {
    e = static_cast<std::int32_t>((std::int64_t{e} + c + step) % c);
    if (e == d) return;
  }
  if (e != cur) set_current_item(e);
}

void main::toggle_message_windows() {
  if (ui_mode == ui_no_windows) return set_ui_mode(ui_game);
  if (ui_mode != ui_game) return;
  const shared_string d = system->local_text(ids::image_info);
  // If stripping changes nothing, the picture has no message window to hide and the screen stays.
  if (!(strip_message_windows(d) == d)) set_ui_mode(ui_no_windows);
}

void main::step_back() {
  if (ui_mode != ui_game) return;
  const std::int32_t mode = system->mode();
  // Only with a record to go back to: with none the message was typed again after itself.
  if ((mode == 4 || mode == 6) && history_count(*system) > 0) system->rollback(1);
}

void main::start_ctrl_skip() {
  // A skip already running keeps its kind; Ctrl does not turn it into skip_all.
  if (ui_mode == ui_game && !(system->skip_mode != skip_none)) system->set_skip_mode(skip_all);
}

void main::end_ctrl_skip() {
  // Releasing Ctrl ends whichever skip is running, not only one that Ctrl started.
  if (ui_mode == ui_game) system->set_skip_mode(skip_none);
}

}  // namespace vespra
