# Sourced by the window tests that close the runner's windows, after
# x_windows.bash: the game that window_game writes with "close", played by
# keys to a save and on, and the check of how its run ended.
source "$(dirname "${BASH_SOURCE[0]}")/game_windows.bash"

# Both messages read, as the read-flag file writes it.
read_both='<value name="msg.txt" type="string">1-2</value>'

# Starts the game in folder $work/$1 ("log" as $2: with the log window) and
# waits for its picture; sets $game, $pid and $win.
start_game() {
  game="$work/$1"
  "$QM_BIN/tests/window_game" "$game" close ${2:-} || fail "the fixture writer failed"
  "$vespra" --base_dir "$game/game" --save_dir "$game/save" >"$game.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  win=$(wait_window_of "$pid" "ヴェスプラ") || { cat "$game.log" >&2; fail "$1: no window titled ヴェスプラ"; }
  wait_for shows_game || fail_seen "$1: the window never showed the game"
}

# Esc opens the menu, Down and Tab reach "ｾｰﾌﾞ", Enter opens the save screen,
# Tab, Down and Up come back to the first slot, Enter saves it.
save_slot_1() {
  keys_to_game Escape Down Tab Return Tab Down Up Return
}
# The save of slot 1 is on disk, with the read flags it brought up to date.
expect_saved() {
  wait_for test -s "$game/save/savedata001.vxr" || fail_seen "$1: no savedata001.vxr"
  grep -q '<kind>snapshot</kind>' "$game/save/savedata001.vxr" || fail_seen "$1: savedata001.vxr is no snapshot"
  wait_for test -s "$game/save/flag.vxr" || fail_seen "$1: the save wrote no flag.vxr"
}
# Enter answers the first click wait: the game sets @K and reads message 2,
# which only the end of the run writes.
play_on() {
  keys_to_game Return
  wait_for ran_twice "mouseclickwait : 0 " || fail_seen "$1: Enter did not take the game to its second click wait"
}

# The run ended within 20 s with status $2 and no sanitizer's report ($1
# names the way it was closed).
expect_end() {
  wait_exit "$pid" 20 || fail_seen "$1: the game did not end"
  no_sanitizer_report "$game.log" "$1"
  [ "$status" -eq "$2" ] || { cat "$game.log" >&2; fail "$1: the game ended with $status, not $2"; }
}
# What the end wrote after play_on: the system file holds @K as the game set
# it, the read-flag file both messages; the slot is still the saved one.
expect_files_after_play() {
  local save="$game/save"
  grep -q '<value name="@K" type="string">closing</value>' "$save/vespra.vxr" ||
    { cat "$save/vespra.vxr" >&2; fail "$1: vespra.vxr does not hold @K as the game set it"; }
  grep -q "$read_both" "$save/flag.vxr" || { cat "$save/flag.vxr" >&2; fail "$1: flag.vxr does not hold both messages read"; }
  grep -q '<kind>snapshot</kind>' "$save/savedata001.vxr" || fail "$1: savedata001.vxr is no longer a snapshot"
}
