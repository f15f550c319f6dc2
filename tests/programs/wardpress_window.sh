#!/usr/bin/env bash
# The compressor's real window on a private X server: "MENU", 180 wide, at the
# top right, its two commands straight on the menu bar, shown by the process
# started once it became wardpress-window.
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"

bin="$QM_BIN/compressor/wardpress"

"$bin" >"$work/log" 2>&1 &
pid=$!
pids+=("$pid")
win=
for _ in $(seq 1 600); do
  win=$(xdotool search --onlyvisible --name '^MENU$' 2>/dev/null | head -1) && [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { cat "$work/log" >&2; fail "no window titled MENU"; }
shown_by_window_program "$win" "$pid" wardpress-window || fail "the window is not wardpress-window's in the process started"
sleep 0.3
import -window root "$art/wardpress.png"
[ -s "$art/wardpress.png" ] || fail "no screenshot"
eval "$(xdotool getwindowgeometry --shell "$win")"
# GTK will not make the menu bar narrower than its two labels, which may take
# a little more than 180 pixels.
[ "$WIDTH" -ge 180 ] && [ "$WIDTH" -le 240 ] || fail "window is $WIDTH wide, not about 180"
[ "$X" -ge $((1280 - 240)) ] && [ "$Y" -eq 0 ] || fail "window at $X,$Y, not at the top right"
[ $((X + WIDTH)) -le 1280 ] || fail "window's right edge at $((X + WIDTH)), off the screen"
[ "$HEIGHT" -le 60 ] || fail "window is $HEIGHT tall: more than caption and menu"
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "ok: wardpress window (screenshot: $art/wardpress.png)"
