#!/usr/bin/env bash
# The runner's real window played by the keys alone and by the mouse alone,
# seen through the files it writes: the save folder and the log file, where
# the log names every command the script runs.
#
# Keys: Esc opens the menu, Down and Tab reach "ｾｰﾌﾞ", Enter opens the save
# screen, Tab, Down and Up come back to the first slot, Enter saves it; each
# key is needed, a lost one ends elsewhere. Enter then answers the game's
# click wait, and Esc, End and Enter choose "終了".
#
# Mouse: a right click opens the menu, a click saves through it, and a double
# click on the second slot is two clicks: the first saves the slot and goes
# back to the game, the second answers its click wait. No tick is needed
# between the two, so the run does not depend on the machine's speed.
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"
source "$(dirname "${BASH_SOURCE[0]}")/game_windows.bash"

# The game ends by itself within 20 s; its status must be 0.
expect_exit_0() {
  wait_exit "$pid" 20 || fail_seen "$1: the game did not end"
  [ "$status" -eq 0 ] || { cat "$game.log" >&2; fail "$1: the game ended with $status"; }
}
# Starts the input game in folder $1 and waits for its first click wait and
# its first picture; sets $game, $pid and $win.
start_game() {
  game="$work/$1"
  "$QM_BIN/tests/window_game" "$game" input || fail "the fixture writer failed"
  "$vespra" --base_dir "$game/game" --save_dir "$game/save" >"$game.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  win=$(wait_window "ヴェスプラ") || { cat "$game.log" >&2; fail "no window titled ヴェスプラ"; }
  wait_for ran_once "mouseclickwait : 0 " || { cat "$game.log" >&2; fail "the game never reached its click wait"; }
  wait_for shows_game || fail_seen "the window never showed the game"
}
# The slot file holds a game state and no other slot was written.
expect_only_slot() {
  local file="$game/save/$1"
  wait_for test -s "$file" || fail_seen "$2: no $1 (save folder: $(ls "$game/save"))"
  grep -q '<kind>snapshot</kind>' "$file" || { cat "$file" >&2; fail_seen "$2: $1 is not of kind snapshot"; }
  local f
  for f in "$game"/save/savedata*.vxr; do
    [ "$f" = "$file" ] || fail_seen "$2: another slot was written: ${f##*/}"
  done
}

# Keys alone. The keys go to the window that holds the input focus: make sure
# it is ours before the first one (a busy server may take a moment).
start_game keys
focus_window "$win" || fail_seen "the window never took the input focus"
xdotool key --clearmodifiers --delay 50 Escape Down Tab Return Tab Down Up Return
expect_only_slot savedata001.vxr "keys"
[ "$(ran "wait : 7 ")" -eq 0 ] || fail_seen "keys: the click wait was answered before the save"
# The game goes on: Enter answers the click wait it was saved in.
xdotool key --clearmodifiers Return
wait_for ran_once "wait : 7 " || fail_seen "keys: Enter after the save did not answer the click wait"
xdotool key --clearmodifiers --delay 50 Escape End Return
expect_exit_0 "keys"
[ "$(ran "breakapp")" -eq 0 ] || fail_seen "keys: the game ran to breakapp instead of ending through 終了"

# The mouse alone, at points of the 800 x 600 screen: menu entry 2 ("ｾｰﾌﾞ")
# spans y 240-269, entry 7 ("終了") 390-419, both x 200-599; slot row 1 spans
# x 10-289, y 180-199. (The first move leaves the screen's centre: a move to
# where the pointer already is keeps xdotool's --sync waiting.)
start_game mouse
at() { xdotool mousemove --window "$win" --sync "$1" "$2"; }
at 100 100
xdotool click 3
at 400 255
xdotool click 1
at 150 190
xdotool click --repeat 2 --delay 50 1
expect_only_slot savedata002.vxr "double click"
wait_for ran_once "wait : 7 " ||
  fail_seen "double click: the second press did not answer the click wait"
wait_for ran_twice "mouseclickwait : 0 " || fail_seen "double click: the game did not go on to its second click wait"
xdotool click 3
at 400 405
xdotool click 1
expect_exit_0 "mouse"
[ "$(ran "breakapp")" -eq 0 ] || fail_seen "mouse: the game ran to breakapp instead of ending through 終了"

echo "ok: keys alone saved slot 1 and played on, a double click saved slot 2 and answered the click wait"
