#!/usr/bin/env bash
# The log window ("Log") under a window manager (openbox), closed every way a
# user tries, twice: its close button, Alt+F4 and the close request leave it
# up (it closes with the game window alone) and the game goes on: it takes
# the keys that play it on and save it. Closing the game window then ends
# the run with status 0, no sanitizer's report, and the files written.
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"
source "$(dirname "${BASH_SOURCE[0]}")/closing_game.bash"

# The log window of the game: found by its title, deiconified and raised.
show_log_window() {
  local w
  for _ in $(seq 1 100); do
    w=$(xdotool search --name '^Log$' 2>/dev/null | head -1) && [ -n "$w" ] && break
    sleep 0.1
  done
  [ -n "$w" ] || fail_seen "no window titled Log"
  focus_window "$w" || fail_seen "the log window never took the focus"
  wait_for log_window_viewable "$w" || fail_seen "the log window was never shown"
  # The window manager shows it with an animation: a click before its end misses.
  sleep 0.5
  log_win=$w
}
log_window_viewable() { [ "$(xwininfo -id "$1" 2>/dev/null | sed -n 's/^ *Map State: *//p')" = IsViewable ]; }

start_window_manager
for round in 1 2; do
  start_game "log-$round" log
  for way in button alt_f4 request; do
    show_log_window
    case $way in
      button) click_close_button "$log_win" ;;
      alt_f4) press_alt_f4 "$log_win" ;;
      request) request_close "$log_win" ;;
    esac
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail_seen "log-$round: $way on the log window ended the game"
    log_window_viewable "$log_win" || fail_seen "log-$round: $way took the log window away"
  done
  # The game goes on: Enter answers its click wait (message 2 is read), and
  # the save after it brings the read flags up to date with both messages.
  keys_to_game Return
  save_slot_1
  expect_saved "log-$round"
  wait_for grep -q "$read_both" "$game/save/flag.vxr" || fail_seen "log-$round: the game did not go on to message 2"
  # The game window goes, and the log window with it.
  if [ "$round" = 1 ]; then click_close_button "$win"; else keys_to_game Escape End Return; fi
  expect_end "log-$round" 0
  expect_files_after_play "log-$round"
done
echo "ok: the log window stayed through its close button, Alt+F4 and the close request, twice; the game went on and ended with 0"
