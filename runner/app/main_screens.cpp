// The system UI's items and screens: what each mode shows, where its items
// sit and how the highlight moves between them.
#include "runner/app/main_program.h"
#include "runner/app/screen_items.h"
#include "runner/core/builtin_texts.h"
#include "runner/core/system.h"
#include "runner/core/value_texts.h"
#include "runner/core/xml.h"
#include "runner/graphics/image_descriptor.h"
#include "runner/graphics/message_imager.h"
#include "runner/graphics/screen_compositor.h"

#include <algorithm>
#include <cstdio>

namespace vespra {

namespace {

using namespace screen_items;

// The entry that stands for "none chosen yet" while a selection waits.
constexpr std::int32_t no_entry_chosen = -9999;
// Selection entries and message-window patterns past this do not exist; a
// loaded count beyond it would only loop.
constexpr std::int32_t group_limit = 100;
// The cap bounds every product made from a screen side in the layout below; save_files.cpp mends
// stored sizes to the same range.
constexpr std::int32_t max_screen_side = 8192;
constexpr std::int32_t text_up_arrow = 11;
constexpr std::int32_t text_down_arrow = 12;

// Both modes keep their entries in the same sel_ values, so the item methods treat them alike; in
// any other mode ui_game has no items.
bool selecting(const system& s) { return s.mode() == mode_selection || s.mode() == mode_click_selection; }

// The layout below multiplies sizes by small counts; read within bounds the
// products stay far from overflow and no size divides by zero.
std::int32_t bounded(std::int32_t value, std::int32_t high) { return std::clamp(value, 1, high); }

// Sizes are read anew each time one is built, so a changed font or screen size counts from the
// next call. item_rect, screen_descriptor and screen_text each derive their positions from it
// separately: change a formula in one and the boxes, fills and text drift apart.
struct layout {
  explicit layout(const system& s)
      : w(bounded(s.sys_width(), max_screen_side)),
        h(bounded(s.sys_height(), max_screen_side)),
        small(bounded(s.global_integer(ids::sys_small_font_size), max_font_size)),
        medium(bounded(s.global_integer(ids::sys_medium_font_size), max_font_size)),
        large(bounded(s.global_integer(ids::sys_large_font_size), max_font_size)) {}
  // The back log's line height in small rows.
  std::int32_t rows_per_line() const { return h / (10 * small); }

  // In pixels and at least 1, so small can be a divisor.
  std::int32_t w, h, small, medium, large;
};

// Byte length of a CP932 text, as the layout counts half cells.
std::int32_t cells(const shared_string& text) {
  // A double-byte character is two bytes and two half cells, so bytes times half the font size
  // gives the width: 8 bytes at size 24 take 96 pixels. The cap keeps that product in range for a
  // huge text.
  return static_cast<std::int32_t>(std::min<std::size_t>(text.view().size(), 0x10000));
}

packed_colour screen_colour(std::int32_t mode) {
  return mode == ui_save ? packed_colour(128, 64, 64) : packed_colour(64, 64, 128);
}

// Channels may leave the display range, so a caller that needs real colours has to clamp the
// result.
packed_colour shifted(packed_colour c, std::int32_t by) {
  return packed_colour(c.red() + by, c.green() + by, c.blue() + by);
}

// Averaging with 96 dulls the colour: the save screen's (128, 64, 64) becomes (112, 80, 80).
packed_colour other_tab_colour(packed_colour c) {
  return packed_colour((c.red() + 96) / 2, (c.green() + 96) / 2, (c.blue() + 96) / 2);
}

// The pointer leads into the document's own values and lasts no longer than they do. A null
// document and an absent name give the same null, so callers may pass an empty slot straight in.
const script_value* document_value(const xml* document, const char* name) {
  if (!document) return nullptr;
  const auto it = document->values.find(shared_string(name));
  return it == document->values.end() ? nullptr : &it->second;
}

void append(shared_string& text, const shared_string& piece) { text.append(piece.view()); }

}  // namespace

std::int32_t main::system_font_size(std::int32_t id) const {
  return bounded(system->global_integer(id), max_font_size);
}

// This also fixes the numbering: on the save and load screens the page tabs follow the slots, and
// in the back log the two arrows follow the lines. The selection count comes from script state,
// hence the clamp.
std::int32_t main::item_count() const {
  switch (ui_mode) {
    case ui_game:
      return selecting(*system) ? std::clamp(system->local_integer(ids::sel_count), 0, group_limit) : 0;
    case ui_menu:
      return static_cast<std::int32_t>(builtin_text_table::instance().menu_items().size());
    case ui_save:
    case ui_load:
      return slot_count + page_count;
    case ui_backlog:
      return backlog_lines + 2;
    default:
      return 0;
  }
}

// During a selection the highlight is the script's own sel_current, which may hold
// no_entry_chosen; the other screens share highlighted_item. A result of -1 means there is none.
std::int32_t main::current_item() const {
  switch (ui_mode) {
    case ui_game:
      return selecting(*system) ? system->local_integer(ids::sel_current) : -1;
    case ui_menu:
    case ui_save:
    case ui_load:
    case ui_backlog:
      return highlighted_item;
    default:
      return -1;
  }
}

// Moves the highlight and repaints as little as it can. The old item has to be read before the
// switch stores the new one, because its box must be redrawn too.
void main::set_current_item(std::int32_t n) {
  const std::int32_t old = current_item();
  if (n == old) return;
  switch (ui_mode) {
    case ui_game:
      if (selecting(*system)) system->set_integer_value(ids::sel_current, n);
      break;
    case ui_menu:
    case ui_backlog:
      highlighted_item = n;
      break;
    // Between two empty slots there is no preview to swap, so such a move starts no countdown.
    case ui_save:
    case ui_load:
      highlighted_item = n;
      // The preview follows once the cursor has rested.
      if (slot_exists(old) || slot_exists(n)) hover_countdown = 100;
      break;
    default:
      break;
  }
  // A repaint is already due, so the move goes along with it instead of composing parts of a frame
  // that is out of date.
  if (system->screen_dirty || system->text_dirty) {
    system->screen_dirty = true;
    return;
  }
  // Only the two items change: repaint them now rather than the whole frame
  // at the next tick.
  const rect from = item_rect(old);
  const rect to = item_rect(n);
  std::vector<rect> composed;
  if (!from.empty()) {
    compose_frame(nullptr, &from);
    composed.push_back(from);
  }
  // Two numbers can share a box: going from no_entry_chosen to entry 0 gives the same rectangle
  // twice, and it is composed once.
  if (!to.empty() && !(to == from)) {
    compose_frame(nullptr, &to);
    composed.push_back(to);
  }
  invalidate_rects(composed, true);
}

// item_rect asks here first, so a disabled item has no box and cannot be hit by item_at.
// screen_text still draws it, in a duller colour.
bool main::item_enabled(std::int32_t n) const {
  switch (ui_mode) {
    case ui_menu: {
      const auto& items = builtin_text_table::instance().menu_items();
      // The cases below test the table's ids, not positions in the menu. A position outside the
      // table becomes id 0 and counts as enabled; item_rect then turns it down by its range.
      const std::int32_t id = n >= 0 && n < static_cast<std::int32_t>(items.size()) ? items[n] : 0;
      switch (id) {
        case 3:
          return system->can_skip(skip_read);
        case 4:
          return screen_has_message_window_;
        case 5:
          return system->local_boolean(ids::enable_save);
        case 6:
          return system->local_boolean(ids::enable_load);
        case 7:
          return history_count(*system) > 0;
        default:
          return true;
      }
    }
    case ui_load:
      // Page tabs stay enabled whatever the slots hold, or a page of empty slots could not be left
      // by its tabs.
      return n < 0 || n >= slot_count || slot_exists(n);
    case ui_backlog: {
      const std::int64_t records = history_count(*system);
      if (n == backlog_down_arrow) return backlog_scroll > 0;
      // The up arrow asks for the record just above the top line. With ten lines and a scroll of 5
      // that is record 15, so at least 16 records are needed. The sum is 64 bits wide because a
      // large scroll could overflow 32.
      const std::int64_t line = n > backlog_down_arrow ? std::int64_t{backlog_lines} : std::int64_t{n};
      return std::int64_t{backlog_scroll} + line < records;
    }
    default:
      return true;
  }
}

// An empty rectangle means nothing to highlight or hit: the item is disabled, out of range or has
// an unreadable box.
rect main::item_rect(std::int32_t n) const {
  if (!item_enabled(n)) return {};
  const layout l(*system);
  const std::int32_t s = l.small;
  switch (ui_mode) {
    case ui_game: {
      if (!selecting(*system)) return {};
      // While nothing is chosen the highlight rests on the first entry, in the dark grey that
      // item_colour gives for this value.
      if (n == no_entry_chosen) n = 0;
      // Entries have consecutive ids from sel_info on; the limit keeps a stray number from
      // reaching unrelated values.
      if (n < 0 || n >= group_limit) return {};
      selection_info entry;
      if (!parse_selection_box(system->local_text(ids::sel_info + n).view(), entry)) return {};
      // A script's box may span the whole integer range.
      return {entry.left, entry.top, clamp_to_int32(std::int64_t{entry.right} - entry.left),
              clamp_to_int32(std::int64_t{entry.bottom} - entry.top)};
    }
    case ui_menu: {
      const std::int32_t count = item_count();
      if (n < 0 || n >= count) return {};
      // The rows are centred as a block. With 8 items of size 24 on a height of 600 the block
      // starts at (600 - 192) / 2 = 204, so item 2 is at 252.
      return {l.w / 4, (l.h - count * l.medium) / 2 + n * l.medium, l.w / 2, l.medium};
    }
    case ui_save:
    case ui_load: {
      // The list starts at row 8, and the box begins half a cell left of its text. At size 12,
      // slot 3 gets x 6, y 132, width 168 and height 12.
      if (n >= 0 && n < slot_count) return {s / 2, (n + 8) * s, 14 * s, s};
      if (n < slot_count || n >= slot_count + page_count) return {};
      const std::int32_t k = n - slot_count;
      // Both edges come from the full width, so rounding does not add up from tab to tab. At width
      // 800, tab 3 starts at 242 and is 320 - 242 - 2 = 76 wide, the same span that
      // screen_descriptor fills.
      const std::int32_t x = l.w * k / 10 + 2;
      return {x, 4 * s, l.w * (k + 1) / 10 - x - 2, s + s / 2};
    }
    case ui_backlog: {
      const std::int32_t d = l.rows_per_line();
      if (n >= 0 && n < backlog_lines) return {s, (9 - n) * d * s, l.w - 2 * s, d * s};
      if (n == backlog_down_arrow) return {l.w - s, (10 * d - 1) * s, s, s};
      if (n == backlog_up_arrow) return {l.w - s, 0, s, s};
      return {};
    }
    default:
      return {};
  }
}

packed_colour main::item_colour(std::int32_t n) const {
  switch (ui_mode) {
    case ui_game: {
      if (n == no_entry_chosen) return packed_colour(48, 48, 48);
      selection_info entry;
      if (n < 0 || n >= group_limit || !parse_selection_box(system->local_text(ids::sel_info + n).view(), entry)) {
        return {};
      }
      return entry.colour;
    }
    case ui_menu:
      return n < 0 ? packed_colour() : packed_colour(0, 32, 96);
    case ui_save:
    case ui_load:
      return n < 0 ? packed_colour() : packed_colour(64, 64, 64);
    case ui_backlog:
      return n < 0 ? packed_colour() : packed_colour(96, 32, 0);
    default:
      return {};
  }
}

// The lowest number wins where selection boxes overlap. Right and bottom edges are outside, so a
// point on the border of two touching items belongs to one of them.
std::int32_t main::item_at(std::int32_t x, std::int32_t y) const {
  const std::int32_t count = item_count();
  for (std::int32_t i = 0; i < count; ++i) {
    const rect r = item_rect(i);
    if (r.empty()) continue;
    if (x >= r.x && x < r.right() && y >= r.y && y < r.bottom()) return i;
  }
  return -1;
}

// Each pass works on the result of the one before, so the windows come out one after another; a
// count of zero or less returns the text unchanged.
shared_string main::strip_message_windows(const shared_string& text) const {
  shared_string result = text;
  const std::int32_t count = std::min(system->global_integer(ids::meswin_info_count), group_limit);
  for (std::int32_t n = 0; n < count; ++n) {
    result = strip_descriptor_pattern(result.view(), system->meswin_info_text(n).view());
  }
  return result;
}

// A descriptor is nested text: each format call wraps the picture built so far and draws over it,
// so the order of the calls is the order of painting.
shared_string main::screen_descriptor() const {
  const shared_string d = system->local_text(ids::image_info);
  const layout l(*system);
  switch (ui_mode) {
    case ui_no_windows:
      return strip_message_windows(d);
    case ui_menu:
    // The game's picture stays behind these screens, without its message windows and under a blend
    // of black.
    case ui_backlog:
      return format_blend_fill_descriptor(128, 0, 0, l.w, l.h, packed_colour(0, 0, 0), strip_message_windows(d).view());
    case ui_save:
    case ui_load:
      break;
    default:
      return d;
  }
  const std::int32_t s = l.small;
  const packed_colour c = screen_colour(ui_mode);
  const packed_colour others = other_tab_colour(c);
  const packed_colour grey(128, 128, 128);
  shared_string preview;
  if (const script_value* v =
          document_value(slot_exists(preview_slot) ? slot_documents[preview_slot].get() : nullptr, "image_info0")) {
    preview = v->to_string();
  }
  preview = strip_message_windows(preview);

  shared_string b = format_colour_descriptor(c);
  // The tabs start at 4 * s and are s + s / 2 high, so the band ends exactly where they do: at
  // size 12 both end at 66.
  const std::int32_t band = 5 * s + s / 2;
  b = format_fill_descriptor(0, 0, l.w, band, shifted(c, -32).clamp_to_display(), b.view());
  b = format_fill_descriptor(0, band, l.w, 1, grey, b.view());
  for (std::int32_t k = 0; k < page_count; ++k) {
    const std::int32_t x0 = l.w * k / 10 + 2;
    const std::int32_t x1 = l.w * (k + 1) / 10 - 2;
    const bool current = k == save_page;
    // The current tab reaches over the grey line to join the body.
    const std::int32_t t = s + s / 2 + (current ? 1 : 0);
    // The grey fill is one pixel larger at the left, top and right. The dark strip then replaces
    // its right edge and the face covers the middle, so these three must keep their order.
    b = format_fill_descriptor(x0 - 1, 4 * s - 1, x1 - x0 + 2, t + 1, grey, b.view());
    b = format_fill_descriptor(x1, 4 * s, 1, t, packed_colour(32, 32, 32), b.view());
    b = format_fill_descriptor(x0, 4 * s, x1 - x0, t, current ? c : others, b.view());
  }
  // The preview takes half the screen's width and height: at 800 by 600 and size 12 it is 400 by
  // 300, placed at (388, 96).
  return format_stretch_descriptor(l.w / 2 - s, 8 * s, l.w / 2, l.h / 2, b.view(), preview.view());
}

// Builds the whole screen's text as one string. An escape holds until the next of its kind, so
// each colour, size or position has to come before the text it is meant for.
shared_string main::screen_text() const {
  shared_string text;
  const layout l(*system);
  const std::int32_t s = l.small;
  const builtin_text_table& texts = builtin_text_table::instance();
  const packed_colour white(255, 255, 255);
  const packed_colour grey(128, 128, 128);
  switch (ui_mode) {
    case ui_game: {
      const std::int32_t shape = system->local_integer(ids::message_shape);
      if (shape != 3) append(text, format_glyph_mode_escape(shape));
      const packed_colour sub = packed_colour::from_word(system->message_subcolor());
      if (!(sub == packed_colour(0, 0, 0))) append(text, format_sub_colour_escape(sub));
      const std::int32_t font_size = system->global_integer(ids::font_size);
      // Frames from 100 up hold nothing; a loaded count past them would only loop.
      const std::int32_t frames = std::min(system->local_integer(ids::message_frame_count), group_limit);
      for (std::int32_t n = 0; n < frames; ++n) {
        const shared_string frame_text = system->message_text(n);
        if (frame_text.empty()) continue;
        message_info info;
        parse_message_info(system->message_info_text(n).view(), info);
        // The text starts one font size to the right of the frame's x. Both are loaded values, so
        // they are added in 64 bits and clamped.
        append(text, format_position_escape(clamp_to_int32(std::int64_t{info.x} + font_size), info.y));
        append(text, format_line_length_escape(info.length));
        append(text, format_default_colour_escape(info.colour));
        append(text, frame_text);
      }
      return text;
    }
    case ui_menu: {
      const std::int32_t m = l.medium;
      const std::int32_t count = item_count();
      append(text, format_font_size_escape(m));
      for (std::int32_t i = 0; i < count; ++i) {
        const shared_string label = texts.menu_label(i);
        // The row's y has to equal the one in item_rect, or the highlight would miss its label. At
        // width 800 and size 24, a label of 8 bytes starts at (800 - 96) / 2 = 352.
        append(text, format_position_escape((l.w - cells(label) * m / 2) / 2, (l.h - count * m) / 2 + i * m));
        append(text,
               format_colour_escape(item_enabled(i) ? packed_colour(238, 250, 255) : packed_colour(192, 192, 192)));
        append(text, label);
      }
      shared_string version = texts.text(text_ids::title);
      version.append(" Ver. ");
      append(version, texts.text(text_ids::version));
      append(text, format_font_size_escape(s));
      // Aligned right with half a cell to spare: 20 bytes at size 12 on a width of 800 start at
      // 674 and end at 794.
      append(text, format_position_escape(l.w - (cells(version) + 1) * s / 2, l.h - s - s / 2));
      append(text, format_colour_escape(packed_colour(128, 192, 255)));
      append(text, version);
      return text;
    }
    case ui_save:
    case ui_load: {
      const bool load = ui_mode == ui_load;
      append(text, format_glyph_mode_escape(0));
      append(text, format_font_size_escape(l.large));
      append(text, format_position_escape(l.large / 2, l.large / 2));
      // The title's channels may reach 256; the imager limits them.
      append(text, format_colour_escape(shifted(screen_colour(ui_mode), 128)));
      append(text, texts.text(load ? 6 : 5));
      append(text, format_glyph_mode_escape(3));
      append(text, format_font_size_escape(s));
      append(text, format_colour_escape(white));
      char number[16];
      for (std::int32_t i = 0; i < slot_count; ++i) {
        append(text, format_position_escape(s, 8 * s + i * s));
        // The number is the one in the slot's file name: save_page 2 and row 3 show 24.
        std::snprintf(number, sizeof number, "%3lld: ", static_cast<long long>(save_page) * 10 + i + 1);
        text.append(number);
        const xml* document = slot_exists(i) ? slot_documents[i].get() : nullptr;
        if (document) {
          append(text, document->date);
          text.append(" ");
          append(text, document->time);
        } else if (load) {
          // The colour would carry on into the rows below, so it is set back to white. The save
          // screen keeps empty slots white, since they can be chosen there.
          append(text, format_colour_escape(grey));
          text.append("------- none ------");
          append(text, format_colour_escape(white));
        } else {
          text.append("------- none ------");
        }
      }
      for (std::int32_t k = 0; k < page_count; ++k) {
        std::snprintf(number, sizeof number, "%d", k + 1);
        const std::int32_t digits = static_cast<std::int32_t>(std::char_traits<char>::length(number));
        // Centres the number in its tab: a digit is s / 2 wide, so half the text is digits * s /
        // 4. At width 800 and size 12, tab 9 has its middle at 760 and "10" starts at 754.
        append(text, format_position_escape(l.w * (2 * k + 1) / 20 - digits * s / 4, 4 * s + s / 4));
        text.append(number);
      }
      if (slot_exists(preview_slot)) {
        append(text, format_line_length_escape(l.w / s - 4));
        append(text, format_position_escape(s, 25 * s));
        if (const script_value* v = document_value(slot_documents[preview_slot].get(), "next_message_text")) {
          append(text, v->to_string());
        }
      }
      return text;
    }
    case ui_backlog: {
      const std::int32_t d = l.rows_per_line();
      append(text, format_font_size_escape(s));
      append(text, format_line_length_escape(l.w / s - 4));
      for (std::int32_t j = 0; j < backlog_lines; ++j) {
        append(text, format_position_escape(2 * s, (9 - j) * d * s));
        const std::int64_t record = std::int64_t{backlog_scroll} + j;
        // history_text takes 32 bits, so a record number past that range is left out rather than
        // wrapped by the cast.
        if (record <= 0x7FFFFFFF) append(text, system->history_text(static_cast<std::int32_t>(record)));
      }
      const struct {
        std::int32_t item, x, y, label;
      } arrows[] = {{backlog_down_arrow, l.w - s, l.h - s, text_down_arrow},
                    {backlog_up_arrow, l.w - s, 0, text_up_arrow}};
      for (const auto& a : arrows) {
        append(text, format_colour_escape(item_enabled(a.item) ? packed_colour(255, 255, 128) : grey));
        append(text, format_position_escape(a.x, a.y));
        append(text, texts.text(a.label));
      }
      return text;
    }
    default:
      return {};
  }
}

// Brings the preview in line with the highlight; a page tab or another mode gives -1, which is no
// preview.
void main::update_preview() {
  const std::int32_t slot =
      (ui_mode == ui_save || ui_mode == ui_load) && highlighted_item >= 0 && highlighted_item < slot_count
          ? highlighted_item
          : -1;
  if (slot == preview_slot) return;
  // Has to be read before preview_slot changes: leaving a filled slot for an empty one needs a
  // repaint to clear the old picture and text.
  const bool had = slot_exists(preview_slot);
  preview_slot = slot;
  if (had || slot_exists(slot)) {
    system->screen_dirty = true;
    system->text_dirty = true;
  }
}

}  // namespace vespra
