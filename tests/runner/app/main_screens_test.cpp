/*
 * Checks what each system screen shows and where: item rectangles and colours, the screen's
 * descriptor and its text. All of these are worked out from ui_mode, the values in the system
 * object and the slot documents, so most tests set those fields directly and read the result
 * without a tick. The later tests follow the highlight and the load page's preview, where the
 * order of moves, clock steps and ticks matters, because a highlight is repainted at once while a
 * preview waits for the cursor to rest.
 */
#include "platform/text.h"
#include "runner/core/system.h"
#include "runner/core/value_texts.h"
#include "runner/core/xml.h"
#include "tests/runner/app/main_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vespra {
namespace {

// A plain list of numbers, so that a failed comparison prints all four sides.
std::vector<std::int32_t> sides(const rect& r) { return {r.x, r.y, r.width, r.height}; }

// Screen texts are held in code page 932; converted, they can be compared with the UTF-8 literals
// of this source.
std::string utf8(const shared_string& text) { return platform::cp932_to_utf8(text.view()); }

class main_screens_test : public main_test {
 protected:
  // A game waiting with nothing on screen; the screens read the defaults.
  void SetUp() override { start("wait(100000)\n"); }

  // Newest first, as the history keeps them.
  void set_history(const std::vector<std::string>& texts) {
    // The first text given becomes record 0, the newest, and an older history is replaced.
    m_.system->system_history.clear();
    for (const auto& t : texts) {
      m_.system->system_history.push_back({{ids::next_message_text, script_value::from_string(shared_string(t))}});
    }
  }

  // Fills slot i of the open page in memory, without a file on disk. The object owns the document,
  // so the reference holds until that slot is filled again.
  xml& put_slot(std::int32_t i, const std::string& screen, const std::string& message) {
    auto document = std::make_unique<xml>();
    document->kind = "snapshot";
    document->date = "2024-03-05";
    document->time = "07:08:09";
    document->values[shared_string("image_info0")] = script_value::from_string(shared_string(screen));
    document->values[shared_string("next_message_text")] = script_value::from_string(shared_string(message));
    m_.slot_documents[i] = std::move(document);
    // The local pointer is empty after the move, so the document is reached through its new owner.
    return *m_.slot_documents[i];
  }

  // Stores the value as it is, of any type and size, so the limits are met only when a screen
  // reads it.
  void set_global(value_id id, const script_value& v) { m_.system->global_system[id] = v; }
};

TEST_F(main_screens_test, items_sit_where_the_default_sizes_put_them) {
  system& s = *m_.system;
  put_selection_box(0, 10, 20, 110, 60, packed_colour(5, 6, 7));
  s.set_integer_value(ids::sel_count, 1);
  s.set_integer_value(ids::system_mode, mode_selection);
  s.set_integer_value(ids::sel_current, -9999);
  // The load page lets only filled slots be chosen; this one gives it an item with a rectangle.
  put_slot(4, "", "");
  // Twelve records seen from the second: every line and both arrows live.
  set_history({"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11"});
  m_.backlog_scroll = 1;

  const struct {
    const char* what;
    std::int32_t mode, item;
    // Positions follow from steps: menu entries are 30 apart (entry 7 is at 210 + 6 * 30 = 390),
    // slots 20 (slot 4 at 160 + 80 = 240), tabs 80 (tab 9 at 2 + 720 = 722), and back log lines
    // climb by 60 from 540. An item that cannot be chosen has an empty rectangle, though it may
    // still have its screen's colour.
    std::vector<std::int32_t> rect;
    packed_colour colour;
  } cases[] = {
      {"selection, none chosen yet: entry 0, dimmed", ui_game, -9999, {10, 20, 100, 40}, packed_colour(48, 48, 48)},
      {"selection entry 0", ui_game, 0, {10, 20, 100, 40}, packed_colour(5, 6, 7)},
      {"selection entry past the count's end", ui_game, 1, {0, 0, 0, 0}, {}},
      {"selection, another negative", ui_game, -1, {0, 0, 0, 0}, {}},
      {"menu: read skip, grey with nothing read", ui_menu, 0, {0, 0, 0, 0}, packed_colour(0, 32, 96)},
      {"menu: window hiding", ui_menu, 1, {200, 210, 400, 30}, packed_colour(0, 32, 96)},
      {"menu: quit", ui_menu, 7, {200, 390, 400, 30}, packed_colour(0, 32, 96)},
      {"menu: past the list", ui_menu, 8, {0, 0, 0, 0}, packed_colour(0, 32, 96)},
      {"menu: none", ui_menu, -1, {0, 0, 0, 0}, {}},
      {"save: empty slot 0 can be chosen", ui_save, 0, {10, 160, 280, 20}, packed_colour(64, 64, 64)},
      {"save: tab 0", ui_save, 10, {2, 80, 76, 30}, packed_colour(64, 64, 64)},
      {"save: tab 9", ui_save, 19, {722, 80, 76, 30}, packed_colour(64, 64, 64)},
      {"save: past the tabs", ui_save, 20, {0, 0, 0, 0}, packed_colour(64, 64, 64)},
      {"load: empty slot 0 cannot", ui_load, 0, {0, 0, 0, 0}, packed_colour(64, 64, 64)},
      {"load: filled slot 4", ui_load, 4, {10, 240, 280, 20}, packed_colour(64, 64, 64)},
      {"load: tab 0", ui_load, 10, {2, 80, 76, 30}, packed_colour(64, 64, 64)},
      {"back log: line 0 at the bottom", ui_backlog, 0, {20, 540, 760, 60}, packed_colour(96, 32, 0)},
      {"back log: line 9 at the top", ui_backlog, 9, {20, 0, 760, 60}, packed_colour(96, 32, 0)},
      {"back log: arrow down", ui_backlog, 10, {780, 580, 20, 20}, packed_colour(96, 32, 0)},
      {"back log: arrow up", ui_backlog, 11, {780, 0, 20, 20}, packed_colour(96, 32, 0)},
      {"back log: past the arrows", ui_backlog, 12, {0, 0, 0, 0}, packed_colour(96, 32, 0)},
      {"windows hidden: no items", ui_no_windows, 0, {0, 0, 0, 0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_.ui_mode = c.mode;
    EXPECT_EQ(sides(m_.item_rect(c.item)), c.rect);
    EXPECT_EQ(m_.item_colour(c.item), c.colour);
    // The hit test finds the item at its corners and nothing just outside.
    if (c.rect[2] > 0 && c.item >= 0) {
      EXPECT_EQ(m_.item_at(c.rect[0], c.rect[1]), c.item);
      EXPECT_EQ(m_.item_at(c.rect[0] + c.rect[2] - 1, c.rect[1] + c.rect[3] - 1), c.item);
      EXPECT_NE(m_.item_at(c.rect[0] + c.rect[2], c.rect[1]), c.item);
    }
  }
}

// A selection's count is held between 0 and 100, whatever a script or a loaded game says. The
// other screens have fixed counts, with disabled items included: 10 slots and 10 tabs, or 10 lines
// and 2 arrows.
TEST_F(main_screens_test, item_counts_and_enabled_items_by_mode) {
  system& s = *m_.system;
  s.set_integer_value(ids::system_mode, mode_selection);
  const struct {
    const char* what;
    std::int32_t mode, sel_count, count;
  } counts[] = {{"selection", ui_game, 3, 3},
                {"a loaded selection count stops at 100", ui_game, 2000000000, 100},
                {"negative selection count", ui_game, -5, 0},
                {"menu", ui_menu, 0, 8},
                {"save", ui_save, 0, 20},
                {"load", ui_load, 0, 20},
                {"windows hidden", ui_no_windows, 0, 0},
                {"back log", ui_backlog, 0, 12}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.what);
    s.set_integer_value(ids::sel_count, c.sel_count);
    m_.ui_mode = c.mode;
    EXPECT_EQ(m_.item_count(), c.count);
  }

  const struct {
    const char* what;
    std::size_t records;
    std::int32_t scroll;
    std::vector<bool> enabled;  // lines 0, 9, arrow down, arrow up
  } backlogs[] = {{"empty", 0, 0, {false, false, false, false}},
                  {"ten records: both arrows grey", 10, 0, {true, true, false, false}},
                  {"eleven", 11, 0, {true, true, false, true}},
                  {"twenty-five at scroll 10", 25, 10, {true, true, true, true}},
                  {"twenty-five at scroll 16", 25, 16, {true, false, true, false}},
                  {"scroll at the int limit", 25, 2147483647, {false, false, true, false}}};
  m_.ui_mode = ui_backlog;
  for (const auto& b : backlogs) {
    SCOPED_TRACE(b.what);
    set_history(std::vector<std::string>(b.records, "x"));
    // The last row puts the scroll at the largest integer, where adding a line number must not
    // wrap round to a record that exists.
    m_.backlog_scroll = b.scroll;
    EXPECT_EQ((std::vector<bool>{m_.item_enabled(0), m_.item_enabled(9), m_.item_enabled(10), m_.item_enabled(11)}),
              b.enabled);
  }
}

TEST_F(main_screens_test, backgrounds_of_the_menu_and_the_save_and_load_frames) {
  m_.system->set_text_value(ids::image_info, "c(RGB(1,2,3))");
  m_.ui_mode = ui_menu;
  EXPECT_EQ(m_.screen_descriptor().str(), "d(128,0,0,800,600,RGB(0,0,0),c(RGB(1,2,3)))");

  m_.ui_mode = ui_save;
  const std::string save = m_.screen_descriptor().str();
  // A search from the end that may only match at 0 is a test for how the text begins.
  EXPECT_EQ(save.rfind("r(380,160,400,300,", 0), 0u) << save;
  // Nothing is previewed, so the preview's inner picture is empty.
  EXPECT_EQ(save.substr(save.size() - 2), ",)");
  EXPECT_NE(save.find("i(0,110,800,1,RGB(128,128,128),i(0,0,800,110,RGB(96,32,32),c(RGB(128,64,64))))"),
            std::string::npos);
  // Page 0's tab reaches over the grey line; the others stay above it.
  EXPECT_NE(save.find("i(2,80,76,31,RGB(128,64,64),"), std::string::npos);
  EXPECT_NE(save.find("i(82,80,76,30,RGB(112,80,80),"), std::string::npos);
  // The frame of the tab is one pixel larger on each side than its 76 by 30, and the narrow strip
  // checked next stands at its right edge, 2 + 76 = 78.
  EXPECT_NE(save.find("i(1,79,78,32,RGB(128,128,128),"), std::string::npos);
  EXPECT_NE(save.find("i(78,80,1,31,RGB(32,32,32),"), std::string::npos);

  // The load page's preview is the saved screen without its message windows.
  m_.ui_mode = ui_load;
  // Page 3 has its tab at 2 + 3 * 80 = 242, so that one is now the taller and tab 0 is an ordinary
  // one.
  m_.save_page = 3;
  put_slot(2, "c(RGB(9,9,9))", "hello");
  // Set by hand, in place of a cursor that rests on the slot.
  m_.preview_slot = 2;
  const std::string load = m_.screen_descriptor().str();
  EXPECT_EQ(load.rfind("r(380,160,400,300,", 0), 0u) << load;
  // The tail is the saved picture and the bracket that closes the preview around it.
  EXPECT_EQ(load.substr(load.size() - 15), ",c(RGB(9,9,9)))");
  EXPECT_NE(load.find("i(242,80,76,31,RGB(64,64,128),"), std::string::npos);
  EXPECT_NE(load.find("i(2,80,76,30,RGB(80,80,112),"), std::string::npos);
}

TEST_F(main_screens_test, texts_of_the_menu_the_slot_pages_and_the_back_log) {
  // Saving is allowed and loading is not, so the two entries show the live and the grey colour
  // side by side.
  m_.system->set_integer_value(ids::enable_save, 1);
  m_.system->set_integer_value(ids::enable_load, 0);
  m_.ui_mode = ui_menu;
  // Entries are centred on a width of 800 at size 30, where a half-width character takes 15: the
  // four of the save entry are 60 wide and start at (800 - 60) / 2 = 370.
  EXPECT_EQ(utf8(m_.screen_text()),
            R"(\f(30)\p(310,180)\c(192,192,192)既読スキップ\p(295,210)\c(238,250,255)ウィンドウ消去)"
            R"(\p(370,240)\c(238,250,255)ｾｰﾌﾞ\p(370,270)\c(192,192,192)ﾛｰﾄﾞ\p(310,300)\c(192,192,192)Recollection)"
            R"(\p(257,330)\c(238,250,255)Environmental setup\p(325,360)\c(238,250,255)タイトルへ)"
            R"(\p(370,390)\c(238,250,255)終了\f(20)\p(590,570)\c(128,192,255)ヴェスプラ Ver. 0.00)");

  // Page 0 opens first; an empty slot is grey only where it cannot be chosen.
  const struct {
    std::int32_t mode;
    std::string start;
  } pages[] = {{ui_load, R"(\h(0)\f(40)\p(20,20)\c(192,192,256)ﾛｰﾄﾞ\h(3)\f(20)\c(255,255,255)\p(20,160)  1: )"
                         R"(\c(128,128,128)------- none ------\c(255,255,255)\p(20,180)  2: )"},
               {ui_save, R"(\h(0)\f(40)\p(20,20)\c(256,192,192)ｾｰﾌﾞ\h(3)\f(20)\c(255,255,255)\p(20,160)  1: )"
                         R"(------- none ------\p(20,180)  2: )"}};
  for (const auto& p : pages) {
    m_.ui_mode = p.mode;
    const std::string text = utf8(m_.screen_text());
    // Only the start is compared; it covers the title and the first slot, where the two pages
    // differ.
    EXPECT_EQ(text.substr(0, p.start.size()), p.start) << p.mode;
  }

  m_.ui_mode = ui_load;
  // Slots are numbered through all pages, so page 3 begins at 3 * 10 + 1 = 31 and its slot 2 is
  // number 33.
  m_.save_page = 3;
  put_slot(2, "c(RGB(9,9,9))", "hello");
  m_.preview_slot = 2;
  const std::string none = R"(\c(128,128,128)------- none ------\c(255,255,255))";
  // The filled slot shows its date and time, and the previewed message comes last. Tab labels are
  // 80 apart, except that the two-digit 10 starts 5 further left to stay centred.
  EXPECT_EQ(utf8(m_.screen_text()),
            R"(\h(0)\f(40)\p(20,20)\c(192,192,256)ﾛｰﾄﾞ\h(3)\f(20)\c(255,255,255))"
            R"(\p(20,160) 31: )" +
                none + R"(\p(20,180) 32: )" + none + R"(\p(20,200) 33: 2024-03-05 07:08:09\p(20,220) 34: )" + none +
                R"(\p(20,240) 35: )" + none + R"(\p(20,260) 36: )" + none + R"(\p(20,280) 37: )" + none +
                R"(\p(20,300) 38: )" + none + R"(\p(20,320) 39: )" + none + R"(\p(20,340) 40: )" + none +
                R"(\p(35,85)1\p(115,85)2\p(195,85)3\p(275,85)4\p(355,85)5\p(435,85)6\p(515,85)7\p(595,85)8)"
                R"(\p(675,85)9\p(750,85)10\l(36)\p(20,500)hello)");

  m_.ui_mode = ui_backlog;
  std::vector<std::string> records;
  for (int i = 0; i < 25; ++i) records.push_back("r" + std::to_string(i));
  set_history(records);
  m_.backlog_scroll = 10;
  EXPECT_EQ(utf8(m_.screen_text()),
            R"(\f(20)\l(36)\p(40,540)r10\p(40,480)r11\p(40,420)r12\p(40,360)r13\p(40,300)r14\p(40,240)r15)"
            R"(\p(40,180)r16\p(40,120)r17\p(40,60)r18\p(40,0)r19\c(255,255,128)\p(780,580)▽\c(255,255,128)\p(780,0)△)");
  set_history({"a", "b"});
  m_.backlog_scroll = 0;
  // Lines without a record keep their position command with no text after it, and both arrows are
  // grey.
  EXPECT_EQ(utf8(m_.screen_text()),
            R"(\f(20)\l(36)\p(40,540)a\p(40,480)b\p(40,420)\p(40,360)\p(40,300)\p(40,240)\p(40,180)\p(40,120))"
            R"(\p(40,60)\p(40,0)\c(128,128,128)\p(780,580)▽\c(128,128,128)\p(780,0)△)");
  m_.ui_mode = ui_no_windows;
  EXPECT_EQ(m_.screen_text().str(), "");
}

// A move of the highlight asks for the old and the new item's area at once, and composes them
// without waiting for a tick, unless a full redraw is already due.
TEST_F(main_screens_test, moving_the_highlight_repaints_the_two_items_at_once) {
  m_.set_ui_mode(ui_menu);
  host_.clock.advance(1);
  // Opening the menu leaves a redraw due. It has to be done first, or the moves below would leave
  // their work to it.
  m_.tick();
  ASSERT_FALSE(m_.system->screen_dirty);
  const auto pixel = [this](std::int32_t x, std::int32_t y) {
    const platform::pixel_view v = m_.back_buffer();
    // Rows are pitch pixels apart, which need not be the width of the picture.
    return v.pixels[static_cast<std::size_t>(y) * v.pitch + x];
  };
  // This point lies outside every entry, so it gives the menu's background without a highlight.
  const std::uint32_t plain = pixel(5, 5);
  host_.painted.clear();

  m_.set_current_item(7);
  m_.set_current_item(5);
  // The first move has no old item and asks for one area; the second asks for two, entry 7 to be
  // cleared and entry 5 to be lit.
  ASSERT_EQ(host_.painted.size(), 3u);
  const std::vector<std::vector<std::int32_t>> expected = {
      {200, 390, 400, 30}, {200, 390, 400, 30}, {200, 330, 400, 30}};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& [area, now] = host_.painted[i];
    EXPECT_EQ((std::vector<std::int32_t>{area.x, area.y, area.width, area.height}), expected[i]);
    EXPECT_TRUE(now);
  }
  // Composed before any tick: the old item is plain again, the new one lit.
  EXPECT_EQ(pixel(210, 395), plain);
  EXPECT_NE(pixel(210, 335), plain);
  // The two areas were enough, so no redraw of the whole screen was asked for.
  EXPECT_FALSE(m_.system->screen_dirty);

  // With a redraw already due, the next tick does the work.
  m_.system->text_dirty = true;
  m_.set_current_item(6);
  EXPECT_EQ(m_.current_item(), 6);
  // No new area was asked for; the move only marks the screen for the coming tick.
  EXPECT_EQ(host_.painted.size(), 3u);
  EXPECT_TRUE(m_.system->screen_dirty);
}

// The rows are one path: each move starts from the item where the row before left the cursor.
TEST_F(main_screens_test, the_preview_follows_a_resting_cursor_over_filled_slots) {
  m_.ui_mode = ui_load;
  put_slot(1, "c(RGB(9,9,9))", "hello");
  m_.system->screen_dirty = true;  // no repaint work here
  const struct {
    const char* what;
    std::int32_t to;
    std::int32_t countdown;  // after the move
    std::int32_t preview;    // after update_preview
    bool redraw;
  } moves[] = {{"onto a filled slot", 1, 100, 1, true},
               {"to a tab: the preview leaves", 12, 100, -1, true},
               {"a tab to a tab: nothing to show", 13, 0, -1, false}};
  for (const auto& mv : moves) {
    SCOPED_TRACE(mv.what);
    // Set to 0 so that the last row shows a move that starts no countdown, and not the rest of an
    // earlier one.
    m_.hover_countdown = 0;
    m_.set_current_item(mv.to);
    EXPECT_EQ(m_.hover_countdown, mv.countdown);
    // Cleared so that it tells whether update_preview itself asks for a redraw, which it does only
    // when the preview changes.
    m_.system->text_dirty = false;
    // Called directly, so the countdown does not have to run out.
    m_.update_preview();
    EXPECT_EQ(m_.preview_slot, mv.preview);
    EXPECT_EQ(m_.system->text_dirty, mv.redraw);
  }
}

// Every move onto a filled slot starts the 100 ms again. With 20 ms between moves it never runs
// out, so the nine slots passed on the way are not previewed.
TEST_F(main_screens_test, a_cursor_running_down_filled_slots_realizes_no_preview_until_it_rests) {
  m_.set_ui_mode(ui_load);
  for (std::int32_t i = 0; i < 10; ++i) put_slot(i, "c(RGB(9,9,9))", "m" + std::to_string(i));
  host_.clock.advance(1);
  m_.tick();
  for (std::int32_t i = 0; i < 10; ++i) {
    host_.clock.advance(20);
    // The tick runs before the move, so the countdown of the last slot is still whole when the
    // loop ends.
    m_.tick();
    m_.set_current_item(i);
    EXPECT_EQ(m_.preview_slot, -1) << i;
  }
  // One millisecond short of the 100, to show that the preview is not early.
  host_.clock.advance(99);
  m_.tick();
  EXPECT_EQ(m_.preview_slot, -1);
  host_.painted.clear();
  host_.clock.advance(1);
  EXPECT_TRUE(m_.tick());
  EXPECT_EQ(m_.preview_slot, 9);
  // The preview comes with one repaint, though ten slots were touched.
  EXPECT_EQ(host_.painted.size(), 1u);
  EXPECT_NE(m_.screen_text().str().find("\\p(20,500)m9"), std::string::npos);
}

TEST_F(main_screens_test, hostile_font_sizes_are_read_within_bounds_on_every_screen) {
  const struct {
    const char* what;
    script_value value;
    // A font size is read as at least 1 and at most 512; a value that is no number counts as 1.
    std::int32_t size;  // as read
  } values[] = {{"zero", script_value::from_integer(0), 1},
                {"text", script_value::from_string(shared_string("abc")), 1},
                {"largest integer", script_value::from_integer(2147483647), 512},
                {"negative", script_value::from_integer(-2147483647 - 1), 1}};
  const std::int32_t modes[] = {ui_game, ui_menu, ui_save, ui_load, ui_no_windows, ui_backlog};
  set_history(std::vector<std::string>(30, "x"));
  put_slot(0, "c(RGB(9,9,9))", "hello");
  for (const auto& v : values) {
    SCOPED_TRACE(v.what);
    // All three sizes get the same value, so every screen has to work with it wherever it reads
    // one.
    for (value_id id : {ids::sys_small_font_size, ids::sys_medium_font_size, ids::sys_large_font_size}) {
      set_global(id, v.value);
    }
    EXPECT_EQ(m_.system_font_size(ids::sys_medium_font_size), v.size);
    for (std::int32_t mode : modes) {
      m_.ui_mode = mode;
      m_.preview_slot = 0;
      // Runs from one before the first item to one past the last, so numbers outside the list are
      // tried too.
      for (std::int32_t i = -1; i <= m_.item_count(); ++i) {
        const rect r = m_.item_rect(i);
        if (!r.empty()) {
          // Each item must be found at its own top left corner, which also shows that no earlier
          // item covers it there.
          EXPECT_EQ(m_.item_at(r.x, r.y), i);
        }
      }
      // The picture and the descriptor are not compared; for these sizes it is enough that both
      // calls return.
      m_.compose_frame(nullptr, nullptr);
      m_.screen_descriptor();
      EXPECT_EQ(m_.screen_text().empty(), mode == ui_no_windows);
    }
    m_.ui_mode = ui_save;
    const std::int32_t s = v.size;
    // The slot's place grows with the size: at 1 it is 0, 8, 14, 1, and at 512 it is 256, 4096,
    // 7168, 512.
    EXPECT_EQ(sides(m_.item_rect(0)), (std::vector<std::int32_t>{s / 2, 8 * s, 14 * s, s}));
    m_.ui_mode = ui_menu;
    EXPECT_EQ(utf8(m_.screen_text()).rfind("\\f(" + std::to_string(s) + ")", 0), 0u);
  }
  // A selection box across the whole integer range.
  put_selection_box(0, -2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647, packed_colour(1, 1, 1));
  m_.system->set_integer_value(ids::sel_count, 1);
  m_.system->set_integer_value(ids::system_mode, mode_selection);
  m_.ui_mode = ui_game;
  // The true width would be 4294967295, more than a 32-bit integer holds, so width and height stop
  // at 2147483647.
  EXPECT_EQ(sides(m_.item_rect(0)),
            (std::vector<std::int32_t>{-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647}));
  // From -2147483648 that width ends at -1, so -5 is still inside the box.
  EXPECT_EQ(m_.item_at(-5, -5), 0);
  // A pen position past the integer range stops at its end.
  set_global(ids::font_size, script_value::from_integer(2147483647));
  m_.system->set_integer_value(ids::message_frame_count, 1);
  m_.system->set_text_value(ids::message_text, "a");
  m_.system->set_text_value(ids::message_info, "100,0,10,RGB(0,0,0)");
  // The frame's x of 100 plus the font size would pass the largest integer, and the sum is held
  // there instead of turning negative.
  EXPECT_NE(m_.screen_text().str().find("\\p(2147483647,0)"), std::string::npos);
  // A loaded window count of 2·10^9 walks only the patterns that can exist.
  set_global(ids::meswin_info_count, script_value::from_integer(2000000000));
  // No message window lies over this picture, so it comes back unchanged.
  EXPECT_EQ(m_.strip_message_windows(shared_string("c(RGB(1,2,3))")).str(), "c(RGB(1,2,3))");
}

}  // namespace
}  // namespace vespra
