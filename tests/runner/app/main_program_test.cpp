// The runner's application object (class main): its tick, full screen, the
// fatal path and the texts and descriptors of its screens.
#include "runner/core/file_serializer.h"
#include "runner/core/players.h"
#include "runner/core/recording_audio_backend.h"
#include "runner/core/system.h"
#include "runner/core/value_texts.h"
#include "tests/runner/app/main_fixture.h"
#include "tests/support/runner/fake_glyph_source.h"
#include "tests/support/runner/log_capture.h"
#include "tests/support/runner/mkpack.h"
#include "tests/support/shared/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace vespra {
namespace {

namespace fs = std::filesystem;

// The elapsed time is an unsigned 32-bit difference, so it stays right when the millisecond
// counter wraps: 0 - 0xFFFFFFFF is 1.
TEST_F(main_test, a_tick_spends_the_time_since_the_last_one_across_the_timer_wrap) {
  start("@1 = 7\nstartload()\nwait(1000)\n");
  EXPECT_TRUE(m_.main_window_open());
  EXPECT_EQ(m_.last_tick_time, 0u);
  // The same millisecond: no step.
  m_.tick();
  // A variable that was never set reads as empty text, so the script's first line has not run yet.
  EXPECT_EQ(m_.system->get_variable(1).to_string().str(), "");
  EXPECT_EQ(m_.ui_mode, ui_game);
  // From the timer's last millisecond to 0 is one.
  m_.last_tick_time = 0xFFFFFFFFu;
  EXPECT_TRUE(m_.tick());
  EXPECT_EQ(m_.last_tick_time, 0u);
  EXPECT_EQ(m_.system->get_variable(1).to_string().str(), "7");
  // startload opened the load screen at the end of that tick.
  EXPECT_EQ(m_.system->mode(), mode_run);
  // The script only asks for the load screen; the tick opens it after the script's step, which is
  // why the mode above is still mode_run.
  EXPECT_EQ(m_.ui_mode, ui_load);
  // While a system screen is open the game stands still.
  host_.clock.advance(5000);
  m_.tick();
  // The wait(1000) after startload has not begun, though far more time than it needs has passed.
  EXPECT_EQ(m_.system->mode(), mode_run);
}

TEST_F(main_test, a_tick_redraws_only_when_the_game_state_asks) {
  start("wait(1000)\n");
  // A tick in the same millisecond takes no step, so the clock has to move first.
  host_.clock.advance(1);
  m_.tick();
  // The count so far is kept and compared, because start-up and the first tick may ask for more
  // than one repaint.
  const std::int64_t drawn = host_.invalidations();
  EXPECT_GT(drawn, 0);
  host_.clock.advance(1);
  m_.tick();
  EXPECT_EQ(host_.invalidations(), drawn);
  m_.system->text_dirty = true;
  // The clock stands still here, so the redraw comes from the flag and not from a step of the
  // game. Drawing clears the flag.
  EXPECT_TRUE(m_.tick());
  EXPECT_FALSE(m_.system->text_dirty);
}

TEST_F(main_test, a_stopped_object_does_not_tick) {
  start("@1 = 1\n");
  m_.stopped = true;
  // Time is due, so nothing but the stopped flag can hold the script back.
  host_.clock.advance(10);
  EXPECT_FALSE(m_.tick());
  EXPECT_EQ(m_.system->get_variable(1).to_string().str(), "");
}

TEST_F(main_test, a_refused_full_screen_is_logged_and_the_choice_kept) {
  start("wait(1000)\n");
  test_support::log_capture log;
  host_.full_screen_refusal = "no display mode";
  // Cleared first, so the check below shows that a refused switch does not mark the profile as
  // changed.
  m_.system->profile_dirty = false;
  EXPECT_FALSE(m_.fullscreen(true, true));
  EXPECT_FALSE(m_.is_full_screen());
  EXPECT_FALSE(m_.system->profile_dirty);
  EXPECT_FALSE(host_.full_screen());
  ASSERT_EQ(log.lines.size(), 1u);
  // The line is made of the common prefix, the name of the failing method, a dash, the host's
  // reason and a line end.
  EXPECT_EQ(log.lines[0], std::string(exception_prefix_ja) + "main::fullscreen-no display mode\r\n");
  // The same state again changes nothing and succeeds.
  EXPECT_TRUE(m_.fullscreen(false, true));
}

// start() is not called here: win_main runs start-up itself, and its failure is what is tested.
TEST_F(main_test, the_fatal_path_shows_the_exception_and_skips_shutdown) {
  // A file with this content is no readable archive, so start-up throws.
  scratch_.write("Lump.cpn", "broken");
  // The serializer is one shared instance, so what it holds from before is dropped ahead of the
  // new folder.
  files_.clear();
  m_.set_runner_folder(scratch_.path().string() + "/");
  EXPECT_EQ(win_main(m_, {"vespra"}), 1);
  EXPECT_TRUE(m_.stopped);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].caption, "vespra");
  EXPECT_EQ(boxes_.boxes[0].text, "例外発生:generic error");
  // The absent system file is the sign that the normal shutdown did not run after the failure.
  EXPECT_FALSE(fs::exists(scratch_.path() / "vespra.vxr"));
}

}  // namespace
}  // namespace vespra

namespace vespra {
namespace {

// Each frame's x is moved right by the font size, 28 here: 10 becomes 38 and -28 becomes 0, while
// y stays as it is. Shape 3 and an unset sub colour add nothing to the text; other values come
// first, as \h and \s.
TEST_F(main_test, the_game_screen_text_places_each_frame_behind_the_font_size) {
  start("wait(1000)\n");
  struct frame {
    std::string text;
    std::string info;  // message_info: x, y, length, colour
  };
  const struct {
    const char* what;
    std::int32_t shape;
    packed_colour sub;
    std::vector<frame> frames;
    std::string expected;
  } cases[] = {
      {"one frame", 3, {}, {{"abc", "10,20,30,RGB(1,2,3)"}}, "\\p(38,20)\\l(30)\\d(1,2,3)abc"},
      {"shape and sub colour first; empty frames left out",
       1,
       packed_colour(9, 8, 7),
       {{"a", "0,0,10,RGB(255,255,255)"}, {"", "5,5,5,RGB(0,0,0)"}, {"b", "-28,7,2,RGB(0,0,1)"}},
       "\\h(1)\\s(9,8,7)\\p(28,0)\\l(10)\\d(255,255,255)a\\p(0,7)\\l(2)\\d(0,0,1)b"},
      {"no frames", 3, {}, {}, ""},
      {"shape 0", 0, {}, {}, "\\h(0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    system& s = *m_.system;
    s.set_integer_value(ids::message_shape, c.shape);
    s.set_message_subcolor(c.sub);
    // Frames past this count are not read, so texts left by a longer row before do no harm.
    s.set_integer_value(ids::message_frame_count, static_cast<std::int32_t>(c.frames.size()));
    for (std::size_t n = 0; n < c.frames.size(); ++n) {
      // Frame n's text and info sit at the same offset n from their two base ids.
      s.set_text_value(ids::message_text + static_cast<value_id>(n), c.frames[n].text);
      s.set_text_value(ids::message_info + static_cast<value_id>(n), c.frames[n].info);
    }
    EXPECT_EQ(m_.screen_text().str(), c.expected);
  }
  // The last row left shape 0, which the game screen writes as \h(0); with the windows hidden even
  // that is gone.
  m_.ui_mode = ui_no_windows;
  EXPECT_EQ(m_.screen_text().str(), "");
}

TEST_F(main_test, the_screen_descriptor_by_mode) {
  start("wait(1000)\n");
  const std::string game = "c(RGB(1,2,3))";
  // The outer f(...) is a message window laid over the game's picture. The game screen keeps it,
  // hiding the windows peels it off, and the menu and back log peel it off and put their own
  // d(...) layer over the bare picture.
  m_.system->set_text_value(ids::image_info, "f(39,387,211,40,RGB(-48,-48,-48)," + game + ")");
  const struct {
    std::int32_t mode;
    std::string expected;
  } cases[] = {
      {ui_game, "f(39,387,211,40,RGB(-48,-48,-48)," + game + ")"},
      {ui_no_windows, game},
      {ui_menu, "d(128,0,0,800,600,RGB(0,0,0)," + game + ")"},
      {ui_backlog, "d(128,0,0,800,600,RGB(0,0,0)," + game + ")"},
  };
  for (const auto& c : cases) {
    // The field is set directly, so only the mode differs between rows and no screen is opened or
    // closed.
    m_.ui_mode = c.mode;
    EXPECT_EQ(m_.screen_descriptor().str(), c.expected) << c.mode;
  }
}

// The entries count as items only while the game waits in mode_selection; in mode_run the same
// boxes give no item, no rectangle and no current one.
TEST_F(main_test, a_waiting_selection_highlights_its_entries) {
  start("wait(1000)\n");
  system& s = *m_.system;
  put_selection_box(0, 10, 20, 110, 60, packed_colour(5, 6, 7));
  put_selection_box(1, 10, 60, 110, 100, packed_colour(5, 6, 7));
  s.set_integer_value(ids::sel_count, 2);
  // -9999 means that no entry has been chosen yet, which is not the same as -1, no item.
  s.set_integer_value(ids::sel_current, -9999);

  s.set_integer_value(ids::system_mode, mode_run);
  EXPECT_EQ(m_.item_count(), 0);
  EXPECT_EQ(m_.current_item(), -1);
  EXPECT_TRUE(m_.item_rect(0).empty());

  s.set_integer_value(ids::system_mode, mode_selection);
  EXPECT_EQ(m_.item_count(), 2);
  EXPECT_EQ(m_.current_item(), -9999);
  // With nothing chosen, entry 0 stands in: its edges 10, 20, 110, 60 become a width of 100 and a
  // height of 40, and it gets a colour of its own in place of the entry's.
  const rect first = m_.item_rect(-9999);
  EXPECT_EQ((std::vector<std::int32_t>{first.x, first.y, first.width, first.height}),
            (std::vector<std::int32_t>{10, 20, 100, 40}));
  EXPECT_EQ(m_.item_colour(-9999), packed_colour(48, 48, 48));
  EXPECT_EQ(m_.item_colour(1), packed_colour(5, 6, 7));
  EXPECT_TRUE(m_.item_rect(-1).empty());
  const struct {
    std::int32_t x, y, item;
  } hits[] = {{10, 20, 0}, {109, 59, 0}, {110, 59, -1}, {50, 60, 1}, {50, 100, -1}, {9, 30, -1}};
  // Left and top edges belong to a box, right and bottom do not: x 109 hits and 110 misses, and y
  // 60, shared by both boxes, belongs to entry 1.
  for (const auto& h : hits) EXPECT_EQ(m_.item_at(h.x, h.y), h.item) << h.x << "," << h.y;
  m_.set_current_item(1);
  // The highlight is not held apart from the game: choosing an item writes the script's own
  // sel_current.
  EXPECT_EQ(s.local_integer(ids::sel_current), 1);
}

}  // namespace
}  // namespace vespra
