#!/usr/bin/env bash
# The settings sheet over the game, under a window manager (openbox), closed
# every way a user closes it, twice: its close button, Alt+F4 and Esc take
# it as Cancel, so the full screen ticked in it is neither shown nor stored;
# Enter (OK) shows that the tick was made. The game then goes on and is
# closed: status 0, no sanitizer's report, the files written.
#
# Rows, one test each: button alt_f4 escape ok
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"
source "$(dirname "${BASH_SOURCE[0]}")/closing_game.bash"
caption="Environmental setup"

ways=$(table_rows)
start_window_manager
for round in 1 2; do
  for way in $ways; do
    run="sheet-$way-$round"
    start_game "$run"
    save_slot_1
    expect_saved "$run"
    play_on "$run"
    # The menu's last entry is 終了; two above it is the settings entry.
    keys_to_game Escape End Up Up Return
    sheet=$(wait_window_of "$pid" "$caption") || fail_seen "$run: no window titled \"$caption\""
    focus_window "$sheet" || fail_seen "$run: the sheet never took the focus"
    sleep 0.5
    # Space ticks the first control, full screen.
    xdotool key --clearmodifiers space
    sleep 0.3
    case $way in
      button) click_close_button "$sheet" ;;
      alt_f4) press_alt_f4 "$sheet" ;;
      escape) xdotool key --clearmodifiers Escape ;;
      ok) xdotool key --clearmodifiers Return ;;
    esac
    gone=
    for _ in $(seq 1 300); do
      named_window "$caption" >/dev/null || { gone=1; break; }
      sleep 0.1
    done
    [ -n "$gone" ] || fail_seen "$run: the sheet is still there 30 s after $way"
    kill -0 "$pid" 2>/dev/null || fail_seen "$run: the game ended with the sheet"
    if [ "$way" = ok ]; then
      wait_geometry "$win" 1280x800 || fail_seen "$run: OK with full screen ticked left the window ${WIDTH}x$HEIGHT"
      want=TRUE
      keys_to_game Escape End Return
    else
      sleep 0.5
      wait_geometry "$win" 800x600 || fail_seen "$run: after $way the window is ${WIDTH}x$HEIGHT, not 800x600"
      want=FALSE
      click_close_button "$win"
    fi
    expect_end "$run" 0
    expect_files_after_play "$run"
    grep -q "<value name=\"full_screen\" type=\"boolean\">$want</value>" "$game/save/vespra.vxr" ||
      { cat "$game/save/vespra.vxr" >&2; fail "$run: vespra.vxr does not hold full_screen $want"; }
  done
done
echo "ok: the settings sheet closed by $ways (Enter as OK, the others as Cancel), twice each; the game then closed with 0"
