#!/usr/bin/env bash
# Commands chosen in the real menu with the keyboard: the About box (Esc does
# not close it, OK does), then 終了 on the menu bar ends the program with 0.
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"

bin="$QM_BIN/converter/quillmarch-tern"
fail() { echo "FAIL: $*" >&2; cat "$work/prog.log" >&2 || true; exit 1; }
# True once no window is titled $1, within 30 s.
gone() {
  for _ in $(seq 1 300); do
    named_window "$1" >/dev/null || return 0
    sleep 0.1
  done
  return 1
}
# One key at a time: the menus need a moment to open.
keys() {
  for k in "$@"; do
    xdotool key "$k"
    sleep 0.3
  done
}

"$bin" >"$work/prog.log" 2>&1 &
prog=$!
pids+=("$prog")
win=$(wait_window "Quillmarch Tern") || fail "no window"
sleep 0.3
focus_window "$win" || fail "the window never took the input focus"
keys F10 Right Right Down Return
about=$(wait_window バージョン情報) || fail "the About box did not open"
import -window root "$art/about.png"
focus_window "$about" || fail "the About box never took the input focus"
keys Escape
sleep 0.5
named_window バージョン情報 >/dev/null || fail "Esc closed the About box"
keys Return
gone バージョン情報 || fail "OK did not close the About box"

focus_window "$win" || fail "the window never took the input focus after the About box"
keys F10 Left Return
status=0
for _ in $(seq 1 100); do kill -0 "$prog" 2>/dev/null || break; sleep 0.1; done
kill -0 "$prog" 2>/dev/null && fail "終了 did not end the program"
wait "$prog" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with $status"
echo "ok: About box and 終了 through the menu"
