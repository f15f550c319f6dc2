#!/usr/bin/env bash
# The runner's system menu opens the settings sheet: Escape, Down and Return
# on the game window bring up "Environmental setup"; OK with full screen
# ticked takes effect at once and is in the system file before the game ends.
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"

vespra="$QM_BIN/runner/vespra"
caption="Environmental setup"
"$QM_BIN/tests/window_game" "$work/g" || fail "the fixture writer failed"
"$vespra" --base_dir "$work/g/game" --save_dir "$work/g/save" >"$work/run.log" 2>&1 &
pid=$!
pids+=("$pid")
win=$(wait_window "ヴェスプラ") || { cat "$work/run.log" >&2; fail "no game window"; }
sleep 0.5

# Keys reach the game once it has the focus; the menu's first Down lands on the settings entry.
sheet=
for key in Escape Down Return; do
  timeout 2 xdotool windowfocus --sync "$win" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers --window "$win" "$key"
  sleep 0.3
done
sheet=$(wait_window "$caption") || { cat "$work/run.log" >&2; fail "no window titled \"$caption\""; }
sleep 0.5
timeout 2 xdotool windowfocus --sync "$sheet" >/dev/null 2>&1 || true
xdotool key --clearmodifiers space
sleep 0.3
gone=
for _ in $(seq 1 40); do
  if ! named_window "$caption" >/dev/null; then
    gone=1
    break
  fi
  timeout 2 xdotool windowfocus --sync "$sheet" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers Return 2>/dev/null || true
  sleep 0.5
done
if [ -z "$gone" ]; then
  for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do echo "window $w: $(xdotool getwindowname "$w")" >&2; done
  echo "focus: $(xdotool getwindowfocus getwindowname 2>&1)" >&2
  import -window root "$art/settings_from_menu.png" 2>/dev/null || true
  cat "$work/run.log" >&2
  fail "Return did not close the sheet (screen: $art/settings_from_menu.png)"
fi

wait_geometry "$win" 1280x800 ||
  fail "after OK with full screen ticked the window is ${WIDTH}x$HEIGHT, not 1280x800"
kill -0 "$pid" 2>/dev/null || fail "the game ended with the sheet"
grep -q '<value name="full_screen" type="boolean">TRUE</value>' "$work/g/save/vespra.vxr" ||
  { cat "$work/g/save/vespra.vxr" >&2; fail "vespra.vxr does not hold full_screen TRUE while the game runs"; }
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "ok: the settings sheet from the system menu, OK with full screen applied and written at once"
