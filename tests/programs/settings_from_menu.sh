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
focus_window "$sheet" || fail "the sheet never took the input focus"
xdotool key --clearmodifiers space
sleep 0.3
# Return once: another after the sheet has gone would answer the game's click
# wait and end it. Once more after 5 s while the sheet is still there (a key
# may come before it takes keys); up to 20 s for it to go.
xdotool key --clearmodifiers Return
gone=
for i in $(seq 1 200); do
  if ! named_window "$caption" >/dev/null; then
    gone=1
    break
  fi
  if [ "$i" = 50 ] && focus_window "$sheet"; then xdotool key --clearmodifiers Return; fi
  sleep 0.1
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
