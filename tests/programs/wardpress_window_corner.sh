#!/usr/bin/env bash
# The compressor's window hugs the top right corner of the screen, its whole
# frame on the screen, every time it starts: without a window manager and
# under one (whose frame comes late and may be wider than the window's own),
# on a busy machine too: there the manager takes a request to move the window
# late, after it has framed the window, and a place asked for before the frame
# existed must still end in the corner.
#
# Rows, one test each: none openbox
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"

bin="$QM_BIN/compressor/wardpress"
screen_w=$(xdotool getdisplaygeometry | cut -d' ' -f1)
starts=8

# The outermost window holding $1: the manager's frame, or $1 itself.
frame_of() {
  local w=$1 parent
  while :; do
    parent=$(xwininfo -children -id "$w" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$parent" ] || break
    xwininfo -id "$parent" | grep -q '(the root window)' && break
    w=$parent
  done
  echo "$w"
}

# Left edge, top edge, width and height of window $1 on the screen.
outer_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$NF} /Absolute upper-left Y:/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} /Border width:/ {b=$NF}
    END {print x - b, y - b, w + 2 * b, h + 2 * b}'
}

managers=$(table_rows)
for manager in $managers; do
  if [ "$manager" = openbox ]; then
    start_window_manager
    # Every core busy while the manager frames the window.
    for _ in $(seq 1 "$(nproc)"); do
      (while :; do :; done) &
      pids+=("$!")
    done
  fi
  for i in $(seq 1 $starts); do
    "$bin" >"$work/log" 2>&1 &
    pid=$!
    pids+=("$pid")
    win=$(wait_window_of "$pid" MENU) || { cat "$work/log" >&2; fail "$manager start $i: no window titled MENU"; }
    # Settled: the same place and size twice, half a second apart.
    last=
    for _ in $(seq 1 40); do
      sleep 0.5
      frame=$(frame_of "$win")
      now=$(outer_geometry "$frame")
      [ "$now" = "$last" ] && break
      last=$now
    done
    read -r x y w h <<<"$now"
    [ "$manager" = none ] || [ "$frame" != "$win" ] || fail "$manager start $i: the window has no frame"
    [ "$x" -ge 0 ] && [ "$y" -eq 0 ] && [ $((x + w)) -eq "$screen_w" ] ||
      fail "$manager start $i: the frame is ${w}x$h at $x,$y, not at the top right of a $screen_w-wide screen"
    [ "$w" -le 260 ] || fail "$manager start $i: the frame is $w wide"
    if [ "$i" -eq "$starts" ]; then
      # Where the user moves it, it stays.
      xdotool windowmove "$win" 100 100
      sleep 1
      read -r x y w h <<<"$(outer_geometry "$(frame_of "$win")")"
      [ "$x" -lt 300 ] && [ "$y" -ge 50 ] || fail "$manager: moved to 100,100 the frame went back to $x,$y"
    fi
    kill "$pid"
    wait "$pid" 2>/dev/null || true
  done
done
echo "ok: wardpress window at the top right $starts times, window manager: $managers"
