#!/usr/bin/env bash
# Commands straight on a menu bar run on one ordinary click where a user
# clicks, the middle of the label, with a window manager (openbox) and without
# one: wardpress's 圧縮（256bit）, the first of its two labels, opens its file
# dialog; the converter's 終了(Q), the last of its four, ends the converter.
# The bar itself would take a release within half a second of the press as
# the end of a drag and do nothing: clicks of 50 and 100 ms.
#
# Rows, one test each: none openbox
source "$(dirname "${BASH_SOURCE[0]}")/x_windows.bash"

visible_windows() { xdotool search --onlyvisible --name '.*' 2>/dev/null | sort; }

# Starts program $1, waits for its window titled $2 and clicks label $4 of its
# $3 labels for $5 seconds; leaves the program in $pid.
click_label() {
  "$1" >"$work/program.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  win=$(wait_window "$2") || { cat "$work/program.log" >&2; fail "$row: no window titled $2"; }
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$win")"
  local x
  x=$(label_middle "$win" "$3" "$4")
  [ -n "$x" ] || fail "$row: no label $4 of $3 on the menu bar (see $work/bar.png)"
  before=$(visible_windows)
  xdotool mousemove --window "$win" --sync "$x" $((HEIGHT / 2)) mousedown 1 sleep "$5" mouseup 1
}

managers=$(table_rows)
for manager in $managers; do
  if [ "$manager" = openbox ]; then
    start_window_manager
  fi
  for hold in 0.05 0.1; do
    row="$manager, $hold s"
    click_label "$QM_BIN/compressor/wardpress" MENU 2 1 "$hold"
    opened=
    for _ in $(seq 1 600); do
      opened=$(comm -13 <(echo "$before") <(visible_windows) | head -1)
      [ -n "$opened" ] && break
      sleep 0.1
    done
    [ -n "$opened" ] || fail "$row: a click on 圧縮（256bit） opened no dialog within 60 s"
    kill "$pid"
    wait "$pid" 2>/dev/null || true

    click_label "$QM_BIN/converter/quillmarch-tern" "Quillmarch Tern" 4 4 "$hold"
    wait_exit "$pid" 20 || fail "$row: a click on 終了(Q) did not end the converter"
    [ "$status" -eq 0 ] || { cat "$work/program.log" >&2; fail "$row: the converter ended with $status"; }
  done
done
echo "ok: clicks of 50 and 100 ms on 圧縮（256bit） and 終了(Q), window manager: $managers"
