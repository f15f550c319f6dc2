/*
 * Runs the application object on a headless host and checks its tick, its full-screen switch and
 * its fatal exit. The fixture writes a game folder with one script, starts the object on it and
 * shuts it down afterwards. A tick spends the milliseconds since the previous one, so a tick that
 * is meant to run script needs time to have passed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless_runner_host.h"
#include "platform/headless_ui.h"
#include "runner/app/main.h"
#include "runner/core/file_serializer.h"
#include "runner/core/players.h"
#include "runner/core/recording_audio_backend.h"
#include "runner/core/system.h"
#include "tests/support/fake_glyph_source.h"
#include "tests/support/log_capture.h"
#include "tests/support/mkpack.h"
#include "tests/support/scratch_folder.h"

namespace vespra {
namespace {

namespace fs = std::filesystem;

// The application object on the headless host, started on a game of one script.
class main_test : public ::testing::Test {
 protected:
  void start(const std::string& script) {
    test_support::write_unpack_folder(scratch_.path(), {{"script.txt", script}});
    // The serializer is one instance shared by the tests in the process, so what an earlier test
    // left is cleared here and again in TearDown.
    files_.clear();
    m_.set_runner_folder(scratch_.path().string() + "/");
    m_.set_command_line({"vespra"});
    ASSERT_TRUE(m_.start_up());
  }
  void TearDown() override {
    m_.shut_down();
    files_.clear();
  }

  // Declaration order matters: boxes_ points to out_, host_ uses both, and m_ is built last from
  // host_, audio_ and files_, which also makes it the first to be destroyed.
  test_support::scratch_folder scratch_;
  std::ostringstream out_;
  platform::headless_ui boxes_{&out_};
  platform::headless_runner_host host_{out_, boxes_};
  std::vector<std::string> audio_lines_;
  recording_audio_backend audio_{[this](const std::string& line) { audio_lines_.push_back(line); }};
  file_serializer& files_ = file_serializer::instance();
  main m_{host_, audio_, files_, std::make_unique<test_support::fake_glyph_source>()};
};

TEST_F(main_test, a_tick_spends_the_time_since_the_last_one_across_the_timer_wrap) {
  start("@1 = 7\nstartload()\nwait(1000)\n");
  EXPECT_TRUE(m_.main_window_open());
  EXPECT_EQ(m_.last_tick_time, 0u);
  // The same millisecond: no step.
  m_.tick();
  EXPECT_EQ(m_.system->get_variable(1).to_string().str(), "");
  EXPECT_EQ(m_.ui_mode, ui_game);
  // From the timer's last millisecond to 0 is one.
  m_.last_tick_time = 0xFFFFFFFFu;
  // Unsigned subtraction handles the wrap: 0 - 0xFFFFFFFF is 1 modulo 2^32, so one millisecond is
  // spent and the script runs up to startload.
  EXPECT_TRUE(m_.tick());
  EXPECT_EQ(m_.last_tick_time, 0u);
  EXPECT_EQ(m_.system->get_variable(1).to_string().str(), "7");
  // startload opened the load screen at the end of that tick.
  EXPECT_EQ(m_.system->mode(), mode_run);
  EXPECT_EQ(m_.ui_mode, ui_load);
  // While a system screen is open the game stands still.
  host_.clock.advance(5000);
  // 5000 ms would outlast the script's wait(1000), yet the mode does not move.
  m_.tick();
  EXPECT_EQ(m_.system->mode(), mode_run);
}

TEST_F(main_test, a_tick_redraws_only_when_the_game_state_asks) {
  start("wait(1000)\n");
  host_.clock.advance(1);
  m_.tick();
  const std::int64_t drawn = host_.invalidations();
  EXPECT_GT(drawn, 0);
  // One more millisecond of the 1000 ms wait changes nothing visible, so no new invalidation is
  // allowed.
  host_.clock.advance(1);
  m_.tick();
  EXPECT_EQ(host_.invalidations(), drawn);
  m_.system->text_dirty = true;
  EXPECT_TRUE(m_.tick());
  EXPECT_FALSE(m_.system->text_dirty);
}

TEST_F(main_test, a_stopped_object_does_not_tick) {
  start("@1 = 1\n");
  m_.stopped = true;
  // Time does pass here, so the false return is due to stopped and not to an empty step.
  host_.clock.advance(10);
  EXPECT_FALSE(m_.tick());
  EXPECT_EQ(m_.system->get_variable(1).to_string().str(), "");
}

TEST_F(main_test, a_refused_full_screen_is_logged_and_the_choice_kept) {
  start("wait(1000)\n");
  test_support::log_capture log;
  host_.full_screen_refusal = "no display mode";
  m_.system->profile_dirty = false;
  EXPECT_FALSE(m_.fullscreen(true, true));
  EXPECT_FALSE(m_.is_full_screen());
  EXPECT_FALSE(m_.system->profile_dirty);
  EXPECT_FALSE(host_.full_screen());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], std::string(exception_prefix_ja) + "main::fullscreen-no display mode\r\n");
  // The same state again changes nothing and succeeds.
  EXPECT_TRUE(m_.fullscreen(false, true));
}

TEST_F(main_test, the_fatal_path_shows_the_exception_and_skips_shutdown) {
  // start() asserts a successful start_up, so this test sets the folder itself. The broken file
  // makes win_main fail, and it reports the exception in a box and returns 1.
  scratch_.write("Lump.cpn", "broken");
  files_.clear();
  m_.set_runner_folder(scratch_.path().string() + "/");
  EXPECT_EQ(win_main(m_, {"vespra"}), 1);
  EXPECT_TRUE(m_.stopped);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].caption, "vespra");
  EXPECT_EQ(boxes_.boxes[0].text, "例外発生:generic error");
  EXPECT_FALSE(fs::exists(scratch_.path() / "vespra.vxr"));
}

}  // namespace
}  // namespace vespra
