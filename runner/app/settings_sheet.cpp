/*
 * Runs the three-page settings dialog over a profile document, draws its font preview, and applies
 * an edited document to the running program. run builds fresh pages and gives them to the window,
 * which calls back into page_shown, command and preview_pixels while the sheet is open. Edits live
 * in the control states until OK; then apply_page writes the visited pages back, and changed tells
 * whether a stored value differs. Control ids tie make_pages, init_page, command and apply_page
 * together, so they must agree in all four. apply_settings is separate and works through
 * settings_target.
 */
#include "runner/app/settings_sheet.h"

#include "platform/freetype/freetype_glyph_source.h"
#include "platform/freetype/japanese_faces.h"
#include "platform/scsi.h"
#include "platform/sg_io/sg_io.h"
#include "platform/text.h"
#include "runner/core/builtin_texts.h"
#include "runner/graphics/message_imager.h"

#include <algorithm>
#include <cstdlib>

namespace vespra {
namespace {

using platform::sheet_control;
using platform::sheet_control_kind;
using platform::sheet_page;

std::string shown(std::string_view cp932) { return platform::cp932_to_utf8(cp932); }
std::string builtin_utf8(std::int32_t id) { return shown(builtin_text_table::instance().text(id).view()); }

sheet_control control(int id, sheet_control_kind kind, std::string label = {}) {
  sheet_control c;
  c.id = id;
  c.kind = kind;
  c.label = std::move(label);
  return c;
}

sheet_control spin(int id, std::string label, std::int32_t low, std::int32_t high) {
  sheet_control c = control(id, sheet_control_kind::spin, std::move(label));
  c.low = low;
  c.high = high;
  c.number = low;
  return c;
}

// Both ends are included: 19 to 24 gives six entries. Entry n shows built-in text first + n, so
// the selection index maps straight to the id.
void fill_list(sheet_control& c, std::int32_t first, std::int32_t last) {
  c.entries.clear();
  for (std::int32_t id = first; id <= last; ++id) c.entries.push_back(builtin_utf8(id));
}

// A list selects entry n only when it exists; otherwise none.
void select(sheet_control& c, std::int64_t n) {
  c.selection = n >= 0 && n < static_cast<std::int64_t>(c.entries.size()) ? static_cast<int>(n) : -1;
}

// A combo box selects the entry whose bytes equal the text, else shows the text.
void select_or_type(sheet_control& c, const std::string& utf8) {
  auto it = std::find(c.entries.begin(), c.entries.end(), utf8);
  c.selection = it == c.entries.end() ? -1 : static_cast<int>(it - c.entries.begin());
  c.text = utf8;
}

// Length of a UTF-8 character from its first byte: 0xE3 gives 3. A stray continuation byte such as
// 0x81 matches no pattern and counts as 1, so the caller's loop moves forward on malformed text
// too.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

std::string sheet_text_to_cp932(std::string_view utf8, std::size_t limit) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    // A sequence cut off at the end of the text claims more bytes than remain; the minimum keeps n
    // within the input.
    std::size_t n = std::min(utf8_length(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
    std::string_view one = utf8.substr(i, n);
    i += n;
    // One character at a time, so that "%" never joins its neighbours into an escape.
    auto converted = one == "%" ? std::optional<std::string>("%") : platform::utf8_to_cp932(one);
    // A failed conversion, an empty result or one longer than two bytes becomes "?", so a piece is
    // one or two bytes long.
    std::string piece = converted && !converted->empty() && converted->size() <= 2 ? *converted : "?";
    // The first piece that does not fit ends the text, even if a later one would. With 254 bytes
    // held and a limit of 255, a two-byte character stops the result at 254.
    if (out.size() + piece.size() > limit) break;
    out += piece;
  }
  return out;
}

settings_sheet& settings_sheet::instance() {
  static settings_sheet sheet;
  return sheet;
}

// The pointer leads into the document's own map, so it is good only while that entry stays. Null
// means that there is no document or no such entry, and callers choose their own default.
const script_value* settings_sheet::value(std::string_view name) const {
  if (document == nullptr) return nullptr;
  auto it = document->values.find(shared_string(name));
  return it == document->values.end() ? nullptr : &it->second;
}

shared_string settings_sheet::document_text(std::string_view name) const {
  const script_value* v = value(name);
  return v == nullptr ? shared_string() : v->to_string();
}

// Writes only when the entry is absent or converts to something else. An absent value is written
// even when it equals the default shown: an unchecked box then stores false and sets changed. The
// caller must have made sure of a document, as apply_page does.
void settings_sheet::store_boolean(std::string_view name, bool on) {
  const script_value* v = value(name);
  if (v != nullptr && v->to_boolean() == on) return;
  document->values[shared_string(name)] = script_value::from_boolean(on);
  changed = true;
}

void settings_sheet::store_integer(std::string_view name, std::int32_t n) {
  const script_value* v = value(name);
  if (v != nullptr && v->to_integer() == n) return;
  document->values[shared_string(name)] = script_value::from_integer(n);
  changed = true;
}

void settings_sheet::store_text(std::string_view name, const std::string& cp932) {
  const script_value* v = value(name);
  if (v != nullptr && v->to_string().view() == cp932) return;
  document->values[shared_string(name)] = script_value::from_string(shared_string(cp932));
  changed = true;
}

// The position of a page here is the index that the page handlers switch on. Those handlers use
// the result of find without a test, so removing or renumbering a control means changing them as
// well. Ids 2020 to 2023 must stay consecutive, because the name boxes are reached as 2020 + i.
std::vector<sheet_page> settings_sheet::make_pages() {
  using k = sheet_control_kind;
  std::vector<sheet_page> pages(3);
  pages[0].caption = "基本設定";
  pages[0].controls = {control(2000, k::check, "フルスクリーン(&F)"),
                       control(2010, k::list, "テキスト送り(&T):"),
                       control(2011, k::list, "スキップ(&P):"),
                       control(2020, k::edit, "姓(&S):"),
                       control(2021, k::edit, "名(&M):"),
                       control(2022, k::edit, "あだ名(&N):"),
                       control(2023, k::edit, "敬称(&K):"),
                       control(2024, k::button, "標準に戻す(&D)")};
  pages[1].caption = "文字設定";
  sheet_control face = control(2100, k::combo, "種類(&N):");
  face.sorted = true;
  pages[1].controls = {face, control(2101, k::check, "Bold(&B)"), control(2102, k::check, "Anti Alias(&T)"),
                       control(2103, k::button, "標準(&D)"), control(2110, k::preview, "テスト")};
  pages[2].caption = "Other Settings";
  pages[2].controls = {control(2200, k::combo, "ドライブ(&D):"), control(2210, k::list, "モード(&M):"),
                       control(2211, k::list, "レベル(&L):"),    spin(2220, "バッファ数(&B):", 2, 20),
                       spin(2230, "ステップ(&E):", 1, 10),       control(2232, k::check, "カット(&U)")};
  return pages;
}

void settings_sheet::set_glyph_source(std::function<std::unique_ptr<platform::glyph_source>()> make) {
  // Dropping the imager makes the next drawing build one from the new source; otherwise the old
  // glyphs would stay in use.
  glyphs_ = std::move(make);
  imager_.reset();
}

bool settings_sheet::run(void*) {
  if (document == nullptr) return false;
  changed = false;
  preview = std::make_unique<image_buffer>();
  pages = make_pages();
  // Pages the user never opened still hold empty controls. Tracking the visits keeps those blanks
  // from overwriting the document on OK.
  visited.assign(pages.size(), false);
  bool ok = window != nullptr && window->show(builtin_utf8(8), pages, *this);
  if (ok) {
    // Only pages that were shown apply, in page order.
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (visited[i]) apply_page(static_cast<int>(i), pages[i]);
    }
  }
  // The drawing state goes whether the sheet was accepted or not, so the next run opens its font
  // anew. pages, visited and changed stay for the caller to read.
  preview.reset();
  painted_.clear();
  imager_.reset();
  return ok;
}

void settings_sheet::page_shown(int index, sheet_page& page) {
  // The index is checked against visited, which run sizes to the pages. Each call loads the
  // controls from the document again, replacing what they held.
  if (index < 0 || index >= static_cast<int>(visited.size())) return;
  visited[index] = true;
  init_page(index, page);
}

void settings_sheet::init_page(int index, sheet_page& page) {
  // An absent value reads as 0. For the lists numbered from 1 this gives entry -1, hence no
  // selection, and apply_page then leaves the document's value alone.
  auto number = [&](std::string_view name) -> std::int64_t {
    const script_value* v = value(name);
    return v == nullptr ? 0 : v->to_integer();
  };
  auto truth = [&](std::string_view name) {
    const script_value* v = value(name);
    return v != nullptr && v->to_boolean();
  };
  if (index == 0) {
    page.find(2000)->checked = truth("full_screen");
    fill_list(*page.find(2010), 19, 24);
    // Stored speeds count from 1 and entries from 0: a text_speed of 3 selects entry 2, which
    // shows built-in text 21. apply_page adds the 1 back.
    select(*page.find(2010), number("text_speed") - 1);
    fill_list(*page.find(2011), 25, 27);
    select(*page.find(2011), number("skip_speed") - 1);
    // The order matches the boxes 2020 to 2023 and the built-in texts 13 to 16 that command puts
    // in them; apply_page repeats this list and must keep the same order.
    const char* names[] = {"@S", "@M", "@N", "@K"};
    for (int i = 0; i < 4; ++i) page.find(2020 + i)->text = shown(document_text(names[i]).view());
  } else if (index == 1) {
    sheet_control& face = *page.find(2100);
    face.entries.clear();
    {
      std::vector<std::string> list;
      for (const auto& f : faces ? faces() : platform::list_japanese_faces()) add_font_face_callback(list, f);
      for (const auto& f : list) face.entries.push_back(shown(f));
      // Sorting has to come before select_or_type, which records a position in this list. The
      // order is that of the UTF-8 bytes.
      std::sort(face.entries.begin(), face.entries.end());
    }
    select_or_type(face, shown(document_text("font_name").view()));
    page.find(2101)->checked = truth("font_bold");
    page.find(2102)->checked = truth("font_anti_alias");
  } else if (index == 2) {
    sheet_control& drive = *page.find(2200);
    // The first entry stands for an empty cd_drive. It is selected when the document names no
    // device, and apply_page turns it back into empty text.
    drive.entries = {builtin_utf8(34)};
    if (drives) {
      for (const auto& d : drives()) drive.entries.push_back(d);
    } else {
      for (const auto& d : platform::scsi::cd_rom_devices(platform::scsi::list_sr_devices({})))
        drive.entries.push_back(d.path);
    }
    std::string held = shown(document_text("cd_drive").view());
    select_or_type(drive, held.empty() ? drive.entries[0] : held);
    fill_list(*page.find(2210), 28, 29);
    select(*page.find(2210), number("log_mode") - 1);
    fill_list(*page.find(2211), 30, 33);
    // Unlike the other lists, log_level counts from 0, so its value is the entry number with no
    // offset.
    select(*page.find(2211), number("log_level"));
    page.find(2220)->number = static_cast<std::int32_t>(number("sys_image_buffer_count"));
    page.find(2230)->number = static_cast<std::int32_t>(std::clamp<std::int64_t>(number("effect_step"), 1, 10));
    page.find(2232)->checked = truth("effect_cut");
  }
}

void settings_sheet::command(int index, sheet_page& page, int id) {
  if (index == 0 && id == 2024) {
    for (int i = 0; i < 4; ++i) page.find(2020 + i)->text = builtin_utf8(13 + i);
  } else if (index == 1 && (id == 2100 || id == 2101 || id == 2102 || id == 2103)) {
    // The standard button first sets the face and both flags, then shares the path of a manual
    // change below, so the preview follows either way.
    if (id == 2103) {
      select_or_type(*page.find(2100), builtin_utf8(17));
      page.find(2101)->checked = true;
      page.find(2102)->checked = true;
    }
    // Without pixels the next preview_pixels call draws again. The imager is kept, so its font can
    // be reused when face and flags are the same.
    if (preview) preview->reset();
    painted_.clear();
  }
}

void settings_sheet::apply_page(int index, const sheet_page& page) {
  if (document == nullptr) return;
  // find is reached through a cast because the page is const here; the lambda returns a const
  // reference, so the controls are only read.
  auto find = [&](int id) -> const sheet_control& { return *const_cast<sheet_page&>(page).find(id); };
  // A list with no selection leaves its value as it is.
  auto store_selection = [&](std::string_view name, int id, int offset) {
    const sheet_control& c = find(id);
    if (c.selection >= 0) store_integer(name, c.selection + offset);
  };
  if (index == 0) {
    store_boolean("full_screen", find(2000).checked);
    store_selection("text_speed", 2010, 1);
    store_selection("skip_speed", 2011, 1);
    const char* names[] = {"@S", "@M", "@N", "@K"};
    for (int i = 0; i < 4; ++i) store_text(names[i], sheet_text_to_cp932(find(2020 + i).text));
  } else if (index == 1) {
    store_text("font_name", sheet_text_to_cp932(find(2100).text));
    store_boolean("font_bold", find(2101).checked);
    store_boolean("font_anti_alias", find(2102).checked);
    // One check box drives two values, while init_page reads back only font_anti_alias.
    store_boolean("sys_font_anti_alias", find(2102).checked);
  } else if (index == 2) {
    std::string drive = sheet_text_to_cp932(find(2200).text);
    // The comparison is made in CP932, after the conversion, against the same built-in text that
    // init_page put first in the list.
    if (drive == builtin_text_table::instance().text(34).view()) drive.clear();
    store_text("cd_drive", drive);
    store_selection("log_mode", 2210, 1);
    store_selection("log_level", 2211, 0);
    // Clamped here because init_page copies the document's number as it is: a control still
    // holding 0 for an absent value stores 2.
    store_integer("sys_image_buffer_count", std::clamp(find(2220).number, 2, 20));
    store_integer("effect_step", std::clamp(find(2230).number, 1, 10));
    store_boolean("effect_cut", find(2232).checked);
  }
}

bool settings_sheet::draw_preview(std::int32_t width, std::int32_t height, const shared_string& face, bool bold,
                                  bool anti_alias) {
  if (width <= 0 || height <= 0 || !preview) return false;
  try {
    if (!preview->create(width, height, true, 0x00404040)) return false;
    // One imager serves every drawing: a redraw in the same face and flags
    // (a keystroke in the face box) makes no new font.
    if (!imager_)
      imager_ = std::make_unique<message_imager>(glyphs_ ? glyphs_() : platform::make_freetype_glyph_source());
    message_imager& imager = *imager_;
    if (!imager.set_canvas_size(width, height)) return false;
    // The preview uses the document's font_size, which no page edits. An absent size or one below
    // 1 becomes 28, and max_font_size caps the rest.
    const script_value* v = value("font_size");
    std::int32_t f = v == nullptr ? 0 : v->to_integer();
    if (f < 1) f = 28;
    f = std::min(f, max_font_size);
    // The font is marked stale only on a real difference, and before the setters run, since
    // afterwards the old and new values could no longer be compared.
    if (imager.font_face() != face || imager.bold() != bold || imager.anti_alias() != anti_alias)
      imager.mark_font_stale();
    imager.set_font_face(face);
    imager.set_bold(bold);
    imager.set_anti_alias(anti_alias);
    imager.set_default_size(f);
    // The line length is counted in characters, one fewer than fit, to leave room for the
    // half-character offset set next. A width of 280 at size 28 gives 9 and starts at 14, 14; a
    // panel narrower than two characters still gets 1.
    std::string text = format_line_length_escape(std::max(width / f - 1, 1)).c_str();
    text += format_position_escape(f / 2, f / 2).view();
    text += builtin_text_table::instance().text(35).view();
    imager.draw_message_text(shared_string(text));
    preview->alpha_blit(imager.canvas(), {0, 0});
    return true;
  } catch (const std::exception&) {
    // A preview that cannot be made stays blank; the sheet goes on.
    return false;
  }
}

const std::uint32_t* settings_sheet::preview_pixels(int width, int height) {
  // The face and flags come from the controls in pages[1], so there is nothing to draw before run
  // has built the pages.
  if (!preview || pages.size() < 2) return nullptr;
  // A panel of another size (the window was resized) needs a new drawing too.
  if (!preview->has_pixels() || preview->width() != width || preview->height() != height) {
    painted_.clear();
    const sheet_page& page = pages[1];
    const sheet_control& face = *const_cast<sheet_page&>(page).find(2100);
    if (!draw_preview(width, height, shared_string(sheet_text_to_cp932(face.text)),
                      const_cast<sheet_page&>(page).find(2101)->checked,
                      const_cast<sheet_page&>(page).find(2102)->checked)) {
      return nullptr;
    }
    // Rows are copied one at a time so that painted_ holds exactly width pixels per row with no
    // gaps. The returned pointer is good until command, a redraw or the end of run clears this
    // vector.
    painted_.assign(static_cast<std::size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y)
      std::copy_n(preview->pixel_at(0, y), width, painted_.data() + std::size_t(y) * width);
  }
  return painted_.empty() ? nullptr : painted_.data();
}

void add_font_face_callback(std::vector<std::string>& list, const std::string& cp932_face) {
  // Only the first byte is tested: in CP932 the byte of "@" can also be the second half of a
  // two-byte character, but never its first.
  if (cp932_face.empty() || cp932_face[0] == '@') return;
  if (std::find(list.begin(), list.end(), cp932_face) != list.end()) return;
  list.push_back(cp932_face);
}

void apply_settings(const xml& document, settings_target& target) {
  // The old log mode and drive must be read before load_profile replaces them, and the drive is
  // copied into a string of its own so that it outlasts the change.
  std::int32_t old_log_mode = target.integer("log_mode");
  std::string old_drive(target.text("cd_drive").view());
  target.load_profile(document);
  target.set_image_count(target.integer("sys_image_buffer_count"));
  bool full = target.integer("full_screen") != 0;
  // Compared with the actual screen state, not the old profile, so a screen switched by other
  // means is also brought into line.
  if (full != target.is_full_screen()) {
    target.fullscreen(full);
    target.invalidate_screen();
  }
  std::int32_t log_mode = target.integer("log_mode");
  if (log_mode != old_log_mode) {
    // Mode 2 is the one with a log window; a change to any other value closes it.
    if (log_mode == 2) {
      target.create_log_window();
    } else {
      target.close_log_window();
    }
  }
  target.set_log_level(target.integer("log_level"));
  std::string drive(target.text("cd_drive").view());
  // The device is reopened only when its name changed, so accepting other settings does not
  // disturb it. The audio information follows, as it has to reach the newly opened device.
  if (drive != old_drive) {
    target.open_cd_device(drive);
    target.reapply_cd_audio_info();
  }
}

}  // namespace vespra
