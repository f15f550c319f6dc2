/*
 * Drives the CD and wave players against a back end that writes down its calls, then compares the
 * calls, the players' state and the log. A looping CD play asks the device to report its end. That
 * report arrives through a sink and is only posted as a task, so nothing happens until the test
 * drains the queue, just as a message loop would. Between the report and the drain the player may
 * have stopped or started another play, and such a late end must then be dropped.
 */
#include "runner/core/players.h"

#include "runner/core/file_serializer.h"
#include "runner/core/recording_audio_backend.h"
#include "tests/support/runner/log_capture.h"
#include "tests/support/shared/scratch_folder.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vespra {
namespace {

using lines = std::vector<std::string>;

// Keeps the players' end sink, so a test can report ends as a device thread would.
struct spying_backend : recording_audio_backend {
  using recording_audio_backend::recording_audio_backend;
  void set_cd_end_sink(std::function<void(cd_end)> s) override {
    sink = s;
    // The sink is passed on as well, because end_play of the base class needs it to deliver an
    // end.
    recording_audio_backend::set_cd_end_sink(std::move(s));
  }
  std::function<void(cd_end)> sink;
};

// Players on the recording back end, with the GUI thread's queue drained by hand.
struct rig {
  rig() : backend([this](const std::string& line) { calls.push_back(line); }) {
    folder.write("unpack/se/chime.wav", std::string(44, 'w'));
    folder.write("unpack/bgm.wav", std::string(100, 'b'));
    files.base_dir = folder.path();
    files.add_game_sources();
    // Built last, when the folder and its sources are ready. The optional lets a test destroy the
    // players early and look at the calls that causes.
    players.emplace(backend, files, [this](std::function<void()> task) { posted.push_back(std::move(task)); });
  }
  void drain() {
    while (!posted.empty()) {
      auto task = std::move(posted.front());
      // The task is taken out before it runs, so one that posts another task doesn't disturb the
      // queue; the loop then picks up the new one.
      posted.pop_front();
      task();
    }
  }
  cd_player& cd() { return players->cd; }
  wave_player& wave() { return players->wave; }

  test_support::scratch_folder folder;
  file_serializer files;
  // Members are destroyed in reverse order. The players go first and still send calls, so this
  // list, the back end and the queue have to be declared before them.
  lines calls;
  spying_backend backend;
  std::deque<std::function<void()>> posted;
  std::optional<audio_players> players;
};

// One scenario: the steps to run, the exact back end calls they must cause, and a piece of text
// the log must contain.
struct player_case {
  const char* name;
  std::function<void(rig&)> act;
  lines calls;
  const char* logged;  // a log line expected, or empty
};

TEST(players, behave_as_their_calls_ask) {
  const player_case cases[] = {
      {"looping range asked twice keeps playing; its end replays it",
       [](rig& r) {
         // An empty drive name takes the listed device, here /dev/sr0.
         r.cd().open_device("");
         EXPECT_TRUE(r.cd().play(2, 0, true));
         // The same looping range is already running, so this succeeds without a call. The second
         // play line expected below comes from the end handled in drain().
         EXPECT_TRUE(r.cd().play(2, 0, true));
         EXPECT_TRUE(r.backend.end_play());
         r.drain();
         EXPECT_EQ(r.cd().from_track(), 2);
         EXPECT_TRUE(r.cd().looping());
       },
       {"cd open /dev/sr0", "cd play 2 0 notify", "cd play 2 0 notify"},
       "report : cd player::open device - cd device open()\n"},
      {"a range without loop asked again restarts, and asks for no end",
       [](rig& r) {
         r.cd().open_device("/dev/sr0");
         EXPECT_TRUE(r.cd().play(3, 5, false));
         EXPECT_TRUE(r.cd().play(3, 5, false));
         // A play without loop is sent without notify, so the back end has no end to report and
         // returns false.
         EXPECT_FALSE(r.backend.end_play());
       },
       {"cd open /dev/sr0", "cd play 3 5", "cd play 3 5"},
       ""},
      {"stop with nothing playing sends nothing",
       [](rig& r) {
         r.cd().open_device("");
         EXPECT_TRUE(r.cd().stop());
       },
       {"cd open /dev/sr0"},
       ""},
      {"an end after a stop is dropped",
       [](rig& r) {
         r.cd().open_device("");
         r.cd().play(2, 3, true);
         // The end is only queued at this point. The stop comes before the drain, so the task
         // finds its play gone and must not start it again.
         r.backend.end_play();
         EXPECT_TRUE(r.cd().stop());
         r.drain();
         // -1 stands for no range.
         EXPECT_EQ(r.cd().from_track(), -1);
       },
       {"cd open /dev/sr0", "cd play 2 3 notify", "cd stop"},
       ""},
      {"an end of a superseded play is dropped",
       [](rig& r) {
         r.cd().open_device("");
         r.cd().play(2, 3, true);
         // This end belongs to tracks 2 to 3, but it is handled after track 4 has started. Acting
         // on it would send a second play.
         r.backend.end_play();
         r.cd().play(4, 0, true);
         r.drain();
         EXPECT_EQ(r.cd().from_track(), 4);
       },
       {"cd open /dev/sr0", "cd play 2 3 notify", "cd play 4 0 notify"},
       ""},
      {"an unlisted absent drive is of type 1; the open one is closed",
       [](rig& r) {
         r.cd().open_device("");
         // The open drive is closed before the new name is judged, so a refused name still leaves
         // the player without a device: id 0, and plays fail.
         EXPECT_FALSE(r.cd().open_device("D:"));
         EXPECT_EQ(r.cd().device_id(), 0u);
         EXPECT_FALSE(r.cd().play(2, 0, false));
       },
       {"cd open /dev/sr0", "cd close"},
       "error : cd player::open device - bad type(1)\n"},
      {"an unlisted existing path is of type 0",
       [](rig& r) { EXPECT_FALSE(r.cd().open_device(r.folder.path().string())); },
       {},
       "error : cd player::open device - bad type(0)\n"},
      {"no device listed: nothing opens",
       [](rig& r) {
         r.backend.devices.clear();
         EXPECT_FALSE(r.cd().open_device(""));
       },
       {},
       "error : cd player::open device - bad type(1)\n"},
      {"a failed play keeps the range recorded",
       [](rig& r) {
         r.cd().open_device("");
         r.cd().play(2, 0, true);
         r.backend.failing.insert("cd play");
         EXPECT_FALSE(r.cd().play(5, 6, false));
         // The call was sent and failed, and the recorded range is still that of the earlier play.
         EXPECT_EQ(r.cd().from_track(), 2);
       },
       {"cd open /dev/sr0", "cd play 2 0 notify", "cd play 5 6"},
       "error : cd player::play - play error(1)\n"},
      {"a failed open leaves the player closed",
       [](rig& r) {
         r.backend.failing.insert("cd open");
         EXPECT_FALSE(r.cd().open_device(""));
         EXPECT_EQ(r.cd().drive().str(), "");
       },
       {"cd open /dev/sr0"},
       "error : cd player::open device - open error(1)\n"},
      {"a failed close keeps the device",
       [](rig& r) {
         r.cd().open_device("");
         r.backend.failing.insert("cd close");
         EXPECT_FALSE(r.cd().close_device());
         // The id must survive a failed close, or the device could not be closed later.
         EXPECT_NE(r.cd().device_id(), 0u);
         // Lets the rig's teardown close the device. The calls are compared before that, so the
         // extra close doesn't show in them.
         r.backend.failing.clear();
       },
       {"cd open /dev/sr0", "cd close"},
       "error : cd player::close device - close error(1)\n"},
      {"the looping sound asked again keeps playing; without loop it restarts once",
       [](rig& r) {
         EXPECT_TRUE(r.wave().play("bgm.wav", true));
         // Already looping, so no call is made. The next two requests have no loop, and each of
         // them stops the sound and starts it again.
         EXPECT_TRUE(r.wave().play("bgm.wav", true));
         EXPECT_TRUE(r.wave().play("bgm.wav", false));
         EXPECT_TRUE(r.wave().play("bgm.wav", false));
       },
       {"wave play bgm.wav 100 loop", "wave stop", "wave play bgm.wav 100 once", "wave stop",
        "wave play bgm.wav 100 once"},
       ""},
      {"a missing wave stops the held one and logs its name",
       [](rig& r) {
         r.wave().play("se/chime.wav", false);
         // The held sound is stopped before the new file is loaded, so a missing file leaves
         // silence and no current name.
         EXPECT_FALSE(r.wave().play("se/none.wav", false));
         EXPECT_FALSE(r.wave().holds_sound());
         EXPECT_EQ(r.wave().current_file().str(), "");
       },
       {"wave play se/chime.wav 44 once", "wave stop"},
       "error : wave player::play - load error(se/none.wav)\n"},
      {"a failed wave play holds nothing",
       [](rig& r) {
         r.backend.failing.insert("wave play");
         EXPECT_FALSE(r.wave().play("bgm.wav", true));
         EXPECT_FALSE(r.wave().holds_sound());
         r.backend.failing.clear();
       },
       {"wave play bgm.wav 100 loop"},
       "error : wave player::play - play error\n"},
      {"a failed stop keeps the sound",
       [](rig& r) {
         r.wave().play("bgm.wav", true);
         r.backend.failing.insert("wave stop");
         EXPECT_FALSE(r.wave().stop());
         EXPECT_TRUE(r.wave().holds_sound());
         r.backend.failing.clear();
         // The second attempt succeeds and gives the second stop line; the sound was still held,
         // so it could be tried again.
         r.wave().stop();
       },
       {"wave play bgm.wav 100 loop", "wave stop", "wave stop"},
       "error : wave player::stop - stop error\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Created before the rig and so destroyed after it, which keeps the teardown's log lines
    // inside the capture.
    test_support::log_capture log;
    rig r;
    c.act(r);
    EXPECT_EQ(r.calls, c.calls);
    // An empty text means the log isn't looked at; it doesn't claim that nothing was logged.
    if (*c.logged) {
      EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    }
  }
}

TEST(players, an_end_counts_only_for_the_open_device_and_the_running_play) {
  rig r;
  r.cd().open_device("");
  r.cd().play(2, 0, true);
  r.calls.clear();
  // An end carries the device id and the number of the play. The first has a foreign id and the
  // second a play number that is not running, so neither causes a call. The first play is number
  // 1, and its end replays the range.
  r.backend.sink({r.cd().device_id() + 1, 1});
  r.backend.sink({r.cd().device_id(), 0});
  r.drain();
  EXPECT_TRUE(r.calls.empty());
  r.backend.sink({r.cd().device_id(), 1});
  r.drain();
  EXPECT_EQ(r.calls, (lines{"cd play 2 0 notify"}));
}

TEST(players, shutdown_closes_and_stops_only_what_is_in_use) {
  lines calls;
  {
    rig r;
    r.cd().open_device("");
    r.cd().play(2, 0, true);
    r.wave().play("bgm.wav", true);
    r.calls.clear();
    r.players.reset();
    calls = r.calls;
  }
  // The CD is stopped before its device is closed, and the wave follows. Players that were never
  // used send nothing, as the idle rig shows.
  EXPECT_EQ(calls, (lines{"cd stop", "cd close", "wave stop"}));
  rig idle;
  idle.players.reset();
  EXPECT_TRUE(idle.calls.empty());
}

TEST(players, drive_the_game_state_through_the_audio_port) {
  rig r;
  r.cd().open_device("");
  // From here the calls go through the interface alone and must reach the same back end as direct
  // calls do.
  audio_port& port = *r.players;
  EXPECT_TRUE(port.cd_play(2, 0, true));
  EXPECT_TRUE(port.cd_stop());
  EXPECT_TRUE(port.wave_play("se/chime.wav", false));
  EXPECT_TRUE(port.wave_stop());
  EXPECT_EQ(r.calls, (lines{"cd open /dev/sr0", "cd play 2 0 notify", "cd stop", "wave play se/chime.wav 44 once",
                            "wave stop"}));
}

}  // namespace
}  // namespace vespra
