#!/usr/bin/env bash
# The runner's alert box (OK alone) under a window manager (openbox), closed
# every way a user closes it, twice: its close button, Alt+F4 and Esc answer
# it as OK does. Over the game (a save the folder refuses: a folder stands
# in the slot file's place) the game goes on and ends by its 終了, with status
# 1 for the save it could not write; at start-up ("script error": no start
# script) the run ends with status 1 and the system file written. No run
# leaves a sanitizer's report.
#
# Rows, one test each: button alt_f4 escape
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"
source "$(dirname "${BASH_SOURCE[0]}")/closing_game.bash"

# The box: titled ヴェスプラ as the game window is, but not that window.
box_window() {
  local w
  for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
    [ "$w" != "${win:-}" ] && [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "ヴェスプラ" ] && { echo "$w"; return 0; }
  done
  return 1
}
# Closes box window $2 the way $1 names; false when it is still there after 30 s.
close_box() {
  focus_window "$2" || fail_seen "the box never took the focus"
  sleep 0.5
  case $1 in
    button) click_close_button "$2" ;;
    alt_f4) press_alt_f4 "$2" ;;
    escape) xdotool key --clearmodifiers Escape ;;
  esac
  for _ in $(seq 1 300); do
    xwininfo -id "$2" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

ways=$(table_rows)
start_window_manager
for round in 1 2; do
  for way in $ways; do
    run="save-$way-$round"
    win=
    game="$work/$run"
    "$QM_BIN/tests/window_game" "$game" close || fail "the fixture writer failed"
    mkdir "$game/save/savedata001.vxr"
    start_game "$run"
    play_on "$run"
    save_slot_1
    wait_for box_window >/dev/null || fail_seen "$run: no box for the refused save"
    box=$(box_window)
    close_box "$way" "$box" || fail_seen "$run: $way left the box up"
    # The game goes on and takes its keys: 終了 ends it.
    kill -0 "$pid" 2>/dev/null || fail_seen "$run: the game ended with the box"
    keys_to_game Escape End Return
    expect_end "$run" 1
    [ -d "$game/save/savedata001.vxr" ] || fail "$run: the folder in the slot's place is gone"
    [ "$(grep -c '1番にセーブできませんでした（フォルダです）' "$game.log")" -eq 1 ] ||
      { cat "$game.log" >&2; fail "$run: the refused save was not told once on standard error"; }
    grep -q "$read_both" "$game/save/flag.vxr" || fail "$run: flag.vxr does not hold both messages read"
    grep -q '<value name="@K" type="string">closing</value>' "$game/save/vespra.vxr" ||
      fail "$run: vespra.vxr does not hold @K as the game set it"

    run="start-$way-$round"
    win=
    game="$work/$run"
    "$QM_BIN/tests/window_game" "$game" close || fail "the fixture writer failed"
    rm "$game/game/unpack/script.txt"
    "$vespra" --base_dir "$game/game" --save_dir "$game/save" >"$game.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    box=$(wait_window_of "$pid" "ヴェスプラ") || { cat "$game.log" >&2; fail "$run: no box for the missing script"; }
    close_box "$way" "$box" || fail_seen "$run: $way left the box up"
    expect_end "$run" 1
    grep -q 'script.txt' "$game.log" || { cat "$game.log" >&2; fail "$run: standard error does not name the script"; }
    grep -q '<value name="text_speed" type="integer">' "$game/save/vespra.vxr" ||
      { cat "$game/save/vespra.vxr" >&2; fail "$run: vespra.vxr was not written with the defaults"; }
  done
done
echo "ok: the alert box closed by $ways, twice each: the game went on and ended with 1 for the refused save; at start-up the run ended with 1"
