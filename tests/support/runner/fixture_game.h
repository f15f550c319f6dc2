// A small game for end-to-end runs of the runner's screens and controls, on
// the default 800 x 600 screen with saving and loading allowed:
// - the message window: the defaults' third window pattern, a darkened box at
//   {39, 431, 722, 136}, so the system screens can take it away;
// - message 1, "first", typed at 20 ms a character and shown before any
//   prompt position is set, so it is no history record;
// - then the click prompt's position (700, 560): every later message and
//   selection is a history record;
// - a loop: @1 := @1 + 1, message 2 "pass <@1>", a 100 ms wait, and a
//   selection of "again" (back to the loop, message 2 now read) and "on"
//   (@2 := 1, then a wait that outlasts any run).
#pragma once

#include <cstdint>
#include <filesystem>

namespace test_support {

namespace fixture_game {

// Selection entry k spans x 68..753 and y 440 + 28k .. 467 + 28k (frame 0 at
// (40, 440), 24 characters of the default 28-pixel font); these points lie inside.
inline constexpr std::int32_t entry_x = 100;
inline constexpr std::int32_t entry_y[2] = {454, 482};

}  // namespace fixture_game

// Writes the game as plain files below base ("unpack": script.txt, msg.txt).
void write_fixture_game(const std::filesystem::path& base);

}  // namespace test_support
