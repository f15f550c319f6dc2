#!/usr/bin/env bash
# The log window ("Log") destroyed by another program (XDestroyWindow, as
# `xdotool windowclose` does), without a window manager and under one
# (openbox), twice each: the game goes on without it, taking the keys that
# play it on and save it, and the lines the log writes meanwhile never reach
# the text of the window that is gone (GTK would complain of its text
# buffer). Closing the game window then ends the run with status 0, no
# sanitizer's report, and the files written.
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"
source "$(dirname "${BASH_SOURCE[0]}")/closing_game.bash"

# The game's log window, waited for up to 20 s.
log_window() {
  local w
  for _ in $(seq 1 200); do
    w=$(xdotool search --name '^Log$' 2>/dev/null | head -1) && [ -n "$w" ] && echo "$w" && return 0
    sleep 0.1
  done
  return 1
}
window_gone() { ! xwininfo -id "$1" >/dev/null 2>&1; }

# One run ($1) whose game window is closed, once the log window is gone, by
# the way $2 names.
destroy_log_window() {
  local run=$1 log_win
  start_game "$run" log
  log_win=$(log_window) || fail_seen "$run: no window titled Log"
  xdotool windowclose "$log_win" || fail_seen "$run: xdotool did not destroy the log window"
  wait_for window_gone "$log_win" || fail_seen "$run: the log window was still there 20 s after it was destroyed"
  kill -0 "$pid" 2>/dev/null || fail_seen "$run: the game ended with its log window"
  # The game goes on: Enter answers its click wait (message 2 is read), and
  # the save after it brings the read flags up to date with both messages.
  keys_to_game Return
  save_slot_1
  expect_saved "$run"
  wait_for grep -q "$read_both" "$game/save/flag.vxr" || fail_seen "$run: the game did not go on to message 2"
  case $2 in
    request) request_close "$win" ;;
    button) click_close_button "$win" ;;
    quit) keys_to_game Escape End Return ;;
  esac
  expect_end "$run" 0
  expect_files_after_play "$run"
  if grep -q 'gtk_text_' "$game.log"; then fail_seen "$run: lines were written into the destroyed log window"; fi
}

destroy_log_window bare-1 request
destroy_log_window bare-2 quit
start_window_manager
destroy_log_window managed-1 button
destroy_log_window managed-2 quit
echo "ok: the log window destroyed by another program, twice with and twice without a window manager: the game went on and ended with 0"
