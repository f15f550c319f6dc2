#!/usr/bin/env bash
# The game window closed every way a user closes it, each twice: without a
# window manager by the close request a session manager sends; under one
# (openbox) by a click on the frame's close button, by Alt+F4, and by the
# game's own 終了 (Esc, End, Enter). Each time the game was saved first and
# then played on, so that the end has the system file and the read flags to
# write: the run ends with status 0 and no sanitizer's report, and the files
# hold what the game left.
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"
source "$(dirname "${BASH_SOURCE[0]}")/closing_game.bash"

# Closes the game window $win the way $1 names.
close_game() {
  case $1 in
    request) request_close "$win" ;;
    button) click_close_button "$win" ;;
    alt_f4) press_alt_f4 "$win" ;;
    quit) keys_to_game Escape End Return ;;
  esac
}

# One run: saved, played on, closed by $1.
play_and_close() {
  local way=$1 run="$1-$2"
  start_game "$run"
  save_slot_1
  expect_saved "$run"
  play_on "$run"
  close_game "$way"
  expect_end "$run" 0
  expect_files_after_play "$run"
}

for round in 1 2; do play_and_close request "$round"; done
start_window_manager
for round in 1 2; do
  for way in button alt_f4 quit; do play_and_close "$way" "$round"; done
done
echo "ok: the game window closed by the close request, its close button, Alt+F4 and 終了, twice each: status 0, files written"
