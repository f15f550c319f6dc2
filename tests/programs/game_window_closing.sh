#!/usr/bin/env bash
# The game window closed every way a user closes it, each twice: without a
# window manager by the close request a session manager sends; under one
# (openbox) by a click on the frame's close button, by Alt+F4, and by the
# game's own 終了 (Esc, End, Enter). Each time the game was saved first and
# then played on, so that the end has the system file and the read flags to
# write: the run ends with status 0 and no sanitizer's report, and the files
# hold what the game left.
#
# Rows, one test each: request button alt_f4 quit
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

# The close request is a session manager's, where no window manager runs.
ways=$(table_rows)
managed=
for way in $ways; do
  if [ "$way" != request ] && [ -z "$managed" ]; then
    start_window_manager
    managed=1
  fi
  for round in 1 2; do play_and_close "$way" "$round"; done
done
echo "ok: the game window closed by $ways, twice each: status 0, files written"
