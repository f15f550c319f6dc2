#!/usr/bin/env bash
# The game window destroyed by another program (XDestroyWindow, as `xdotool
# windowclose` does), which sends no close request: without a window manager
# three times, under one (openbox) twice, each time in two moments. Once the
# game has been saved and played on, so that the end has the system file and
# the read flags to write; and as soon as the window shows, while the runner
# still draws it, so that requests already on their way to the window come
# back as X errors. Every time the runner ends within 10 s with status 1, says
# on standard error that its window was lost, and writes the system file and
# the read flags as a close does; no sanitizer's report, no X error ends it.
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"
source "$(dirname "${BASH_SOURCE[0]}")/closing_game.bash"

lost_line='vespra: the game window was lost: another program destroyed it'

# Destroys the game window and checks how the run ended ($1 names the run).
destroy_and_expect_lost() {
  xdotool windowclose "$win" || fail_seen "$1: xdotool did not destroy the game window"
  wait_exit "$pid" 10 || fail_seen "$1: the runner was still running 10 s after its window was destroyed"
  no_sanitizer_report "$game.log" "$1"
  if grep -q 'X Window System error\|ウィンドウシステムのエラー' "$game.log"; then
    fail_seen "$1: an X error ended the runner"
  fi
  [ "$status" -eq 1 ] || fail_seen "$1: the runner ended with $status, not 1"
  grep -qxF "$lost_line" "$game.log" || fail_seen "$1: standard error does not say that the game window was lost"
}

# Saved, played on, destroyed: the end wrote @K as the game set it and both
# messages read.
destroyed_after_play() {
  start_game "$1"
  save_slot_1
  expect_saved "$1"
  play_on "$1"
  destroy_and_expect_lost "$1"
  expect_files_after_play "$1"
}

# Destroyed as soon as it shows: the end wrote the system file with the
# game's own values and the ones the start added.
destroyed_as_shown() {
  game="$work/$1"
  "$QM_BIN/tests/window_game" "$game" close || fail "the fixture writer failed"
  "$vespra" --base_dir "$game/game" --save_dir "$game/save" >"$game.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  win=$(wait_window_of "$pid" "ヴェスプラ") || { cat "$game.log" >&2; fail "$1: no window titled ヴェスプラ"; }
  destroy_and_expect_lost "$1"
  local written
  written=$(tr -d '\r' <"$game/save/vespra.vxr")
  for value in '"log_level" type="integer">3<' '"window_center" type="boolean">TRUE<' '"sys_width" type="integer">800<'; do
    grep -qF "<value name=$value" <<<"$written" || fail_seen "$1: vespra.vxr does not hold <value name=$value"
  done
}

for round in 1 2 3; do
  destroyed_after_play "played-$round"
  destroyed_as_shown "shown-$round"
done
start_window_manager
for round in 1 2; do
  destroyed_after_play "managed-played-$round"
  destroyed_as_shown "managed-shown-$round"
done
echo "ok: the game window destroyed by another program, after play and as it showed, five times each: status 1, told, files written"
