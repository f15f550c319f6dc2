// Save slots edited by hand or damaged on disk: the load page, its preview,
// the load and the game after it must stay prompt and in bounds.
#include "runner/app/main_program.h"
#include "runner/core/system.h"
#include "runner/core/value_texts.h"
#include "runner/core/xml.h"
#include "runner/graphics/image_descriptor.h"
#include "tests/runner/app/main_fixture.h"
#include "tests/support/runner/log_capture.h"
#include "tests/support/runner/xml_builder.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vespra {
namespace {

constexpr std::int32_t huge = 2000000000;

// A snapshot taken while a selection of two entries waited, one message on screen.
xml waiting_selection() {
  xml document;
  document.kind = snapshot_kind;
  document.date = "2024-03-05";
  document.time = "07:08:09";
  const auto put = [&](const char* name, const script_value& v) { document.values[shared_string(name)] = v; };
  const auto text = [](const std::string& t) { return script_value::from_string(shared_string(t)); };
  put("system_mode", script_value::from_integer(mode_selection));
  put("sel_count", script_value::from_integer(2));
  put("sel_current", script_value::from_integer(-9999));
  put("sel_info0", script_value::from_string(selection_box_text(10, 20, 110, 60, packed_colour(5, 6, 7))));
  put("sel_info1", script_value::from_string(selection_box_text(10, 100, 110, 140, packed_colour(5, 6, 7))));
  put("message_frame_count", script_value::from_integer(1));
  put("message_text0", text("a"));
  put("message_info0", text("100,0,10,RGB(0,0,0)"));
  put("image_info0", text("c(RGB(9,9,9))"));
  put("next_message_text", text("hello"));
  return document;
}

class main_hostile_test : public main_test {
 protected:
  void SetUp() override { start("wait(100000)\n"); }

  void write_slot(const xml& document) {
    test_support::write_text(files_.save_dir / "savedata001.vxr", test_support::written(document));
  }
  std::uint32_t pixel(std::int32_t x, std::int32_t y) {
    const platform::pixel_view v = m_.back_buffer();
    return v.pixels[static_cast<std::size_t>(y) * v.pitch + x] & 0xFFFFFF;
  }
  // The cursor rests on slot 1 of the load page until its preview follows.
  void rest_on_first_slot() {
    m_.set_ui_mode(ui_load);
    ASSERT_TRUE(m_.slot_exists(0));
    m_.on_mouse_move(20, 165);
    ASSERT_EQ(m_.current_item(), 0);
    host_.clock.advance(100);
    m_.tick();
    ASSERT_EQ(m_.preview_slot, 0);
  }
};

TEST_F(main_hostile_test, a_slot_with_huge_counts_answers_moves_and_tab_at_once) {
  const char* const counts[] = {"message_frame_count", "sel_count", "sel_frame_count", "stack_count",
                                "meswin_info_count"};
  for (const char* count : counts) {
    SCOPED_TRACE(count);
    xml document = waiting_selection();
    document.values[shared_string(count)] = script_value::from_integer(huge);
    write_slot(document);

    rest_on_first_slot();
    EXPECT_NE(m_.screen_text().str().find("\\p(20,500)hello"), std::string::npos);
    // The other slots are empty: Tab goes on to the page's tab.
    m_.cycle_item(false);
    EXPECT_EQ(m_.current_item(), 10);
    m_.compose_frame(nullptr, nullptr);
    EXPECT_EQ(pixel(600, 300), 0x090909u) << "the preview is drawn";

    m_.on_mouse_move(20, 165);
    m_.confirm();
    ASSERT_EQ(m_.ui_mode, ui_game);
    ASSERT_EQ(m_.system->mode(), mode_selection);
    EXPECT_EQ(m_.item_count(), std::string(count) == "sel_count" ? 100 : 2);
    // Tab during a selection chooses the first entry; the mouse the second.
    m_.cycle_item(false);
    EXPECT_EQ(m_.current_item(), 0);
    m_.on_mouse_move(50, 120);
    EXPECT_EQ(m_.current_item(), 1);
    host_.clock.advance(1);
    EXPECT_TRUE(m_.tick());
    EXPECT_EQ(m_.screen_text().str(), "\\h(0)\\p(128,0)\\l(10)\\d(0,0,0)a");
    // The saved screen, with the second entry's box lit by its colour.
    EXPECT_EQ(pixel(15, 30), 0x090909u);
    EXPECT_EQ(pixel(15, 110), 0x0E0F10u);
    m_.system->restart();
  }
}

// Deeper than the descriptor walker goes.
std::string nested_fills(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "i(0,0,1,1,RGB(1,1,1),";
  text += "c(RGB(9,9,9))";
  text.append(static_cast<std::size_t>(depth), ')');
  return text;
}

TEST_F(main_hostile_test, escapes_and_screens_past_the_caps_stay_in_bounds) {
  const struct {
    const char* what;
    std::string date, message, screen;
    const char* row;      // slot 1's row on the page
    const char* refusal;  // logged when the cap is met
  } rows[] = {
      {"a preview nested past the cap", "2024-03-05", "hello", nested_fills(max_descriptor_nesting + 500),
       "  1: 2024-03-05 07:08:09", "descriptor nested too deep"},
      {"a date with a font past the cap", "\\f(2147483647)\\p(-2147483648,2147483647)", "hello", "c(RGB(9,9,9))",
       "  1: \\f(2147483647)\\p(-2147483648,2147483647) 07:08:09", "cannot create bitmap"},
      {"a message with every escape out of range", "2024-03-05",
       "\\f(100000)x\\l(-2147483648)\\c(999,-1,256)\\h(2147483647)\\p(2147483647,-5)y\\f(0)z", "c(RGB(9,9,9))",
       "  1: 2024-03-05 07:08:09", "cannot create bitmap"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    xml document = waiting_selection();
    document.date = row.date;
    document.values[shared_string("next_message_text")] = script_value::from_string(shared_string(row.message));
    document.values[shared_string("image_info0")] = script_value::from_string(shared_string(row.screen));
    write_slot(document);
    {
      test_support::log_capture log(1);
      rest_on_first_slot();
      EXPECT_NE(m_.screen_text().str().find(row.row), std::string::npos) << m_.screen_text().str();
      m_.compose_frame(nullptr, nullptr);
      EXPECT_NE(log.text().find(row.refusal), std::string::npos) << log.text();
    }
    // The page around the preview is drawn whatever the slot holds.
    EXPECT_EQ(pixel(5, 300), 0x404080u);
    m_.confirm();
    EXPECT_EQ(m_.ui_mode, ui_game);
    EXPECT_EQ(m_.system->local_text(ids::next_message_text).str(), row.message);
    m_.system->restart();
  }
}

}  // namespace
}  // namespace vespra
