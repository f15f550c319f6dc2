#!/usr/bin/env bash
# Alt+Enter puts the game over every pixel of the screen, with a window
# manager (openbox) and without one, and Alt+Enter again gives the window back
# its fixed size and place. The game is 320 x 200, the shape of the 1280 x 800
# screen, so full screen shows it four times as large with no bars: the whole
# screen must equal the headless frame scaled by four.
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"

vespra="$QM_BIN/runner/vespra"
"$QM_BIN/tests/window_game" "$work/g" wide || fail "the fixture writer failed"
cp -r "$work/g/save" "$work/headless-save"
"$vespra" --headless --base_dir "$work/g/game" --save_dir "$work/headless-save" --run-ms 1500 \
  --dump-at "1000:$work/headless.png" >"$work/headless.log" 2>&1 || { cat "$work/headless.log" >&2; fail "headless run failed"; }
convert "$work/headless.png" -scale 400% "$work/expected.png"
screen=$(xdotool getdisplaygeometry | tr ' ' x)
[ "$screen" = 1280x800 ] || fail "the test screen is $screen, not the 1280x800 that the game's shape fits"

# Through the server to the focused window, as a user's keys go: sent to the
# window itself, the Alt of the second Alt+Enter now and then came apart from
# its Return, which then arrived as a plain Return.
alt_enter() {
  focus_window "$1" || fail "$manager: the game window never took the input focus for Alt+Enter"
  xdotool key --clearmodifiers alt+Return
}
# Up to 5 s for the screen to show exactly $1; the differing pixels in $diff.
wait_screen() {
  for _ in $(seq 1 25); do
    import -window root "$2"
    diff=$(compare -metric AE "$2" "$1" null: 2>&1) || true
    [ "$diff" = 0 ] && return 0
    sleep 0.2
  done
  return 1
}

for manager in none openbox; do
  if [ "$manager" = openbox ]; then
    start_window_manager
  fi
  rm -rf "$work/save"
  cp -r "$work/g/save" "$work/save"
  "$vespra" --base_dir "$work/g/game" --save_dir "$work/save" >"$work/$manager.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  win=$(wait_window "ヴェスプラ") || { cat "$work/$manager.log" >&2; fail "$manager: no window titled ヴェスプラ"; }
  wait_geometry "$win" 320x200 || fail "$manager: the window is ${WIDTH}x$HEIGHT, not 320x200"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$win")"
  windowed="${WIDTH}x$HEIGHT+$X+$Y"

  alt_enter "$win"
  wait_geometry "$win" "$screen+0+0" ||
    fail "$manager: after Alt+Enter the window is ${WIDTH}x$HEIGHT+$X+$Y, not the whole $screen screen"
  wait_screen "$work/expected.png" "$art/full_screen_$manager.png" ||
    fail "$manager: $diff pixels of the screen do not show the game four times as large (see $art/full_screen_$manager.png)"

  alt_enter "$win"
  wait_geometry "$win" "$windowed" ||
    fail "$manager: back from full screen the window is ${WIDTH}x$HEIGHT+$X+$Y, not $windowed as before"
  if [ "$manager" = openbox ]; then
    # The manager keeps to the size the window allows: it is fixed again.
    xdotool windowsize "$win" 500 400
    sleep 0.5
    wait_geometry "$win" "$windowed" || fail "$manager: back from full screen the window can be resized to ${WIDTH}x$HEIGHT"
  fi
  kill -0 "$pid" 2>/dev/null || { cat "$work/$manager.log" >&2; fail "$manager: the game ended"; }
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
done
echo "ok: full screen covers the screen with and without a window manager, and gives the window back (screens: $art/full_screen_none.png, $art/full_screen_openbox.png)"
