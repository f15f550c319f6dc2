#!/usr/bin/env bash
# The runner's real window on a private X server: a 320 x 240 game opens
# "ヴェスプラ" (the process started, become vespra-window) at that size showing what the headless run composes, Alt+Enter
# makes it cover the screen, and when the game ends itself in full screen (its
# click wait answered by Enter, then breakapp) the system file still asks for
# full screen next time.
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"

vespra="$QM_BIN/runner/vespra"
"$QM_BIN/tests/window_game" "$work/g" || fail "the fixture writer failed"
cp -r "$work/g/save" "$work/headless-save"

# The frame after a second, as the headless run composes it.
"$vespra" --headless --base_dir "$work/g/game" --save_dir "$work/headless-save" --run-ms 1500 \
  --dump-at "1000:$work/headless.png" >"$work/headless.log" 2>&1 || { cat "$work/headless.log" >&2; fail "headless run failed"; }
[ -s "$work/headless.png" ] || fail "no headless dump"

"$vespra" --base_dir "$work/g/game" --save_dir "$work/g/save" >"$work/window.log" 2>&1 &
pid=$!
pids+=("$pid")
win=$(wait_window "ヴェスプラ") || { cat "$work/window.log" >&2; fail "no window titled ヴェスプラ"; }
shown_by_window_program "$win" "$pid" vespra-window || fail "the window is not vespra-window's in the process started"
eval "$(xdotool getwindowgeometry --shell "$win")"
[ "$WIDTH" -eq 320 ] && [ "$HEIGHT" -eq 240 ] || fail "window is ${WIDTH}x$HEIGHT, not 320x240"

# The picture is drawn once and stays until the click wait is answered: up to
# 20 s for the window to show it.
for _ in $(seq 1 40); do
  import -window "$win" "$art/game_window.png"
  diff=$(compare -metric AE "$art/game_window.png" "$work/headless.png" null: 2>&1) || true
  [ "$diff" = 0 ] && break
  sleep 0.5
done
[ "$diff" = 0 ] || fail "the window differs from the headless frame in $diff pixels (see $art/game_window.png)"

# Through the server to the focused window, as a user's keys go (sent to the
# window itself, the Alt now and then came apart from its Return).
focus_window "$win" || fail "the game window never took the input focus for Alt+Enter"
xdotool key --clearmodifiers alt+Return
wait_geometry "$win" 1280x800 || fail "after Alt+Enter the window is ${WIDTH}x$HEIGHT at $X,$Y, not the whole 1280x800 screen"
import -window root "$art/game_full_screen.png"

# Enter answers the click wait and breakapp ends the run; leaving full screen
# on the way out keeps the choice.
answer_box_until_gone "$pid" "$win" || fail "the game did not end at breakapp within 20 s of Enter"
wait_exit "$pid" 20 || fail "the game did not end at breakapp"
[ "$status" -eq 0 ] || { cat "$work/window.log" >&2; fail "exit $status"; }
grep -q '<value name="full_screen" type="boolean">TRUE</value>' "$work/g/save/vespra.vxr" ||
  { cat "$work/g/save/vespra.vxr" >&2; fail "vespra.vxr does not hold full_screen TRUE"; }
# With the log in its window: "Log" at the top left, half the screen.
"$QM_BIN/tests/window_game" "$work/l" log || fail "the fixture writer failed"
"$vespra" --base_dir "$work/l/game" --save_dir "$work/l/save" >"$work/log-window.log" 2>&1 &
pid=$!
pids+=("$pid")
wait_window "ヴェスプラ" >/dev/null || { cat "$work/log-window.log" >&2; fail "no game window with the log window"; }
log=
for _ in $(seq 1 200); do
  log=$(xdotool search --name '^Log$' 2>/dev/null | head -1) && [ -n "$log" ] && break
  sleep 0.1
done
[ -n "$log" ] || fail "no window titled Log within 20 s of the game window"
eval "$(xdotool getwindowgeometry --shell "$log")"
[ "$X" -eq 0 ] && [ "$Y" -eq 0 ] && [ "$WIDTH" -eq 640 ] && [ "$HEIGHT" -eq 400 ] ||
  fail "the log window is ${WIDTH}x$HEIGHT at $X,$Y, not 640x400 at 0,0"

# Alt+Enter twice: back to the centred 320 x 240 window.
win=$(named_window "ヴェスプラ")
for want in 1280x800+0+0 320x240+480+280; do
  focus_window "$win" || fail "the game window never took the input focus for Alt+Enter"
  xdotool key --clearmodifiers alt+Return
  wait_geometry "$win" "$want" || fail "after Alt+Enter the window is ${WIDTH}x$HEIGHT+$X+$Y, not $want"
done
kill "$pid"
wait "$pid" 2>/dev/null || true

echo "ok: game window, its picture, full screen, the stored choice, the log window, back from full screen (screenshots: $art/game_window.png, $art/game_full_screen.png)"
