#!/usr/bin/env bash
# Commands straight on a menu bar run on one ordinary click (50 ms): wardpress's
# 圧縮（256bit） opens its file dialog, the converter's 終了(Q) ends the converter.
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"

# A 50 ms click at (x, y) of the screen.
click() { xdotool mousemove --sync "$1" "$2" mousedown 1 sleep 0.05 mouseup 1; }
visible_windows() { xdotool search --onlyvisible --name '.*' 2>/dev/null | sort; }

# wardpress: its first command sits at the left end of the bar.
"$QM_BIN/compressor/wardpress" >"$work/wardpress.log" 2>&1 &
wp=$!
pids+=("$wp")
win=$(wait_window MENU) || fail "no wardpress window"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
before=$(visible_windows)
click $((X + 20)) $((Y + 12))
opened=
for _ in $(seq 1 50); do
  opened=$(comm -13 <(echo "$before") <(visible_windows) | head -1)
  [ -n "$opened" ] && break
  sleep 0.1
done
[ -n "$opened" ] || fail "a 50 ms click on 圧縮（256bit） opened no dialog"
echo "opened: $(xdotool getwindowname "$opened")"
kill "$wp"
wait "$wp" 2>/dev/null || true

# The converter: 終了(Q) is the last item of the bar; the first spot from the
# right end that a click ends the program on is it.
"$QM_BIN/converter/quillmarch-tern" >"$work/converter.log" 2>&1 &
qt=$!
pids+=("$qt")
win=$(wait_window "Quillmarch Tern") || fail "no converter window"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
ended=
for dx in $(seq $((WIDTH - 4)) -8 4); do
  click $((X + dx)) $((Y + 12))
  for _ in 1 2 3 4 5; do
    kill -0 "$qt" 2>/dev/null || { ended=$dx; break 2; }
    sleep 0.1
  done
  # Whatever else opened (a menu) closes again.
  [ "$(visible_windows | wc -l)" -gt 1 ] && xdotool key --clearmodifiers Escape
done
[ -n "$ended" ] || fail "no 50 ms click on the converter's menu bar ended it"
status=0
wait "$qt" || status=$?
[ "$status" -eq 0 ] || { cat "$work/converter.log" >&2; fail "the converter ended with $status"; }
echo "ok: 50 ms clicks on 圧縮（256bit） and 終了(Q)"
